// A second process for the single-instance tests: "instance <product name>" exits 0 when this
// process would be the only instance and 1 when another holds the lock.

#include "foundation/system/ApplicationEnvironment.h"

#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "instance") == 0) {
        VFoundation::SetProductName(argv[2]);
        return VFoundation::IsSingleInstance() ? 0 : 1;
    }
    return 2;
}
