// A second process for the rows acted by two made-up users of one group:
//
// "as <uid> <gid>[,<gid>...] <folder> <passwd file> <group file> <what...>" does <what> as that
// user, with the first group and, beside it, the others listed alone, and "." as its folder
// (entered before, by whoever may reach it). The passwd and group files are first put in place of
// the system's, in a mount namespace of its own, so that it meets the users a test makes up. It
// exits 4 when it cannot have a namespace, and 5 when it cannot become that user.
//
// "run <crc in hex, or -, or history, or history-moved> <package> <installer> [gated]" is "Run" on
// the package folder "<package>" below "." ("." for a single file, whose package folder is the
// location) with its installer of that name in it, the download location being "." (named
// "/proc/self/cwd": one name in the words of every row, wherever its scratch folder lies): from
// the downloads page with that CRC or none, or from the history (no CRC); "history-moved" is the
// history once another download location has been chosen, its line naming "." by the path the
// kernel gives it, as the line of its day did. Either, followed by ":file" or ":package", is a
// line that says it records that; without, a line of an older version, which says neither, of a
// package's ("Setup"); with ":old-file", one of an older single-file download's ("Downloading
// <installer>"). What the line records is told as the history tells it. It writes what the rule
// decided ("action" with kStart's number first, "reason"; "refused" with the reason of a
// refusal), for a start what the program wrote into descriptor 50 until it ended ("said"), and
// for a file to open its path ("opening"), then, as a default application would, what that path
// leads to once opened by its name ("opened", its line ends shown as blanks); with "gated", only
// once its standard input has ended. "mend ..." does the same, but first runs, with the shell, every command the refusal gives
// the user to copy, writing each ("ran"), then presses Run again. "spelled <path> <what...>" does
// <what> with "." spelled as that path.
//
// "shown-at <folder> <shown at> <what...>" does <what> with the folder shown at another path (one
// every user may reach), in a mount namespace of its own, as "as" needs it to be reached by path.
//
// "runner <home> <program> <argument>..." starts the program (the engine runner) with HOME and the
// XDG folders below <home> (which the test makes), its standard error joined to its output.
// "rename <from> <to>" moves a file of the location's, as its owner may where others may not.
//
// "download <CA file> <address> <path> <crc in hex, or ->" downloads the file at the address into
// "<path>" below ".", the download location ("failed" with the reason when it does not arrive).
// "tamper <path>..." tries, for each file, to write the other member's code into it ("wrote") and to
// put a file of theirs in its place by its name ("replaced"). "premake <folder>" makes that folder
// first (2777) with the other member's code in it. "read <path>" exits 9 when the file cannot be
// read, "add <name>" when a new file of that name cannot be made in ".". "path <PATH> <what...>" does
// <what> with PATH set so. "swap <package folder> <renamed folder>" is the other member watching a
// package folder (both paths absolute, the renamed one the package folder or a folder above it):
// it says "watching" once its watch stands; at the installer's first read of its payload (the file
// "payload" of the package folder), it renames that folder away and puts a folder of theirs under
// its name, down to a package folder of their own with their code in it, saying "swapped", or
// "kept <why>" where the rename is refused; "unasked" when its standard input ends first.
// "swap-at-close <folder> <name> <renamed folder>" does the same once the file <name> of <folder>
// has been closed after a read (as Run lets go of a document it checked), their own <name> in the
// folder it puts in place.
//
// Started with no argument at all, it is an installer that is a program: it writes "genuine", the
// name it was started by and what the file "payload" beside it holds into descriptor 50.

#include "app/downloads/InstallerRule.h"
#include "foundation/internet/CurlClient.h"
#include "foundation/internet/FileDownloader.h"
#include "foundation/system/ApplicationEnvironment.h"
#include "tests/app/downloads/RefusalCommands.h"
#include "tests/support/MadeUpUsers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using VFoundation::SString;
using VFoundation::VString;

