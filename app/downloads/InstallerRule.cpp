#include "app/downloads/InstallerRule.h"

#include "app/downloads/InstallerWriters.h"
#include "app/downloads/PackagePaths.h"
#include "app/downloads/PackageWriters.h"
#include "foundation/files/ConfinedFolder.h"
#include "foundation/internet/Crc32.h"
#include "foundation/system/ApplicationEnvironment.h"
#include "foundation/system/PathWriters.h"
#include "foundation/system/WayAsSpelled.h"
#include "foundation/threads/GuardedHook.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

using VFoundation::OtherWriters;
using VFoundation::PathWriters;
using VFoundation::SString;
using VFoundation::Standing;

namespace InstallerRule {

namespace {

using Components = std::vector<std::string>;

// How much of a file's start the kernel reads to tell a program: the "#!" line too.
constexpr size_t kHeadBytes = 256;

enum class Content { kElf, kScript, kOther };

// The first bytes of a file opened without following a link; empty when it cannot be read.
std::string HeadOf(int fd)
{
    std::string head(kHeadBytes, '\0');
    const ssize_t got = pread(fd, head.data(), head.size(), 0);
    head.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return head;
}

Content ContentOf(const std::string& head)
{
    if (head.compare(0, 4,
                     "\x7F"
                     "ELF") == 0)
        return Content::kElf;
    return head.compare(0, 2, "#!") == 0 ? Content::kScript : Content::kOther;
}

// The first line of a "#!" script as the system reads it: the program named up to the first blank,
// and the rest of the line, without the blanks around it, given to that program as one word.
struct ScriptLine {
    std::string program;
    std::string argument;
};

ScriptLine ReadScriptLine(const std::string& head)
{
    const size_t end = head.find('\n');
    const std::string line = head.substr(2, end == std::string::npos ? end : end - 2);
    ScriptLine read;
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos)
        return read;
    const size_t programEnd = line.find_first_of(" \t", start);
    read.program = line.substr(start, programEnd == std::string::npos ? programEnd : programEnd - start);
    const size_t argumentStart =
        programEnd == std::string::npos ? programEnd : line.find_first_not_of(" \t", programEnd);
    if (argumentStart != std::string::npos)
        read.argument = line.substr(argumentStart, line.find_last_not_of(" \t") + 1 - argumentStart);
    return read;
}

bool IsEnv(const std::string& program)
{
    return program == "env" || (program.size() > 4 && program.compare(program.size() - 4, 4, "/env") == 0);
}

// True when env is told to split its word into several ("-S"), as it does on a "#!" line with more
// than one word for it.
bool SplitsItsWord(const std::string& argument) { return argument.compare(0, 2, "-S") == 0; }

// The program that "env" is asked to run on a "#!" line, when it is one: the first word after "-S"
// (written apart or together), or the word it is given. Empty otherwise (another option or a
// setting comes first, or env is not the program).
std::string ProgramNamedToEnv(const ScriptLine& line)
{
    if (!IsEnv(line.program))
        return std::string();
    std::string named;
    if (SplitsItsWord(line.argument)) {
        const size_t start = line.argument.find_first_not_of(" \t\r", 2);
        if (start == std::string::npos)
            return std::string();
        named = line.argument.substr(start, line.argument.find_first_of(" \t\r", start) - start);
    } else {
        named = line.argument.substr(0, line.argument.find_first_of(" \t"));
    }
    return named.empty() || named.front() == '-' || named.find('=') != std::string::npos ? std::string() : named;
}

// True when `name` is a program env would find: a path to one, or a name in a folder of the search
// path an installer is started with (VFoundation::ProgramSearchPath: never the folder it starts in,
// its package's, which others may add to).
bool IsOnSearchPath(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0;
    for (const std::string& folder : VFoundation::ProgramSearchPath()) {
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// What a carriage return at the end of the first line (a script saved with Windows line ends) does,
// naming the word it ends: the program's name when nothing follows it, the program env looks for,
// or the word the program is given.
std::string CarriageReturnRefusal(const ScriptLine& line)
{
    const std::string windowsLineEnds = "it is a script saved with Windows line ends, so ";
    const std::string missing = " followed by a carriage return, which does not exist";
    if (line.argument.empty() || line.program.find('\r') != std::string::npos)
        return windowsLineEnds + "the system looks for a program named " + QuotedName(line.program) + missing;
    // env told to split its word takes a carriage return for a blank: what it starts reads the rest.
    if (IsEnv(line.program) && SplitsItsWord(line.argument))
        return windowsLineEnds +
               "its lines end in a carriage return, which the program that runs it reads as part of each line";
    if (IsEnv(line.program) && line.argument.front() != '-' && line.argument.find('=') == std::string::npos)
        return windowsLineEnds + QuotedName(line.program) + " looks for a program named " + QuotedName(line.argument) +
               missing;
    return windowsLineEnds + QuotedName(line.program) + " is started with " + QuotedName(line.argument) +
           " followed by a carriage return, which it does not understand";
}

// Why the program a "#!" line names cannot run the script; empty when it can. It is taken as the
// system takes it: a name without a folder would be looked for in the folder the installer starts
// in, the package's own.
std::string InterpreterRefusal(const std::string& program)
{
    const std::string itsProgram = "the program that runs it, " + QuotedName(program);
    if (program.front() != '/')
        return itsProgram + ", is not named by its full path";
    struct stat info {};
    if (stat(program.c_str(), &info) != 0)
        return itsProgram + (errno == ENOENT || errno == ENOTDIR ? ", is not installed" : ", cannot be started");
    if (S_ISDIR(info.st_mode))
        return itsProgram + ", is a folder, not a program";
    if (!S_ISREG(info.st_mode) || access(program.c_str(), X_OK) != 0)
        return itsProgram + ", cannot be started";
    return std::string();
}

// Why the system cannot start a "#!" script, in words for the user; empty when it can.
std::string ScriptRefusal(const std::string& head)
{
    const ScriptLine line = ReadScriptLine(head);
    const size_t end = head.find('\n');
    if (head.find('\r') < end)
        return CarriageReturnRefusal(line);
    if (line.program.empty())
        return "its first line names no program to run it";
    const std::string refusal = InterpreterRefusal(line.program);
    if (!refusal.empty())
        return refusal;
    // "#!/usr/bin/env NAME" runs the program NAME found on the search path.
    const std::string named = ProgramNamedToEnv(line);
    if (!named.empty() && !IsOnSearchPath(named))
        return "the program that runs it, " + QuotedName(named) + ", is not installed";
    return std::string();
}

// Where a program that cannot start from its drive may be run: the words a refusal ends with. A
// single file is downloaded again alone.
std::string RunElsewhere(bool singleFile)
{
    return std::string("To run it: download the ") + (singleFile ? "file" : "package") +
           " into a location on another drive (a folder in your home, say), then press Run there";
}

bool OnNoExecFileSystem(int fd)
{
    struct statvfs info {};
    return fstatvfs(fd, &info) == 0 && (info.f_flag & ST_NOEXEC) != 0;
}

// Why a file that is not a plain single file is not used. A second name (a hard link) may reach a
// file anywhere on the same file system: neither started nor made executable.
const char* RefusalFor(const struct stat& info, bool described)
{
    if (described && S_ISREG(info.st_mode))
        return "it has another name elsewhere (a hard link)";
    return "it is not a regular file";
}

// The components of an absolute path as written, without the empty and "." ones; false for a path
// that is not absolute. Nothing is resolved: the paths are judged as text, then walked.
bool SplitAbsolute(const SString& path, Components& parts)
{
    const std::string& text = path.Str();
    if (text.empty() || text.front() != '/')
        return false;
    const Components names = VFoundation::NamesOfPath(text);
    parts.insert(parts.end(), names.begin(), names.end());
    return true;
}

// True when `inner` begins with every component of `outer` and climbs nowhere after them.
bool LiesWithin(const Components& inner, const Components& outer)
{
    if (inner.size() < outer.size())
        return false;
    for (size_t i = 0; i < inner.size(); ++i)
        if (i < outer.size() ? inner[i] != outer[i] : inner[i] == "..")
            return false;
    return true;
}

// The absolute path of the first `count` components.
SString Joined(const Components& parts, size_t count)
{
    std::string path;
    for (size_t i = 0; i < count; ++i)
        path.append("/").append(parts[i]);
    return SString(path.empty() ? std::string("/") : path);
}

// Where the walk to an installer starts: a folder trusted as it stands, the index of the package
// folder's first component below it, how many components the deepest folder on the way has that
// the download did not make (the location, or the folder holding a package folder the history
// keeps elsewhere), and whether that folder is the download location.
struct Anchor {
    SString base;
    size_t below = 0;
    size_t notOurs = 0;
    bool inLocation = true;
};

// The download location as the base when the package folder lies inside it, however either is
// spelled. The shortest beginning of the package folder that is the location is taken, so that
// every component below it, however it is spelled, is walked without following a link.
bool AnchorInLocation(const Components& folder, const SString& location, Anchor& anchor)
{
    Components ignored;
    if (!SplitAbsolute(location, ignored))
        return false;
    for (size_t count = 0; count <= folder.size(); ++count) {
        if (PackagePaths::SameFolder(Joined(folder, count), location)) {
            anchor = {location, count, count, true};
            return true;
        }
    }
    return false;
}

// Where the walk to the installer starts: the download location for a package folder inside it;
// for one outside it, when that may be, the folder holding the package folder, so that the
// package folder itself is walked into without following a link, and judged whole below it as a
// package of the location is. A single file's folder (`singleFile`), the location of its day, is
// the anchor itself, opened as it stands, as a single file of today's location is judged from it.
// False when there is none.
bool FindAnchor(const Components& folder, const SString& location, bool mayLieOutside, bool singleFile, Anchor& anchor)
{
    if (singleFile) {
        anchor = {Joined(folder, folder.size()), folder.size(), folder.size(), false};
        return true;
    }
    if (AnchorInLocation(folder, location, anchor))
        return true;
    if (!mayLieOutside || folder.empty() || folder.back() == "..")
        return false;
    anchor = {Joined(folder, folder.size() - 1), folder.size() - 1, folder.size() - 1, false};
    return true;
}

using Hook = VFoundation::GuardedHook<>;

Hook& JudgedHook()
{
    static Hook hook;
    return hook;
}

Hook& ContentsHook()
{
    static Hook hook;
    return hook;
}

// A folder from the anchor down to the installer's, held open (for reading: the package folder
// and those in it are listed), with where it stands from the root.
struct Level {
    int fd = -1;
    SString path;
    Standing standing;
};

// The folders from the anchor down to the installer's, walked from the anchor (opened as it stands:
// the caller trusts it) one folder at a time without following a link (the package folder
// included: it may have been replaced by one), each judged where it stands by the walk's rule.
class Way {
public:
    Way() = default;
    ~Way()
    {
        for (const Level& level : m_levels)
            if (level.fd >= 0)
                close(level.fd);
    }
    Way(const Way&) = delete;
    Way& operator=(const Way&) = delete;

    // Walks down through `names` below `base`; false, with `reason` for the user, when a step fails.
    // The first `toPackage` names lead down to the package folder, the last of them; the rest lie
    // in it. `recorded` where a history line names the package folder.
    bool Walk(PathWriters& writers, const SString& base, const Components& names, size_t toPackage, bool recorded,
              std::string& reason)
    {
        const int top = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (top < 0) {
            reason = errno == ENOENT
                         ? "it is missing"
                         : "its folder " + QuotedName(base.Str()) + " cannot be opened (" + std::strerror(errno) + ")";
            return false;
        }
        m_levels.push_back({top, base, writers.Inside(top)});
        for (size_t step = 0; step < names.size(); ++step) {
            const std::string& name = names[step];
            const Level& holder = m_levels.back();
            const SString path = holder.path.WithPathComponent(SString(name));
            const int fd = openat(holder.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                reason = WhyNotWalked(holder.fd, name, path, step < toPackage, step + 1 == toPackage, recorded);
                return false;
            }
            Standing standing = writers.InsideChild(holder.standing, holder.fd, name.c_str(), fd);
            m_levels.push_back({fd, path, std::move(standing)});
        }
        return true;
    }

    size_t Size() const { return m_levels.size(); }
    const Level& At(size_t i) const { return m_levels[i]; }
    // Hands the folder's descriptor to the caller.
    int Release(size_t i) { return std::exchange(m_levels[i].fd, -1); }

private:
    // Why the entry `name` of the open folder `holder` could not be walked into, in words. A link
    // in the place of the package folder, or of a folder above it (`toPackage`), is named as the
    // download names it, with what lets the package download again. A history line (`recorded`)
    // cannot vouch that the download made the folders it names, which may be the user's own: what
    // stands there is named with a remedy that removes nothing.
    static std::string WhyNotWalked(int holder, const std::string& name, const SString& path, bool toPackage,
                                    bool packageFolder, bool recorded)
    {
        const int error = errno;
        struct stat info {};
        struct stat holderInfo {};
        if (error == ENOENT || fstatat(holder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return "it is missing";
        if (toPackage && recorded && !S_ISDIR(info.st_mode))
            return NotARecordedFolder(path, info);
        if (S_ISLNK(info.st_mode) && toPackage && fstat(holder, &holderInfo) == 0) {
            std::string remedy;
            const std::string words =
                FolderReplacedByLink(path, packageFolder, info.st_uid,
                                     PackageWriters::UserMayRemoveFrom(holder, holderInfo, info.st_uid), remedy);
            return words + ". " + remedy;
        }
        if (!S_ISDIR(info.st_mode))
            return NotAFolderOnTheWay(path, info);
        return "the folder " + QuotedName(path.Str()) + " on its way cannot be opened (" + std::strerror(error) + ")";
    }

    std::vector<Level> m_levels;
};

// The installer's file in the last folder of the way, opened without blocking (a FIFO would wait
// for a writer forever) and without following a link; -1 with `reason` set when it cannot be.
int OpenInstaller(const Way& way, const std::string& name, SString& reason)
{
    const int fd =
        openat(way.At(way.Size() - 1).fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        reason = errno == ELOOP ? "it is a link" : errno == ENOENT ? "it is missing" : "it is not a regular file";
    return fd;
}

// Why a program the system would not start is refused, before it is made executable; empty when
// it can start. A `singleFile` is named as one.
std::string ProgramRefusal(const SString& installer, const std::string& head, int fd, bool singleFile)
{
    const Content content = ContentOf(head);
    if (content == Content::kOther)
        return installer.HasExtension("AppImage", true)
                   ? "its name ends in \".AppImage\" but it is not a program: the download may be damaged"
                   : std::string();
    if (content == Content::kScript) {
        const std::string refusal = ScriptRefusal(head);
        if (!refusal.empty())
            return refusal;
    }
    if (OnNoExecFileSystem(fd))
        return std::string("its drive does not let programs start from it (it is mounted \"noexec\"), so it cannot "
                           "run from there. ") +
               RunElsewhere(singleFile);
    return std::string();
}

// Who else may put another file in the place of the file `checked` holds, in its folder, where the
// system or another application looks its name up again: a script or a document. A program starts
// through the file itself: its folder is nobody's concern (a package's folders are judged whole,
// by PackageWriters, whatever its installer).
OtherWriters WhoElseMayReplaceByName(Content content, const CheckedInstaller& checked)
{
    if (content == Content::kElf)
        return {};
    PathWriters& writers = *checked.Writers();
    // A file that cannot be described is not known to be the user's, which a sticky bit keeps.
    struct stat info {};
    if (fstat(checked.Descriptor(), &info) != 0)
        return writers.MayWrite(checked.FolderStanding(), checked.FolderDescriptor());
    return writers.MayReplace(checked.FolderStanding(), checked.FolderDescriptor(), info);
}

// Why the file `checked` holds is refused: others may write it (`file`, null for nobody), or, for
// content reached by its name, put another file in its place in its folder. Empty when nobody may.
std::string WritersRefusalFor(const SString& installer, const OtherWriters* file, Content content,
                              const CheckedInstaller& checked)
{
    OtherWriters inFolder = WhoElseMayReplaceByName(content, checked);
    OtherWriters ofFile = file ? *file : OtherWriters{};
    if (!inFolder.Any() && !ofFile.Any())
        return std::string();
    Components path;
    if (!SplitAbsolute(installer, path) || path.empty())
        return "others may put another file in its place in its folder";
    struct stat folder {};
    const bool folderIsUsers =
        fstat(checked.FolderDescriptor(), &folder) == 0 && folder.st_uid == checked.Writers()->User();
    SString drive = DriveWithoutModes(checked.FolderDescriptor(), ofFile);
    if (drive.IsEmpty())
        drive = DriveWithoutModes(checked.FolderDescriptor(), inFolder);
    return WritersRefusal(file ? &ofFile : nullptr, Joined(path, path.size() - 1), checked.OriginOfFolder(),
                          folderIsUsers, &inFolder, drive, content == Content::kOther);
}

// Why a document is not handed to its default application by `installer`, its path as pressed:
// the application opens it by that path, looking up each of its names again and following every
// link on it, after Run has let it go; whoever else may put another entry under one of those names
// may have it open theirs. Empty where nobody else may and the path still leads to the file
// `checked` holds.
std::string DocumentWayRefusal(const SString& installer, const CheckedInstaller& checked)
{
    const VFoundation::WayAsSpelled way = VFoundation::FollowAsSpelled(*checked.Writers(), installer.Str());
    struct stat held {};
    if (!way.reached)
        return "it is missing";
    if (fstat(checked.Descriptor(), &held) != 0 || way.entry.st_dev != held.st_dev || way.entry.st_ino != held.st_ino)
        return "it was replaced while it was being checked";
    if (!way.replaceable)
        return std::string();
    const SString drive =
        way.replaceable->renamers.drivesModes ? DriveMountPoint(checked.FolderDescriptor()) : SString();
    return RenamableRefusal(*way.replaceable, SString(), false, drive, true,
                            checked.OriginOfFolder() == FolderOrigin::kNotOurs);
}

// The package folder's path below the anchor: below the location it is judged from (the downloads
// page's packages, and the history's in today's location), or the package folder itself where the
// history keeps it elsewhere; empty for an installer in a folder the download did not make (a
// single file's, the location itself).
std::string PackageBelow(const Anchor& anchor, const Components& folder)
{
    std::string below;
    if (anchor.below != anchor.notOurs)
        return below;
    for (size_t i = anchor.notOurs; i < folder.size(); ++i)
        below.append(below.empty() ? "" : "/").append(folder[i]);
    return below;
}

// A refusal: nothing is held, and the reason is said.
Action Refuse(const std::string& why, SString& reason, CheckedInstaller& checked)
{
    checked.Reset();
    reason = SString(why);
    return Action::kRefuse;
}

// Judges the package `below` the anchor of the way (its folders from the anchor down, the names on
// their way, the installer open as `fd`, described by `info`, and everything in the package);
// empty when all of it is the user's alone, else why not. A package folder is known to be the
// download's own only on the downloads page: a `recorded` line's may be a location of its day.
std::string PackageRefusal(PathWriters& writers, const Anchor& anchor, const std::string& below, const Way& way, int fd,
                           const struct stat& info, bool recorded, const std::atomic<bool>* stop)
{
    PackageWriters package(writers, anchor.base, below, anchor.inLocation && !recorded, stop);
    // The way's first level is the anchor (the location, or the folder holding a package folder the
    // history keeps elsewhere); the package folder's is as deep as its names below it.
    const size_t packageLevel = static_cast<size_t>(std::count(below.begin(), below.end(), '/')) + 1;
    bool alone = true;
    for (size_t level = 1; alone && level <= packageLevel; ++level)
        alone = package.JudgeFolder(level == packageLevel ? PackagePart::kPackageFolder : PackagePart::kFolderOnTheWay,
                                    way.At(level - 1).standing, way.At(level).fd, way.At(level).path);
    // A name others may replace, found first below the location, is one of the location's own.
    const Level& packageFolder = way.At(packageLevel);
    alone = alone && package.JudgeNames(packageFolder.standing, anchor.inLocation && !way.At(0).standing.renamable,
                                        packageFolder.fd);
    alone = alone && package.JudgeInstaller(way.At(way.Size() - 1).standing, fd);
    if (alone)
        ContentsHook()();
    alone = alone && package.JudgeContents(packageFolder.fd, packageFolder.standing, info);
    // Its first bytes tell the words whether it would run or open.
    return alone ? std::string() : package.Refusal(ContentOf(HeadOf(fd)) == Content::kOther);
}

// Whether a history line records a single file: one that says so, its file directly in its folder
// (a line that names one deeper is no single file's, whatever it says).
bool RecordsASingleFile(bool recorded, HistoryLog::Kind line, const Components& folder, const Components& path)
{
    return recorded && line == HistoryLog::Kind::kSingleFile && path.size() == folder.size() + 1;
}

} // namespace

std::optional<Action> Screen(const SString& installer, const SString& packageFolder, const SString& downloadLocation,
                             bool recorded, HistoryLog::Kind line, SString& reason, CheckedInstaller& checked,
                             const std::atomic<bool>* stop)
{
    checked.Reset();
    if (installer.IsEmpty())
        return Action::kShowFolder;
    Components folder, path;
    Anchor anchor;
    const bool installerSplits = SplitAbsolute(installer, path);
    if (!SplitAbsolute(packageFolder, folder) ||
        !FindAnchor(folder, downloadLocation, recorded, RecordsASingleFile(recorded, line, folder, path), anchor)) {
        reason = "its package folder lies outside the download location";
        return Action::kRefuse;
    }
    if (!installerSplits || !LiesWithin(path, folder)) {
        reason = "it lies outside its package folder";
        return Action::kRefuse;
    }
    if (path.size() == folder.size())
        return Action::kShowFolder;
    // One rule for the whole judgement: it asks the user database once per group.
    auto writers = std::make_shared<PathWriters>();
    Way way;
    std::string why;
    if (!way.Walk(*writers, anchor.base,
                  Components(path.begin() + static_cast<std::ptrdiff_t>(anchor.below), path.end() - 1),
                  folder.size() - anchor.below, recorded, why))
        return Refuse(why, reason, checked);
    const int fd = OpenInstaller(way, path.back(), reason);
    if (fd < 0)
        return Action::kRefuse;
    const size_t last = way.Size() - 1;
    // Judged on the descriptor before anything is read or changed.
    struct stat info {};
    const bool described = fstat(fd, &info) == 0;
    if (!described || !VFoundation::IsPlainSingleFile(info)) {
        close(fd);
        if (described && S_ISDIR(info.st_mode))
            return Action::kShowFolder;
        return Refuse(RefusalFor(info, described), reason, checked);
    }
    const FolderOrigin origin =
        path.size() - 1 > anchor.notOurs ? FolderOrigin::kMadeByTheDownload : FolderOrigin::kNotOurs;
    // A package's installer reads what lies beside it: the package folder, the folders on the way
    // to it and everything in it must be the user's alone, for every kind of installer.
    const std::string below = PackageBelow(anchor, folder);
    const std::string refusal =
        below.empty() ? std::string() : PackageRefusal(*writers, anchor, below, way, fd, info, recorded, stop);
    checked.Hold(way.Release(last), fd, SString(path.back()), origin, writers, way.At(last).standing);
    if (!below.empty())
        return refusal.empty() ? std::nullopt : std::optional<Action>(Refuse(refusal, reason, checked));
    // Nothing of a file someone else may write is read through, copied or started: what they
    // wrote, a CRC they forged included, would run as the user. Its first bytes tell whether it
    // would be reached by its name: then its folder is named too where others may put another file
    // in its place there.
    const OtherWriters fileWriters = writers->MayWrite(checked.FolderStanding(), checked.Descriptor());
    if (fileWriters.Any())
        return Refuse(WritersRefusalFor(installer, &fileWriters, ContentOf(HeadOf(checked.Descriptor())), checked),
                      reason, checked);
    return std::nullopt;
}

HistoryLog::Kind WhatItRecords(const HistoryLog::Entry& line)
{
    // A single file lies directly in the folder its line names, the location of its day: a line
    // that says otherwise records something else, and is judged and worded as a package's.
    Components folder, path;
    const bool directlyInItsFolder = SplitAbsolute(line.folder, folder) && SplitAbsolute(line.installerPath, path) &&
                                     path.size() == folder.size() + 1 && LiesWithin(path, folder);
    if (line.kind == HistoryLog::Kind::kSingleFile)
        return directlyInItsFolder ? line.kind : HistoryLog::Kind::kPackage;
    if (line.kind != HistoryLog::Kind::kUnsaid || !directlyInItsFolder)
        return line.kind;
    // A package's description is its descriptor's, which comes from the vendor's server, as its
    // installer does: a descriptor worded as a single file's would have its installer judged as a
    // single file, but what that installer runs, and what it reads, is the vendor's to choose
    // anyway. Nobody else writes the user's history.
    return line.name.Str() == "Downloading " + path.back() ? HistoryLog::Kind::kSingleFile : HistoryLog::Kind::kUnsaid;
}

bool CrcMatches(const CheckedInstaller& checked, uint32_t expected, const std::atomic<bool>* stop)
{
    uint32_t crc = 0;
    uint64_t length = 0;
    return VInternet::Crc32OfDescriptor(checked.Descriptor(), crc, length, stop) && crc == expected;
}

Action Conclude(const SString& installer, bool crcMatches, SString& reason, CheckedInstaller& checked)
{
    if (!crcMatches)
        return Refuse("its CRC does not match", reason, checked);
    const int fd = checked.Descriptor();
    const std::string head = HeadOf(fd);
    const bool singleFile = checked.OriginOfFolder() == FolderOrigin::kNotOurs;
    const std::string refusal = ProgramRefusal(installer, head, fd, singleFile);
    if (!refusal.empty())
        return Refuse(refusal, reason, checked);
    // A script is started, and a document opened, by its name, which the system or the
    // application that opens it looks up again: only where nobody else may put another file in
    // its place is that name still this file. A program starts through the file itself. A script
    // starts in the folder that was checked; a document is opened by its whole path.
    const Content content = ContentOf(head);
    if (const std::string byName = WritersRefusalFor(installer, nullptr, content, checked); !byName.empty())
        return Refuse(byName, reason, checked);
    const bool program = content != Content::kOther;
    if (const std::string way = program ? std::string() : DocumentWayRefusal(installer, checked); !way.empty())
        return Refuse(way, reason, checked);
    JudgedHook()();
    if (!program) {
        checked.Reset();
        return Action::kOpen;
    }
    // Set on the file that was checked, never on what its name may stand for by now. A drive that
    // keeps no modes may take the change without making it (FAT mounted "showexec" gives the bit
    // only to names such as setup.exe): the system would refuse to start it then.
    struct stat info {};
    const bool set = fstat(fd, &info) == 0 && fchmod(fd, (info.st_mode & 07777) | S_IXUSR) == 0 &&
                     fstat(fd, &info) == 0 && (info.st_mode & S_IXUSR) != 0;
    if (!set && (checked.FolderStanding().drivesModes || ShowsItsMountingsModes(fd)))
        return Refuse(std::string("its drive keeps no modes of its own and gives it no permission to run, so it "
                                  "cannot run from there. ") +
                          RunElsewhere(singleFile),
                      reason, checked);
    if (!set)
        return Refuse("it cannot be made executable", reason, checked);
    return Action::kStart;
}

bool StillLeadsTo(const SString& installer, const SString& packageFolder, const SString& downloadLocation,
                  bool recorded, HistoryLog::Kind line, const CheckedInstaller& checked, SString& reason)
{
    Components folder, path;
    Anchor anchor;
    if (!SplitAbsolute(packageFolder, folder) || !SplitAbsolute(installer, path) ||
        !FindAnchor(folder, downloadLocation, recorded, RecordsASingleFile(recorded, line, folder, path), anchor) ||
        !LiesWithin(path, folder) || path.size() == folder.size()) {
        reason = "it was moved while it was being checked";
        return false;
    }
    std::string folders;
    for (size_t i = anchor.below; i + 1 < path.size(); ++i)
        folders.append(folders.empty() ? "" : "/").append(path[i]);
    VFoundation::ConfinedFolder way;
    struct stat now {};
    struct stat held {};
    if (!way.Open(anchor.base, SString(folders), false) || !way.Stat(SString(path.back()), now)) {
        reason = "it is missing";
        return false;
    }
    if (fstat(checked.Descriptor(), &held) != 0 || now.st_dev != held.st_dev || now.st_ino != held.st_ino) {
        reason = "it was replaced while it was being checked";
        return false;
    }
    return true;
}

namespace {

Action Judge(const SString& installer, const SString& packageFolder, const SString& downloadLocation,
             const uint32_t* expectedCrc, bool recorded, HistoryLog::Kind line, SString& reason,
             CheckedInstaller& checked)
{
    if (const std::optional<Action> decided =
            Screen(installer, packageFolder, downloadLocation, recorded, line, reason, checked))
        return *decided;
    return Conclude(installer, !expectedCrc || CrcMatches(checked, *expectedCrc), reason, checked);
}

} // namespace

void SetJudgedHook(std::function<void()> hook) { JudgedHook().Set(std::move(hook)); }

void SetContentsHook(std::function<void()> hook) { ContentsHook().Set(std::move(hook)); }

Action Prepare(const SString& installer, const SString& packageFolder, const SString& downloadLocation,
               const uint32_t* expectedCrc, SString& reason, CheckedInstaller& checked)
{
    return Judge(installer, packageFolder, downloadLocation, expectedCrc, false, HistoryLog::Kind::kUnsaid, reason,
                 checked);
}

Action PrepareRecorded(const SString& installer, const SString& packageFolder, const SString& downloadLocation,
                       const uint32_t* expectedCrc, HistoryLog::Kind line, SString& reason, CheckedInstaller& checked)
{
    return Judge(installer, packageFolder, downloadLocation, expectedCrc, true, line, reason, checked);
}

bool MayShowByPath(const SString& folder, const CheckedInstaller& checked)
{
    PathWriters own;
    PathWriters& writers = checked.Writers() ? *checked.Writers() : own;
    const VFoundation::WayAsSpelled way = VFoundation::FollowAsSpelled(writers, folder.Str());
    return way.reached && !way.replaceable;
}

} // namespace InstallerRule
