#pragma once

// Switches the process to a German locale (decimal comma) for tests that prove number and date
// conversions ignore the user's locale. When the system has none compiled, one is built from
// the locale sources into the test home with localedef.

#include <clocale>
#include <cstdlib>
#include <string>

#include "tests/support/TestEnvironment.h"

namespace CoreTest {

inline bool UseGermanLocale()
{
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"}) {
        if (std::setlocale(LC_ALL, name))
            return true;
    }
    auto dir = ZpTest::MakeScratchDir("locales");
    std::string command = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

inline void UseClassicLocale() { std::setlocale(LC_ALL, "C"); }

} // namespace CoreTest
