// A second process for the installer rule's rows, acting as one of two made-up users:
//
// "as <uid> <gid>[,<gid>...] <folder> <passwd file> <group file> <what...>" does <what> as that
// user, with the first group and, beside it, the others listed alone, and "." as its folder (entered before, by whoever may reach it). The passwd and
// group files are first put in place of the system's, in a mount namespace of its own, so that it
// meets the users a test makes up. It exits 4 when it cannot have a namespace, and 5 when it
// cannot become that user.
//
// "run <crc in hex, or -> <package> <installer>" is "Run" on the package folder "<package>" below
// "." ("." for a single file, whose package folder is the location) with its installer of that
// name in it, the download location being "." (reached however the folders above it are barred).
// It writes what the rule decided ("action" with kStart's number first, "reason"; "refused" with
// the reason of a refusal), and for a start what the program wrote into descriptor 50 until it
// ended ("said"). "mend ..." does the same, but first runs, with the shell, the command a refusal
// gives to make the installer the user's alone, and writes what it ran ("ran"). "add <name>" makes
// a new file of that name in ".", exiting 9 when it cannot.
//
// Started with no argument at all, it is an installer that is a program: it writes "genuine", the
// name it was started by and what the file "payload" beside it holds into descriptor 50.

#include "app/downloads/InstallerRule.h"
#include "foundation/system/ApplicationEnvironment.h"
#include "tests/support/MadeUpUsers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using VFoundation::SString;
using VFoundation::VString;

namespace {

constexpr int kAnswer = 50;

// The command a refusal names to make the installer the user's alone; empty without one.
std::string Remedy(const std::string& reason)
{
    const std::string before = "To make it yours alone: ", after = ", then press Run again";
    const size_t start = reason.find(before), end = reason.rfind(after);
    if (start == std::string::npos || end == std::string::npos || end < start + before.size())
        return std::string();
    return reason.substr(start + before.size(), end - start - before.size());
}

int Run(const char* crcText, const std::string& package, const std::string& name, bool mend)
{
    uint32_t crc = 0;
    const bool crcKnown = std::strcmp(crcText, "-") != 0;
    if (crcKnown)
        crc = static_cast<uint32_t>(std::strtoul(crcText, nullptr, 16));
    const std::string location = "/proc/self/cwd";
    const std::string folder = package == "." ? location : location + "/" + package;
    SString reason;
    InstallerRule::CheckedInstaller checked;
    const auto prepare = [&] {
        return InstallerRule::Prepare(SString(folder + "/" + name), SString(folder), SString(location),
                                      crcKnown ? &crc : nullptr, reason, checked);
    };
    InstallerRule::Action action = prepare();
    if (action == InstallerRule::Action::kRefuse)
        std::printf("refused %s\n", reason.Str().c_str());
    if (mend && action == InstallerRule::Action::kRefuse) {
        const std::string remedy = Remedy(reason.Str());
        std::printf("ran %s\n", remedy.c_str());
        std::fflush(stdout);
        if (remedy.empty() || std::system(remedy.c_str()) != 0)
            return 8;
        action = prepare();
    }
    std::printf("action %d\nreason %s\n", static_cast<int>(action), reason.Str().c_str());
    if (action != InstallerRule::Action::kStart)
        return 0;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0 || dup2(ends[1], kAnswer) != kAnswer) // open in the program started
        return 7;
    close(ends[1]);
    const pid_t pid = VFoundation::LaunchApplicationFile(checked.FolderDescriptor(), checked.Descriptor(),
                                                         VString(checked.Name()), VString(), &reason);
    close(kAnswer);
    const std::string said = ZpTest::ReadToEnd(ends[0]);
    close(ends[0]);
    if (pid <= 0) {
        std::printf("not started: %s\n", reason.Str().c_str());
        return 7;
    }
    std::printf("said %s\n", said.c_str());
    return 0;
}

// What the installer that is a program says, into the descriptor Run's probe reads.
int ActAsTheInstaller(const char* startedAs)
{
    const int payload = open("payload", O_RDONLY | O_CLOEXEC);
    const std::string found = payload >= 0 ? ZpTest::ReadToEnd(payload) : "(no payload)";
    if (payload >= 0)
        close(payload);
    const std::string said = std::string("genuine ") + startedAs + " " + found;
    return write(kAnswer, said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 1;
}

int Add(const char* name)
{
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return 9;
    close(fd);
    return 0;
}

// The groups of a list of numbers separated by commas.
std::vector<gid_t> GroupsIn(const char* list)
{
    std::vector<gid_t> groups;
    for (char* end = nullptr;; list = end + 1) {
        groups.push_back(static_cast<gid_t>(std::strtoul(list, &end, 10)));
        if (*end != ',')
            return end == list || *end != '\0' ? std::vector<gid_t>() : groups;
    }
}

int Dispatch(int argc, char** argv)
{
    if (argc == 5 && (std::strcmp(argv[1], "run") == 0 || std::strcmp(argv[1], "mend") == 0))
        return Run(argv[2], argv[3], argv[4], std::strcmp(argv[1], "mend") == 0);
    if (argc == 3 && std::strcmp(argv[1], "add") == 0)
        return Add(argv[2]);
    if (argc > 7 && std::strcmp(argv[1], "as") == 0) {
        if (!ZpTest::MeetUsersOf(argv[5], argv[6]))
            return 4;
        const std::vector<gid_t> groups = GroupsIn(argv[3]);
        if (chdir(argv[4]) != 0 || groups.empty() ||
            !ZpTest::Become(static_cast<uid_t>(std::atol(argv[2])), groups.front(), {groups.begin() + 1, groups.end()}))
            return 5;
        return Dispatch(argc - 6, argv + 6);
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) { return argc == 1 ? ActAsTheInstaller(argv[0]) : Dispatch(argc, argv); }