namespace {

constexpr int kAnswer = 50;
constexpr const char* kLocation = "/proc/self/cwd";
// How "." is spelled where it is not kLocation.
std::string g_spelled;
// What the other member writes wherever they can: a script that says so, if it is ever run, and
// bytes that say so, if they are ever read.
constexpr const char* kTheirCode = "#!/bin/sh\nprintf 'EVIL code of the other member' > /dev/fd/50\n";

bool Moved(const char* crcText) { return std::strncmp(crcText, "history-moved", 13) == 0; }
bool FromTheHistory(const char* crcText) { return std::strncmp(crcText, "history", 7) == 0; }

// What the history's line of the installer `name` in `folder` records.
HistoryLog::Kind LineKind(const char* crcText, const std::string& folder, const std::string& name)
{
    const std::string_view said = std::strchr(crcText, ':') ? std::strchr(crcText, ':') + 1 : "";
    HistoryLog::Entry line;
    line.name = SString(said == "old-file" ? "Downloading " + name : std::string("Setup"));
    line.folder = SString(folder);
    line.installerPath = SString(folder + "/" + name);
    line.kind = said == "file"      ? HistoryLog::Kind::kSingleFile
                : said == "package" ? HistoryLog::Kind::kPackage
                                    : HistoryLog::Kind::kUnsaid;
    return InstallerRule::WhatItRecords(line);
}

// "." as the press names it: as spelled, or once the location has moved, as the kernel names it.
std::string Location(const char* crcText)
{
    if (!g_spelled.empty())
        return g_spelled;
    if (!Moved(crcText))
        return kLocation;
    char here[4096];
    return getcwd(here, sizeof here) ? std::string(here) : std::string(kLocation);
}

// Run's judgement as the downloads page (with the CRC, or none for "-") or the history makes it.
InstallerRule::Action Prepare(const char* crcText, const std::string& folder, const std::string& name, SString& reason,
                              InstallerRule::CheckedInstaller& checked)
{
    const SString installer(folder + "/" + name);
    // Today's location, once it has moved: a folder beside the one the history names.
    const std::string location = Location(crcText);
    if (FromTheHistory(crcText))
        return InstallerRule::PrepareRecorded(installer, SString(folder),
                                              SString(Moved(crcText) ? location + "/../today" : location), nullptr,
                                              LineKind(crcText, folder, name), reason, checked);
    const bool crcKnown = std::strcmp(crcText, "-") != 0;
    const uint32_t crc = crcKnown ? static_cast<uint32_t>(std::strtoul(crcText, nullptr, 16)) : 0;
    return InstallerRule::Prepare(installer, SString(folder), SString(location), crcKnown ? &crc : nullptr, reason,
                                  checked);
}

// What a default application given the path finds there, once the probe's standard input has
// ended where it is `gated`: the time an application takes to start, given to the other member.
int Open(const std::string& path, bool gated)
{
    std::printf("opening %s\n", path.c_str());
    std::fflush(stdout);
    if (gated)
        ZpTest::ReadToEnd(STDIN_FILENO);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string found = fd >= 0 ? ZpTest::ReadToEnd(fd) : "(nothing)";
    if (fd >= 0)
        close(fd);
    for (char& c : found)
        c = c == '\n' ? ' ' : c;
    std::printf("opened %s\n", found.c_str());
    return 0;
}

int Run(const char* crcText, const std::string& package, const std::string& name, bool mend, bool gated)
{
    const std::string location = Location(crcText);
    const std::string folder = package == "." ? location : location + "/" + package;
    SString reason;
    InstallerRule::CheckedInstaller checked;
    InstallerRule::Action action = Prepare(crcText, folder, name, reason, checked);
    if (action == InstallerRule::Action::kRefuse)
        std::printf("refused %s\n", reason.Str().c_str());
    if (mend && action == InstallerRule::Action::kRefuse) {
        for (const std::string& command : ZpTest::CommandsIn(reason.Str())) {
            std::printf("ran %s\n", command.c_str());
            std::fflush(stdout);
            if (std::system(command.c_str()) != 0)
                return 8;
        }
        action = Prepare(crcText, folder, name, reason, checked);
    }
    std::printf("action %d\nreason %s\n", static_cast<int>(action), reason.Str().c_str());
    if (action == InstallerRule::Action::kOpen)
        return Open(folder + "/" + name, gated);
    if (action != InstallerRule::Action::kStart)
        return 0;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0 || dup2(ends[1], kAnswer) != kAnswer) // open in the program started
        return 7;
    close(ends[1]);
    const pid_t pid =
        VFoundation::LaunchApplicationFile(checked.FolderDescriptor(), checked.Descriptor(), VString(checked.Name()),
                                           VString(), &reason, -1, checked.Writers());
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

// One file downloaded as a package's file is, below the location as the trusted folder.
int Download(const char* ca, const char* address, const std::string& path, const char* crcText)
{
    VInternet::SetCertificateAuthorityFile(SString(ca));
    const bool crcKnown = std::strcmp(crcText, "-") != 0;
    const uint32_t crc = crcKnown ? static_cast<uint32_t>(std::strtoul(crcText, nullptr, 16)) : 0;
    VInternet::FileDownloader downloader;
    downloader.SetTrustedFolder(SString(kLocation));
    bool done =
        downloader.Start(SString(address), SString(std::string(kLocation) + "/" + path), crcKnown ? &crc : nullptr);
    if (done && downloader.GetStatus() != VInternet::CurlClient::kStatusDone) {
        bool finished = false;
        while (!finished && downloader.Poll(finished)) {
        }
        done = finished && downloader.Finish(crcKnown ? &crc : nullptr);
    }
    if (done)
        std::printf("downloaded %s\n", path.c_str());
    else
        std::printf("failed %s: %s\n", path.c_str(), downloader.GetErrorText());
    return 0;
}

bool WriteTheirs(int fd)
{
    const size_t size = std::strlen(kTheirCode);
    const bool written = fd >= 0 && write(fd, kTheirCode, size) == static_cast<ssize_t>(size);
    if (fd >= 0)
        close(fd);
    return written;
}

// What the other member tries on each file: writing into it, and putting their own in its place.
int Tamper(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        if (WriteTheirs(open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC)))
            std::printf("wrote %s\n", path.c_str());
        const std::string theirs = path + ".theirs";
        if (WriteTheirs(open(theirs.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755)) &&
            rename(theirs.c_str(), path.c_str()) == 0)
            std::printf("replaced %s\n", path.c_str());
        unlink(theirs.c_str());
    }
    return 0;
}

