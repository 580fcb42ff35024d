// A second process for the tests: "instance <product name>" exits 0 when this process would be
// the only instance and 1 when another holds the lock; "swap <folder> <name> <other name>"
// exchanges the two names in the folder as fast as it can until it is killed.

#include "foundation/system/ApplicationEnvironment.h"

#include <cstdio>
#include <cstring>

#include <fcntl.h>

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "instance") == 0) {
        VFoundation::SetProductName(argv[2]);
        return VFoundation::IsSingleInstance() ? 0 : 1;
    }
    if (argc == 5 && std::strcmp(argv[1], "swap") == 0) {
        const int folder = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (folder >= 0 && renameat2(folder, argv[3], folder, argv[4], RENAME_EXCHANGE) == 0) {
        }
        return 3;
    }
    return 2;
}
