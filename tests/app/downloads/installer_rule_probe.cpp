// A second process for the installer rule's rows, acting as one of two made-up users:
//
// "as <uid> <gid> <folder> <passwd file> <group file> <what...>" does <what> as that user, with
// no other groups, and "." as its folder (entered before, by whoever may reach it). The passwd and
// group files are first put in place of the system's, in a mount namespace of its own, so that it
// meets the users a test makes up. It exits 4 when it cannot have a namespace, and 5 when it
// cannot become that user.
//
// "run <crc in hex, or ->" is "Run" on the package "./pkg" with its installer "pkg/setup.sh", the
// download location being "." (reached however the folders above it are barred). It writes what the
// rule decided ("action" with kStart's number first, "reason"; "refused" with the reason of a
// refusal), and for a start what the program wrote into descriptor 50 until it ended ("said"). "mend <crc in hex, or ->" does the same, but
// first runs, with the shell, the command a refusal gives to make the installer the user's alone,
// and writes what it ran ("ran").

#include "app/downloads/InstallerRule.h"
#include "foundation/system/ApplicationEnvironment.h"
#include "tests/support/MadeUpUsers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

int Run(const char* crcText, bool mend)
{
    uint32_t crc = 0;
    const bool crcKnown = std::strcmp(crcText, "-") != 0;
    if (crcKnown)
        crc = static_cast<uint32_t>(std::strtoul(crcText, nullptr, 16));
    const SString location("/proc/self/cwd");
    SString reason;
    InstallerRule::CheckedInstaller checked;
    const auto prepare = [&] {
        return InstallerRule::Prepare(SString("/proc/self/cwd/pkg/setup.sh"), SString("/proc/self/cwd/pkg"), location,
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

int Dispatch(int argc, char** argv)
{
    if (argc == 3 && (std::strcmp(argv[1], "run") == 0 || std::strcmp(argv[1], "mend") == 0))
        return Run(argv[2], std::strcmp(argv[1], "mend") == 0);
    if (argc > 7 && std::strcmp(argv[1], "as") == 0) {
        if (!ZpTest::MeetUsersOf(argv[5], argv[6]))
            return 4;
        if (chdir(argv[4]) != 0 ||
            !ZpTest::Become(static_cast<uid_t>(std::atol(argv[2])), static_cast<gid_t>(std::atol(argv[3]))))
            return 5;
        return Dispatch(argc - 6, argv + 6);
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) { return Dispatch(argc, argv); }
