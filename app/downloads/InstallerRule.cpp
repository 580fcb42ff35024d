#include "app/downloads/InstallerRule.h"

#include "app/downloads/InstallerWriters.h"
#include "app/downloads/PackagePaths.h"
#include "app/downloads/PackageWriters.h"
#include "foundation/files/ConfinedFolder.h"
#include "foundation/internet/Crc32.h"
#include "foundation/system/ApplicationEnvironment.h"
#include "foundation/system/PathWriters.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

using VFoundation::SString;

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
    size_t start = 1;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start && text.compare(start, end - start, ".") != 0)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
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
// folder's first component below it, and how many components the deepest folder on the way has
// that the download did not make (the location, or a package folder that may have been one).
struct Anchor {
    SString base;
    size_t below = 0;
    size_t notOurs = 0;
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
            anchor = {location, count, count};
            return true;
        }
    }
    return false;
}

// Where the walk to the installer starts: the download location for a package folder inside it;
// for one outside it, when that may be, the folder holding the package folder, so that the
// package folder itself is walked into without following a link. False when there is none.
bool FindAnchor(const Components& folder, const SString& location, bool mayLieOutside, Anchor& anchor)
{
    if (AnchorInLocation(folder, location, anchor))
        return true;
    if (!mayLieOutside || folder.empty() || folder.back() == "..")
        return false;
    anchor = {Joined(folder, folder.size() - 1), folder.size() - 1, folder.size()};
    return true;
}

std::function<void()>& JudgedHook()
{
    static std::function<void()> hook;
    return hook;
}

// The installer's file, reached from the anchor through each folder below it without following a
// link (the package folder included: it may have been replaced by one), held in `checked` with its
// folder. Opened without blocking (a FIFO would wait for a writer forever); false with `reason`
// set when it cannot be.
bool OpenFromAnchor(const Anchor& anchor, const Components& path, SString& reason, CheckedInstaller& checked)
{
    std::string folders;
    for (size_t i = anchor.below; i + 1 < path.size(); ++i)
        folders.append(folders.empty() ? "" : "/").append(path[i]);
    VFoundation::ConfinedFolder folder;
    if (!folder.Open(anchor.base, SString(folders), false)) {
        reason = errno == ENOENT ? "it is missing" : "a folder on its way is a link or not a folder";
        return false;
    }
    const int fd = folder.OpenFile(SString(path.back()), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        reason = errno == ELOOP ? "it is a link" : errno == ENOENT ? "it is missing" : "it is not a regular file";
        return false;
    }
    const FolderOrigin origin =
        path.size() - 1 > anchor.notOurs ? FolderOrigin::kMadeByTheDownload : FolderOrigin::kNotOurs;
    checked.Hold(folder.Release(), fd, SString(path.back()), origin);
    return true;
}

// Why a program the system would not start is refused, before it is made executable; empty when
// it can start.
std::string ProgramRefusal(const SString& installer, const std::string& head, int fd)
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
        return "its folder lies on a file system that does not allow programs to start (it is mounted \"noexec\")";
    return std::string();
}

// Who else may put another file in the place of the file `checked` holds, in its folder, where the
// system or another application looks its name up again: a script or a document. A program starts
// through the file itself: its folder is nobody's concern (a package's folders are judged whole,
// by PackageWriters, whatever its installer).
VFoundation::OtherWriters WhoElseMayReplaceByName(Content content, const CheckedInstaller& checked)
{
    if (content == Content::kElf)
        return {};
    // A file that cannot be described is not known to be the user's, which a sticky bit keeps.
    struct stat info {};
    if (fstat(checked.Descriptor(), &info) != 0)
        return VFoundation::WhoElseMayWrite(checked.FolderDescriptor());
    return VFoundation::WhoElseMayReplace(checked.FolderDescriptor(), info);
}

// Why the file `checked` holds is refused: others may write it (`file`, null for nobody), or, for
// content reached by its name, put another file in its place in its folder. Empty when nobody may.
std::string WritersRefusalFor(const SString& installer, const VFoundation::OtherWriters* file, Content content,
                              const CheckedInstaller& checked)
{
    const VFoundation::OtherWriters inFolder = WhoElseMayReplaceByName(content, checked);
    if (!inFolder.Any() && !(file && file->Any()))
        return std::string();
    Components path;
    if (!SplitAbsolute(installer, path) || path.empty())
        return "others may put another file in its place in its folder";
    return WritersRefusal(file, Joined(path, path.size() - 1), checked.OriginOfFolder(), &inFolder);
}

// The package folder's path below the anchor, where the download made it below the location it is
// judged from (the downloads page's packages, and the history's in today's location); empty for
// an installer in a folder the download did not make (a single file's, the location itself) or in
// a recorded package folder outside the location, which may have been a location of its day.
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

} // namespace