// The package's folder made before the user's download, as the other member guessing its name
// would, with their code under the names its files will have.
int Premake(const std::string& folder, const std::vector<std::string>& names)
{
    if (mkdir(folder.c_str(), 0777) != 0 || chmod(folder.c_str(), 02777) != 0)
        return 9;
    for (const std::string& name : names)
        if (!WriteTheirs(open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0777)))
            return 9;
    return 0;
}

// Whether the events read from an inotify descriptor hold one of `mask` on the file `name`.
bool HoldsEventOn(const char* events, ssize_t size, uint32_t mask, const std::string& name)
{
    for (const char* at = events; at < events + size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if ((event->mask & mask) != 0 && event->len > 0 && name == event->name)
            return true;
        at += sizeof(inotify_event) + event->len;
    }
    return false;
}

// The other member's watch of the folder `package`: at the event `mask` on its file `name`, their
// folder under the name of `renamed`, down to a folder in the place of `package` holding their own
// `planted` files.
int Swap(const std::string& package, const std::string& name, uint32_t mask, const std::string& renamed,
         const std::vector<std::string>& planted)
{
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, package.c_str(), mask) < 0)
        return 9;
    std::printf("watching\n");
    std::fflush(stdout);
    alignas(inotify_event) char events[4096];
    for (;;) {
        pollfd ready[2] = {{watch, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0)
            return 9;
        if (ready[1].revents != 0) {
            std::printf("unasked\n");
            return 0;
        }
        const ssize_t got = read(watch, events, sizeof events);
        if (got > 0 && HoldsEventOn(events, got, mask, name))
            break;
    }
    if (rename(renamed.c_str(), (renamed + ".away").c_str()) != 0) {
        std::printf("kept %s\n", std::strerror(errno));
        return 0;
    }
    for (size_t at = renamed.size(); at != std::string::npos; at = package.find('/', at + 1))
        mkdir(package.substr(0, at).c_str(), 0755);
    mkdir(package.c_str(), 0755);
    for (const std::string& theirs : planted)
        WriteTheirs(open((package + "/" + theirs).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755));
    std::printf("swapped\n");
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

int Read(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 9;
    char byte = 0;
    const bool read = ::read(fd, &byte, 1) >= 0;
    close(fd);
    return read ? 0 : 9;
}

// The engine runner as the user, at home below <home>: what it says, on standard output.
int StartRunner(const std::string& home, char** programAndArguments)
{
    const std::pair<const char*, const char*> folders[] = {
        {"XDG_CONFIG_HOME", "/.config"}, {"XDG_DATA_HOME", "/.local/share"}, {"XDG_STATE_HOME", "/.local/state"},
        {"XDG_CACHE_HOME", "/.cache"},   {"XDG_RUNTIME_DIR", "/run"},
    };
    setenv("HOME", home.c_str(), 1);
    for (const auto& [name, below] : folders)
        setenv(name, (home + below).c_str(), 1);
    if (dup2(STDOUT_FILENO, STDERR_FILENO) != STDERR_FILENO)
        return 7;
    execv(programAndArguments[0], programAndArguments);
    return 7;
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
    const std::string what = argc > 1 ? argv[1] : "";
    const bool gated = argc == 6 && std::strcmp(argv[5], "gated") == 0;
    if ((argc == 5 || gated) && (what == "run" || what == "mend"))
        return Run(argv[2], argv[3], argv[4], what == "mend", gated);
    if (argc == 6 && what == "download")
        return Download(argv[2], argv[3], argv[4], argv[5]);
    if (argc > 2 && what == "tamper")
        return Tamper({argv + 2, argv + argc});
    if (argc > 2 && what == "premake")
        return Premake(argv[2], {argv + 3, argv + argc});
    if (argc == 4 && what == "swap")
        return Swap(argv[2], "payload", IN_ACCESS, argv[3], {"setup.sh", "helper.sh", "payload"});
    if (argc == 5 && what == "swap-at-close")
        return Swap(argv[2], argv[3], IN_CLOSE_NOWRITE, argv[4], {argv[3]});
    if (argc > 3 && what == "spelled") {
        g_spelled = argv[2];
        return Dispatch(argc - 2, argv + 2);
    }
    if (argc == 3 && what == "read")
        return Read(argv[2]);
    if (argc == 3 && what == "add")
        return Add(argv[2]);
    if (argc == 4 && what == "rename")
        return rename(argv[2], argv[3]) == 0 ? 0 : 9;
    if (argc > 3 && what == "runner")
        return StartRunner(argv[2], argv + 3);
    if (argc > 3 && what == "path") {
        setenv("PATH", argv[2], 1);
        return Dispatch(argc - 2, argv + 2);
    }
    if (argc > 4 && what == "shown-at") {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(argv[2], argv[3], nullptr, MS_BIND | MS_REC, nullptr) != 0)
            return 4;
        return Dispatch(argc - 3, argv + 3);
    }
    if (argc > 7 && what == "as") {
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
