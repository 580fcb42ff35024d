// Writes `count` keys "<prefix><n>" into one preference domain, as another program sharing
// the domain would. Used to check that concurrent writers lose nothing. With the single argument
// "--remove-interrupted-writes", does what the start does in the folders of its environment.

#include "foundation/system/Preferences.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--remove-interrupted-writes") {
        VFoundation::RemoveInterruptedPreferenceWrites();
        return 0;
    }
    if (argc != 4)
        return 2;
    const VFoundation::SString domain(argv[1]);
    const std::string prefix = argv[2];
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i)
        VFoundation::SetPreferenceInt(domain, VFoundation::SString(prefix + std::to_string(i)), i);
    return 0;
}
