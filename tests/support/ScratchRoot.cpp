#include "tests/support/ScratchRoot.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace ZpTest {

namespace {

namespace fs = std::filesystem;

// The shared temporary folders, in the order they are tried.
constexpr const char* kSharedTemporaryFolders[] = {"/tmp", "/var/tmp", "/dev/shm"};

bool EveryoneMaySearch(const fs::path& folder)
{
    struct stat info {};
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_IXOTH) != 0;
}

// A folder made there stays where it is made: nobody but the superuser may change its names, or
// its sticky bit keeps what the program makes from the others who may.
bool NobodyElseMayMoveWhatIsMadeIn(const struct stat& shared)
{
    return shared.st_uid == 0 && ((shared.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (shared.st_mode & S_ISVTX) != 0);
}

} // namespace

bool EveryoneMaySearchDownTo(const fs::path& folder)
{
    std::error_code error;
    const fs::path canonical = fs::canonical(folder, error);
    if (error)
        return false;
    fs::path at = canonical.root_path();
    if (!EveryoneMaySearch(at))
        return false;
    for (const fs::path& name : canonical.relative_path()) {
        at /= name;
        if (!EveryoneMaySearch(at))
            return false;
    }
    return true;
}

fs::path MakeScratchRoot(const fs::path& home)
{
    if (EveryoneMaySearchDownTo(home))
        return home / "scratch";
    for (const char* shared : kSharedTemporaryFolders) {
        struct stat info {};
        if (lstat(shared, &info) != 0 || !S_ISDIR(info.st_mode) || !NobodyElseMayMoveWhatIsMadeIn(info) ||
            !EveryoneMaySearchDownTo(shared))
            continue;
        std::string made = std::string(shared) + "/zp-scratch-XXXXXX";
        if (!mkdtemp(made.data()))
            continue;
        if (chmod(made.c_str(), 0711) == 0)
            return made;
        rmdir(made.c_str());
    }
    std::fprintf(stderr,
                 "Others cannot reach the test home %s, nor any shared temporary folder: the rows acted by "
                 "other users cannot reach their scratch folders\n",
                 home.c_str());
    return home / "scratch";
}

} // namespace ZpTest
