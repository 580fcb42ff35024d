#include "app/downloads/DownloadFolderRule.h"

#include "app/downloads/RecordFields.h"
#include "foundation/files/VFileSystem.h"

#include <fcntl.h>
#include <glib.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

std::string Resolved(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The path with "." and ".." worked out as text ("/a/./b/../c" is "/a/c"), without following
// links.
std::string LexicallyNormal(const std::string& path)
{
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string component = path.substr(start, end - start);
        if (component == "..") {
            if (!components.empty())
                components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    std::string normal;
    for (const std::string& component : components)
        normal += "/" + component;
    return normal.empty() ? "/" : normal;
}

// The folder holding a normal absolute path; "/" for "/".
std::string ParentOf(const std::string& normalPath)
{
    const size_t slash = normalPath.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : normalPath.substr(0, slash);
}

// Where an absolute path is or would be, walked as the kernel walks it: each component that
// exists has its links followed before the next one is looked at, so ".." after a link leads to
// the parent of the link's target, not back to the folder holding the link. A component that
// does not exist is taken as written: made, it will be a folder. A settings folder need not
// exist yet to be judged.
std::string ResolvedAsFarAsItExists(const std::string& path)
{
    std::string resolved = "/";
    size_t start = 0;
    while (start < path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            resolved = ParentOf(resolved);
            continue;
        }
        const std::string joined = (resolved == "/" ? "" : resolved) + "/" + component;
        const std::string followed = Resolved(joined);
        resolved = followed.empty() ? joined : followed;
    }
    return resolved;
}

// A folder named by an XDG variable as GLib takes it: an absolute path as it is, any other value
// as a path from the working folder (GLib does not insist on absolute ones, and nothing here
// changes the working folder); empty for none.
std::string AsGLibTakesIt(const char* value)
{
    if (!value || !*value)
        return {};
    if (value[0] == '/')
        return value;
    char* workingFolder = getcwd(nullptr, 0);
    if (!workingFolder)
        return {};
    std::string absolute = std::string(workingFolder) + "/" + value;
    std::free(workingFolder);
    return absolute;
}

// True when `path` lies below `folder`, both absolute and normal; every other path lies below "/".
bool LiesBelow(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return path != "/";
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// In a normal path, where no "." or ".." is left, a component whose name starts with ".".
bool HasHiddenComponent(const std::string& normalPath) { return normalPath.find("/.") != std::string::npos; }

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

enum class Relation { kApart, kIs, kHolds, kLiesIn };

Relation RelationBetween(const std::string& folder, const std::string& other)
{
    if (folder.empty() || other.empty())
        return Relation::kApart;
    if (folder == other)
        return Relation::kIs;
    if (LiesBelow(other, folder))
        return Relation::kHolds;
    return LiesBelow(folder, other) ? Relation::kLiesIn : Relation::kApart;
}

// A folder above the home is as good as the home: a package folder named after the path down
// to it lands there.
Relation RelationToHome(const std::string& resolved)
{
    const Relation relation = RelationBetween(resolved, Resolved(VFoundation::GetHomeDirectory().Str()));
    return relation == Relation::kLiesIn ? Relation::kApart : relation;
}

// The folders of the user's settings: those GLib gives this application (its first answer, which
// it keeps), wherever the environment puts them now (the next start, and the programs started
// from here, take them from there) and their usual places in the home (the account library's):
// what lands in them configures the session and its programs (a ".desktop" file in "autostart"
// runs at the next login).
std::vector<std::string> SettingsFolders()
{
    static constexpr struct {
        const char* variable;
        const char* usual;
        const gchar* (*glibAnswer)();
    } kFolders[] = {{"XDG_CONFIG_HOME", ".config", g_get_user_config_dir},
                    {"XDG_DATA_HOME", ".local/share", g_get_user_data_dir},
                    {"XDG_STATE_HOME", ".local/state", g_get_user_state_dir}};
    const std::string home = VFoundation::GetHomeDirectory().Str();
    std::vector<std::string> folders;
    for (const auto& folder : kFolders) {
        for (const std::string& named :
             {AsGLibTakesIt(folder.glibAnswer()), AsGLibTakesIt(std::getenv(folder.variable))})
            if (!named.empty())
                folders.push_back(ResolvedAsFarAsItExists(named));
        if (!home.empty() && home[0] == '/')
            folders.push_back(ResolvedAsFarAsItExists(home + "/" + folder.usual));
    }
    return folders;
}

// Is, holds or lies in a settings folder; the first relation found.
Relation RelationToSettings(const std::string& resolved)
{
    for (const std::string& settings : SettingsFolders()) {
        if (const Relation relation = RelationBetween(resolved, settings); relation != Relation::kApart)
            return relation;
    }
    return Relation::kApart;
}

// Where the system keeps its programs, libraries, settings and running state: "/", "/etc",
// "/usr", "/bin", "/sbin", "/lib*", "/boot", "/var", "/opt", "/dev", "/run", "/proc", "/sys" and
// everything in them. Only the superuser may write there, and a package folder named "cron.d" in
// "/etc" would run, one named "system" in "/run/systemd" would hold units.
bool IsOfTheSystem(const std::string& resolved)
{
    static constexpr std::string_view kSystemFolders[] = {"etc", "usr", "bin", "sbin", "boot", "var",
                                                          "opt", "dev", "run", "proc", "sys"};
    if (resolved.size() < 2)
        return resolved == "/";
    const size_t end = resolved.find('/', 1);
    const std::string top = resolved.substr(1, end == std::string::npos ? end : end - 1);
    return top.rfind("lib", 0) == 0 ||
           std::find(std::begin(kSystemFolders), std::end(kSystemFolders), top) != std::end(kSystemFolders);
}

constexpr const char* kSettingsAtRisk = ", where downloads could replace your own settings.";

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
    const std::string resolved = Resolved(folder.Str());
    switch (RelationToHome(resolved)) {
    case Relation::kIs: return FormatString("\"%s\" is your home folder%s", name, kSettingsAtRisk);
    case Relation::kHolds: return FormatString("\"%s\" holds your home folder%s", name, kSettingsAtRisk);
    default: break;
    }
    switch (RelationToSettings(resolved)) {
    case Relation::kIs: return FormatString("\"%s\" is one of your settings folders%s", name, kSettingsAtRisk);
    case Relation::kHolds: return FormatString("\"%s\" holds one of your settings folders%s", name, kSettingsAtRisk);
    case Relation::kLiesIn: return FormatString("\"%s\" lies in one of your settings folders%s", name, kSettingsAtRisk);
    case Relation::kApart: break;
    }
    if (geteuid() == 0 && IsOfTheSystem(resolved))
        return FormatString(
            "\"%s\" is a folder of the system, where downloads could replace its programs and settings.", name);
    // Judged by the name the user gave and by where it leads; "." and ".." hide nothing.
    if (HasHiddenComponent(LexicallyNormal(folder.Str())) || HasHiddenComponent(resolved))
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

namespace {

// Whether a path lies strictly inside a folder: "/media" holds "/media/usb", "/" holds everything.
bool HoldsStrictly(const std::string& folder, const std::string& path)
{
    if (folder == path)
        return false;
    if (folder == "/")
        return true;
    return path.compare(0, folder.size(), folder) == 0 && path.size() > folder.size() && path[folder.size()] == '/';
}

// Asks `found` of the folder, then of each folder above it in turn, until it answers true (a
// mount point removed as its drive went leaves the folder above); false when none did.
bool AtOrAbove(const SString& folder, const std::function<bool(const std::string&)>& found)
{
    std::string probe = folder.Str();
    while (!found(probe)) {
        const size_t slash = probe.rfind('/');
        if (slash == std::string::npos || probe == "/")
            return false;
        probe.resize(slash == 0 ? 1 : slash);
    }
    return true;
}

} // namespace

uint64_t MountTableGeneration()
{
    static std::mutex lock;
    static VFoundation::MountTableChanges changes;
    static uint64_t generation = 0;
    std::lock_guard<std::mutex> guard(lock);
    if (changes.SinceLastAsked())
        ++generation;
    return generation;
}

bool FindDriveAtOrAbove(const SString& folder, VFoundation::SMountedDrive& drive)
{
    return AtOrAbove(
        folder, [&drive](const std::string& probe) { return VFoundation::FindMountedDrive(SString(probe), drive); });
}

// The device's number is no part of it: a drive plugged in again comes back under another when
// another disk came meanwhile. A drive or share unmounted leaves the folder it was mounted on,
// which then lies on the drive above.
SString WhyNoLongerOnItsDrive(const SString& location, const VFoundation::SMountedDrive& then,
                              const VFoundation::SMountedDrive& now)
{
    if (now.IsSameDriveAs(then))
        return {};
    const char* what = HoldsStrictly(now.m_mountPoint, then.m_mountPoint) ? "the drive or share that held it has gone."
                                                                          : "another drive or share holds it now.";
    return "The folder \"" + Displayable(location) + "\" is no longer the one it was: " + what;
}

namespace {

// The number the kernel gives a mount and never gives another (Linux 6.8 on), asked for by its
// value where the system's headers are older than the kernel. The plain mount number is given
// again as soon as its mount went: a drive pulled out and plugged in again usually gets the one
// it had.
constexpr unsigned kStatxUniqueMountId = 0x4000; // STATX_MNT_ID_UNIQUE

// The kernel's number of the mount holding `folder`, or where it does not exist, the nearest
// folder above it: the one it never gives another mount, else, on older kernels, the plain one;
// 0 where the kernel numbers no mounts.
uint64_t MountNumberAtOrAbove(const SString& folder)
{
    uint64_t number = 0;
    AtOrAbove(folder, [&number](const std::string& probe) {
        struct statx info {};
        if (::statx(AT_FDCWD, probe.c_str(), 0, STATX_MNT_ID | kStatxUniqueMountId, &info) != 0)
            return false;
        number = (info.stx_mask & (STATX_MNT_ID | kStatxUniqueMountId)) ? info.stx_mnt_id : 0;
        return true;
    });
    return number;
}

} // namespace

SString DriveRecord(const SString& folder, const VFoundation::SMountedDrive& drive)
{
    return SString(
        JoinRecordFields({folder.Str(), drive.m_mountPoint, drive.m_root, drive.m_type, drive.m_source, drive.m_uuid}));
}

bool ReadDriveRecord(const SString& record, SString& folder, VFoundation::SMountedDrive& drive)
{
    const std::vector<std::string> fields = SplitRecordFields(record.Str());
    // Every record written names its folder: a line without one was not written here (edited by
    // hand, or damaged), and says of no folder which drive it lies on.
    if (fields.size() != 6 || fields[0].empty())
        return false;
    folder = SString(fields[0]);
    drive.m_mountPoint = fields[1];
    drive.m_root = fields[2];
    drive.m_type = fields[3];
    drive.m_source = fields[4];
    drive.m_uuid = fields[5];
    return true;
}

FolderDriveWatch::FolderDriveWatch(const SString& folder) : m_folder(folder)
{
    // Asked before the drive is found, so that a change meanwhile is seen by the first check.
    m_generation = MountTableGeneration();
    m_driveKnown = FindDriveAtOrAbove(folder, m_drive);
    m_mounting = MountNumberAtOrAbove(folder);
}

FolderDriveWatch::FolderDriveWatch(const SString& folder, const VFoundation::SMountedDrive& drive)
    : m_folder(folder),
      m_drive(drive),
      m_driveKnown(!drive.m_mountPoint.empty())
{
    // The generation before any look: the first check judges the drive found then.
    m_generation = MountTableGeneration() - 1;
}

void FolderDriveWatch::JudgeAfresh()
{
    const uint64_t generation = MountTableGeneration();
    if (generation == m_generation)
        return;
    m_generation = generation;
    m_mounting = MountNumberAtOrAbove(m_folder);
    VFoundation::SMountedDrive now;
    // Where the table cannot be read, nothing says the drive changed.
    m_problem =
        m_driveKnown && FindDriveAtOrAbove(m_folder, now) ? WhyNoLongerOnItsDrive(m_folder, m_drive, now) : SString();
}

bool FolderDriveWatch::GetDrive(VFoundation::SMountedDrive& drive) const
{
    drive = m_drive;
    return m_driveKnown;
}

bool FolderDriveWatch::IsOnItsDrive(SString& problem)
{
    if (!m_driveKnown)
        return true;
    std::lock_guard<std::mutex> guard(m_lock);
    JudgeAfresh();
    problem = m_problem;
    return problem.IsEmpty();
}

uint64_t FolderDriveWatch::GetMounting()
{
    std::lock_guard<std::mutex> guard(m_lock);
    JudgeAfresh();
    return m_mounting;
}
