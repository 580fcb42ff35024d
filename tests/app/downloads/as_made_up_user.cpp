// as_made_up_user <uid> <gid>[,<gid>...] <passwd file> <group file> <program> [<argument>...]
//
// Starts the program as a user a test made up, with the first group and, beside it, the others
// listed alone: the passwd and group files are first put in place of the system's, in a mount
// namespace of its own (a copy of the caller's, with the caller's mounts), so that the program
// meets the users the test made up. The program is opened before the user is become, so that it
// starts wherever the build tree lies (a clone in the superuser's 0700 home, say). It exits 4 when
// it cannot have a namespace, 5 when it cannot become that user, 6 when the program cannot start.

#include "tests/support/MadeUpUsers.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 6)
        return 2;
    std::vector<gid_t> groups;
    for (const char* list = argv[2];;) {
        char* end = nullptr;
        groups.push_back(static_cast<gid_t>(std::strtoul(list, &end, 10)));
        if (*end != ',')
            break;
        list = end + 1;
    }
    const int program = open(argv[5], O_PATH | O_CLOEXEC);
    if (program < 0)
        return 6;
    if (!ZpTest::MeetUsersOf(argv[3], argv[4]))
        return 4;
    if (!ZpTest::Become(static_cast<uid_t>(std::atol(argv[1])), groups.front(), {groups.begin() + 1, groups.end()}))
        return 5;
    fexecve(program, argv + 5, environ);
    return 6;
}