std::optional<Action> Screen(const SString& installer, const SString& packageFolder, const SString& downloadLocation,
                             bool recorded, SString& reason, CheckedInstaller& checked)
{
    checked.Reset();
    if (installer.IsEmpty())
        return Action::kShowFolder;
    Components folder, path;
    Anchor anchor;
    if (!SplitAbsolute(packageFolder, folder) || !FindAnchor(folder, downloadLocation, recorded, anchor)) {
        reason = "its package folder lies outside the download location";
        return Action::kRefuse;
    }
    if (!SplitAbsolute(installer, path) || !LiesWithin(path, folder)) {
        reason = "it lies outside its package folder";
        return Action::kRefuse;
    }
    if (path.size() == folder.size())
        return Action::kShowFolder;
    if (!OpenFromAnchor(anchor, path, reason, checked))
        return Action::kRefuse;
    // Judged on the descriptor before anything is read or changed.
    struct stat info {};
    const bool described = fstat(checked.Descriptor(), &info) == 0;
    if (!described || !VFoundation::IsPlainSingleFile(info)) {
        checked.Reset();
        if (described && S_ISDIR(info.st_mode))
            return Action::kShowFolder;
        return Refuse(RefusalFor(info, described), reason, checked);
    }
    // A package's installer reads what lies beside it: the package folder, the folders on the way
    // to it and everything in it must be the user's alone, for every kind of installer.
    PackageWriters package;
    const std::string below = PackageBelow(anchor, folder);
    if (!below.empty() && !package.Open(anchor.base, below))
        return Refuse(package.Refusal(), reason, checked);
    // Nothing of a file someone else may write is read through, copied or started: what they
    // wrote, a CRC they forged included, would run as the user. Its first bytes tell whether it
    // would be reached by its name: then its folder is named too where others may put another file
    // in its place there.
    const VFoundation::OtherWriters writers = VFoundation::WhoElseMayWrite(checked.Descriptor());
    if (writers.Any())
        return Refuse(below.empty()
                          ? WritersRefusalFor(installer, &writers, ContentOf(HeadOf(checked.Descriptor())), checked)
                          : package.InstallerRefusal(writers),
                      reason, checked);
    if (!below.empty() && !package.JudgeContents(info))
        return Refuse(package.Refusal(), reason, checked);
    return std::nullopt;
}

bool CrcMatches(const CheckedInstaller& checked, uint32_t expected)
{
    uint32_t crc = 0;
    uint64_t length = 0;
    return VInternet::Crc32OfDescriptor(checked.Descriptor(), crc, length) && crc == expected;
}

Action Conclude(const SString& installer, bool crcMatches, SString& reason, CheckedInstaller& checked)
{
    if (!crcMatches)
        return Refuse("its CRC does not match", reason, checked);
    const int fd = checked.Descriptor();
    const std::string head = HeadOf(fd);
    const std::string refusal = ProgramRefusal(installer, head, fd);
    if (!refusal.empty())
        return Refuse(refusal, reason, checked);
    // A script is started, and a document opened, by its name, which the system or the
    // application that opens it looks up again: only where nobody else may put another file in
    // its place is that name still this file. A program starts through the file itself.
    const Content content = ContentOf(head);
    if (const std::string byName = WritersRefusalFor(installer, nullptr, content, checked); !byName.empty())
        return Refuse(byName, reason, checked);
    const bool program = content != Content::kOther;
    if (JudgedHook())
        JudgedHook()();
    if (!program) {
        checked.Reset();
        return Action::kOpen;
    }
    // Set on the file that was checked, never on what its name may stand for by now.
    struct stat info {};
    if (fstat(fd, &info) != 0 || fchmod(fd, (info.st_mode & 07777) | S_IXUSR) != 0)
        return Refuse("it cannot be made executable", reason, checked);
    return Action::kStart;
}

namespace {

Action Judge(const SString& installer, const SString& packageFolder, const SString& downloadLocation,
             const uint32_t* expectedCrc, bool recorded, SString& reason, CheckedInstaller& checked)
{
    if (const std::optional<Action> decided =
            Screen(installer, packageFolder, downloadLocation, recorded, reason, checked))
        return *decided;
    return Conclude(installer, !expectedCrc || CrcMatches(checked, *expectedCrc), reason, checked);
}

} // namespace

CheckedInstaller::~CheckedInstaller() { Reset(); }

void CheckedInstaller::Hold(int folderFd, int fd, const SString& name, FolderOrigin origin)
{
    if (m_fd >= 0)
        close(m_fd);
    if (m_folderFd >= 0)
        close(m_folderFd);
    m_folderFd = folderFd;
    m_fd = fd;
    m_name = name;
    m_origin = origin;
}

void SetJudgedHook(std::function<void()> hook) { JudgedHook() = std::move(hook); }

Action Prepare(const SString& installer, const SString& packageFolder, const SString& downloadLocation,
               const uint32_t* expectedCrc, SString& reason, CheckedInstaller& checked)
{
    return Judge(installer, packageFolder, downloadLocation, expectedCrc, false, reason, checked);
}

Action PrepareRecorded(const SString& installer, const SString& packageFolder, const SString& downloadLocation,
                       const uint32_t* expectedCrc, SString& reason, CheckedInstaller& checked)
{
    return Judge(installer, packageFolder, downloadLocation, expectedCrc, true, reason, checked);
}

} // namespace InstallerRule
