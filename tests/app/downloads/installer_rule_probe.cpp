// A second process for the installer rule's rows, acting as one of two made-up users:
//
// "as <uid> <gid> <folder> <passwd file> <group file> <what...>" does <what> as that user, with
// no other groups, and "." as its folder (entered before, by whoever may reach it). The passwd and
// group files are first put in place of the system's, in a mount namespace of its own, so that it
// meets the users a test makes up. It exits 4 when it cannot have a namespace, and 5 when it
// cannot become that user.
//
// "run <crc in hex, or ->" is "Run" on the package "./pkg" with its installer "pkg/setup.sh", the
// download location being "." (reached however the folders above it are barred). Where descriptors
// 53 and 54 are open, the moment the installer has been judged, one byte is written to 53 and one
// awaited on 54, while another user changes the file. It writes what the rule decided ("action"
// with kStart's number first, "reason"), and for a start what the program wrote into descriptor 50
// until it ended ("said").
//
// "rewrite <file> <content>" opens the file for writing, writes "ready" on its standard output,
// then, when a byte comes on descriptor 51, writes the content over the file through that
// descriptor, closes it and answers with a byte on 52; it ends when 51 ends. It exits 6 when it
// cannot open or write the file.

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

constexpr int kAnswer = 50, kRewriteAsked = 51, kRewriteDone = 52, kAskRewrite = 53, kRewritten = 54;

int Run(const char* crcText)
{
    if (fcntl(kAskRewrite, F_GETFD) >= 0 && fcntl(kRewritten, F_GETFD) >= 0) {
        InstallerRule::SetJudgedHook([] {
            char byte = 'r';
            if (write(kAskRewrite, &byte, 1) != 1 || read(kRewritten, &byte, 1) != 1)
                std::fprintf(stderr, "the other user did not answer\n");
        });
    }
    uint32_t crc = 0;
    const bool crcKnown = std::strcmp(crcText, "-") != 0;
    if (crcKnown)
        crc = static_cast<uint32_t>(std::strtoul(crcText, nullptr, 16));
    const SString location("/proc/self/cwd");
    SString reason;
    InstallerRule::CheckedInstaller checked;
    const InstallerRule::Action action =
        InstallerRule::Prepare(SString("/proc/self/cwd/pkg/setup.sh"), SString("/proc/self/cwd/pkg"), location,
                               crcKnown ? &crc : nullptr, reason, checked);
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

int Rewrite(const char* path, const char* content)
{
    const int file = open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return 6;
    std::printf("ready\n");
    std::fflush(stdout);
    const size_t length = std::strlen(content);
    char byte = 0;
    if (read(kRewriteAsked, &byte, 1) != 1)
        return 0;
    // Closed before the answer: a file still open for writing could not be started at all.
    if (pwrite(file, content, length, 0) != static_cast<ssize_t>(length) ||
        ftruncate(file, static_cast<off_t>(length)) != 0 || close(file) != 0 || write(kRewriteDone, &byte, 1) != 1)
        return 6;
    while (read(kRewriteAsked, &byte, 1) == 1) {
    }
    return 0;
}

int Dispatch(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "run") == 0)
        return Run(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "rewrite") == 0)
        return Rewrite(argv[2], argv[3]);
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
