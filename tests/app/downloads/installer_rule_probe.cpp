// A second process for the rows acted by two made-up users of one group:
//
// "as <uid> <gid>[,<gid>...] <folder> <passwd file> <group file> <what...>" does <what> as that
// user, with the first group and, beside it, the others listed alone, and "." as its folder
// (entered before, by whoever may reach it). The passwd and group files are first put in place of
// the system's, in a mount namespace of its own, so that it meets the users a test makes up. It
// exits 4 when it cannot have a namespace, and 5 when it cannot become that user.
//
// "run <crc in hex, or -, or history> <package> <installer>" is "Run" on the package folder
// "<package>" below "." ("." for a single file, whose package folder is the location) with its
// installer of that name in it, the download location being "." (reached however the folders above
// it are barred): from the downloads page with that CRC or none, or from the history (no CRC). It
// writes what the rule decided ("action" with kStart's number first, "reason"; "refused" with the
// reason of a refusal), and for a start what the program wrote into descriptor 50 until it ended
// ("said"). "mend ..." does the same, but first runs, with the shell, every command the refusal
// gives the user to copy, writing each ("ran"), then presses Run again.
//
// "add <name>" makes a new file of that name in ".", exiting 9 when it cannot.
// "path <PATH> <what...>" does <what> with PATH set so.
//
// Started with no argument at all, it is an installer that is a program: it writes "genuine", the
// name it was started by and what the file "payload" beside it holds into descriptor 50.

#include "app/downloads/InstallerRule.h"
#include "foundation/system/ApplicationEnvironment.h"
#include "tests/app/downloads/RefusalCommands.h"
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
constexpr const char* kLocation = "/proc/self/cwd";

// Run's judgement as the downloads page (with the CRC, or none for "-") or the history makes it.
InstallerRule::Action Prepare(const char* crcText, const std::string& folder, const std::string& name, SString& reason,
                              InstallerRule::CheckedInstaller& checked)
{
    const SString installer(folder + "/" + name);
    if (std::strcmp(crcText, "history") == 0)
        return InstallerRule::PrepareRecorded(installer, SString(folder), SString(kLocation), nullptr, reason, checked);
    const bool crcKnown = std::strcmp(crcText, "-") != 0;
    const uint32_t crc = crcKnown ? static_cast<uint32_t>(std::strtoul(crcText, nullptr, 16)) : 0;
    return InstallerRule::Prepare(installer, SString(folder), SString(kLocation), crcKnown ? &crc : nullptr, reason,
                                  checked);
}

int Run(const char* crcText, const std::string& package, const std::string& name, bool mend)
{
    const std::string folder = package == "." ? kLocation : std::string(kLocation) + "/" + package;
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
    const std::string what = argc > 1 ? argv[1] : "";
    if (argc == 5 && (what == "run" || what == "mend"))
        return Run(argv[2], argv[3], argv[4], what == "mend");
    if (argc == 3 && what == "add")
        return Add(argv[2]);
    if (argc > 3 && what == "path") {
        setenv("PATH", argv[2], 1);
        return Dispatch(argc - 2, argv + 2);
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
