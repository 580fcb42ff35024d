// A second process for the tests: "instance <product name>" exits 0 when this process would be
// the only instance and 1 when another holds the lock; "swap <folder> <name> <other name>"
// exchanges the two names in the folder as fast as it can until it is killed, or exits 9 when the
// system does not let it (EPERM: a sticky bit keeps a name of another user's); "starts <folder>
// <name> <count>" starts the script of that name through LaunchApplicationFile, holding it open,
// that many times, and writes how many started ("started"), how many were refused ("refused",
// with the first reason: "reason"), how many starts ran another file than the one held ("wrong"),
// and what the first start said ("first"). Each script writes who it is and its $0 into
// descriptor 50.
//
// "hold <product name> <running|ending> <go file>" takes the instance lock (exits 1 when another
// holds it), marks itself ending when asked, writes "ready" and ends once the go file exists;
// "wait <product name> <milliseconds>" exits 0 when WaitForSingleInstance gives it the lock within
// that bound and 1 when not.
//
// "as <uid> <gid> <folder> <passwd file> <group file> <what...>" does <what> as that user, with
// no other groups, and "." as its folder (entered before, by whoever may reach it). With a passwd
// and group file (not "-") the process first puts them in place of the system's, in a mount
// namespace of its own, so that it meets the users a test makes up. It exits 4 when it cannot
// have a namespace, and 5 when it cannot become that user.

#include "foundation/system/ApplicationEnvironment.h"
#include "tests/support/MadeUpUsers.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

using namespace VFoundation;

namespace {

int Starts(const char* folderPath, const char* name, int count)
{
    constexpr int kAnswer = 50;
    const int folder = open(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return 6;
    int started = 0, refused = 0, wrong = 0;
    std::string first, firstReason;
    while (started + refused < count) {
        const int file = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (file < 0) {
            sched_yield(); // a link stands there now, until the swapper runs again
            continue;
        }
        char head[32] = {};
        if (pread(file, head, sizeof head - 1, 0) < 0)
            return 6;
        const std::string held = std::strstr(head, "checked") ? "checked" : "other";
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0 || dup2(ends[1], kAnswer) != kAnswer) // open in the programs started
            return 6;
        close(ends[1]);
        SString reason;
        const pid_t pid = LaunchApplicationFile(folder, file, VString(name), VString(), &reason);
        close(kAnswer);
        close(file);
        const std::string said = ZpTest::ReadToEnd(ends[0]);
        close(ends[0]);
        if (pid <= 0) {
            if (refused++ == 0)
                firstReason = reason.Str();
            continue;
        }
        ++started;
        if (said.compare(0, held.size() + 1, held + " ") != 0)
            ++wrong;
        if (first.empty())
            first = said;
    }
    std::printf("started %d\nrefused %d\nreason %s\nwrong %d\nfirst %s\n", started, refused, firstReason.c_str(), wrong,
                first.c_str());
    return 0;
}

int Swap(const char* folderPath, const char* name, const char* otherName)
{
    const int folder = open(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (folder >= 0 && renameat2(folder, name, folder, otherName, RENAME_EXCHANGE) == 0) {
    }
    return folder >= 0 && errno == EPERM ? 9 : 3;
}

int Run(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "instance") == 0) {
        SetProductName(argv[2]);
        return IsSingleInstance() ? 0 : 1;
    }
    if (argc == 5 && std::strcmp(argv[1], "hold") == 0) {
        SetProductName(argv[2]);
        if (!IsSingleInstance())
            return 1;
        if (std::strcmp(argv[3], "ending") == 0)
            MarkInstanceEnding();
        std::printf("ready\n");
        std::fflush(stdout);
        while (access(argv[4], F_OK) != 0)
            usleep(10 * 1000);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "wait") == 0) {
        SetProductName(argv[2]);
        return WaitForSingleInstance(std::chrono::milliseconds(std::atol(argv[3]))) ? 0 : 1;
    }
    if (argc == 5 && std::strcmp(argv[1], "swap") == 0)
        return Swap(argv[2], argv[3], argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "starts") == 0)
        return Starts(argv[2], argv[3], std::atoi(argv[4]));
    if (argc > 7 && std::strcmp(argv[1], "as") == 0) {
        if (std::strcmp(argv[5], "-") != 0 && !ZpTest::MeetUsersOf(argv[5], argv[6]))
            return 4;
        if (chdir(argv[4]) != 0 ||
            !ZpTest::Become(static_cast<uid_t>(std::atol(argv[2])), static_cast<gid_t>(std::atol(argv[3]))))
            return 5;
        return Run(argc - 6, argv + 6);
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
