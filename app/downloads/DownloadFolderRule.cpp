#include "app/downloads/DownloadFolderRule.h"

#include "foundation/files/VFileSystem.h"

#include <glib.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>

using VFoundation::SString;

namespace {

bool IsUtf8(const std::string& text)
{
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) != 0;
}

// A name that is not UTF-8 still has to be shown: the bytes that are not become U+FFFD.
std::string Displayable(const SString& folder)
{
    const std::string& text = folder.Str();
    if (IsUtf8(text))
        return text;
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string shown(valid);
    g_free(valid);
    return shown;
}

std::string Resolved(const SString& folder)
{
    char resolved[PATH_MAX];
    return realpath(folder.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool HasHiddenComponent(const std::string& path)
{
    return path.rfind(".", 0) == 0 || path.find("/.") != std::string::npos;
}

// The kernel's own file systems: their folders are views of the system, and a file written
// there is a setting of the system (root may write into them).
bool IsSystemFileSystem(const SString& folder)
{
    static constexpr std::array<long, 13> kKernelTypes = {
        PROC_SUPER_MAGIC, SYSFS_MAGIC,   DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
        DEBUGFS_MAGIC,    TRACEFS_MAGIC, SECURITYFS_MAGIC,   PSTOREFS_MAGIC,     BPF_FS_MAGIC,
        EFIVARFS_MAGIC,   SELINUX_MAGIC, BINFMTFS_MAGIC};
    struct statfs info {};
    if (statfs(folder.c_str(), &info) != 0)
        return false;
    for (const long type : kKernelTypes) {
        if (static_cast<long>(info.f_type) == type)
            return true;
    }
    return false;
}

enum class HomeRelation { kApart, kIsHome, kHoldsHome };

// A folder above the home is as good as the home: a package folder named after the path down
// to it lands there.
HomeRelation RelationToHome(const SString& folder)
{
    const std::string home = Resolved(VFoundation::GetHomeDirectory());
    const std::string resolved = Resolved(folder);
    if (home.empty() || resolved.empty())
        return HomeRelation::kApart;
    if (resolved == home)
        return HomeRelation::kIsHome;
    const std::string prefix = resolved == "/" ? resolved : resolved + "/";
    return home.rfind(prefix, 0) == 0 ? HomeRelation::kHoldsHome : HomeRelation::kApart;
}

bool HasHiddenFolder(const SString& folder)
{
    return HasHiddenComponent(folder.Str()) || HasHiddenComponent(Resolved(folder));
}

// The reason the folder cannot be used, empty when it can. The rules of principle come before
// the writability test, so the superuser, who may write anywhere, is refused the same folders.
SString Problem(const SString& folder, const char* name)
{
    using VFoundation::FormatString;
    bool isDirectory = false;
    if (!folder.StartsWith("/"))
        return FormatString("\"%s\" is not the full path of a folder.", name);
    // The preference file holds UTF-8 text only: such a name could not be kept.
    if (!IsUtf8(folder.Str()))
        return FormatString("The name of the folder \"%s\" is not UTF-8 text, so it cannot be stored.", name);
    if (!VFoundation::FileExists(folder, &isDirectory))
        return FormatString("The folder \"%s\" does not exist.", name);
    if (!isDirectory)
        return FormatString("\"%s\" is not a folder.", name);
    if (IsSystemFileSystem(folder))
        return FormatString("\"%s\" is a folder of the system, not one for files.", name);
    switch (RelationToHome(folder)) {
    case HomeRelation::kIsHome:
        return FormatString("\"%s\" is your home folder, where downloads could replace your own settings.", name);
    case HomeRelation::kHoldsHome:
        return FormatString("\"%s\" holds your home folder, where downloads could replace your own settings.", name);
    case HomeRelation::kApart: break;
    }
    if (HasHiddenFolder(folder))
        return FormatString("\"%s\" is a hidden folder.", name);
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return FormatString("Zarn Pellucor may not write into the folder \"%s\".", name);
    return {};
}

} // namespace

bool IsUsableDownloadFolder(const SString& folder, SString& problem)
{
    const std::string name = Displayable(folder);
    SString reason = Problem(folder, name.c_str());
    if (reason.IsEmpty())
        return true;
    problem = std::move(reason);
    return false;
}
