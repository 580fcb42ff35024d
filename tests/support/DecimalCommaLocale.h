#pragma once

// Numbers as a German user's locale writes and reads them (1,5), for tests that prove the
// program's own number texts ignore the user's locale (GTK switches a program to it at start).
// Only LC_NUMERIC changes, for the object's life. Where the system has no German locale, one is
// made from the locale sources with localedef: its numbers alone, so that it takes milliseconds.
//
//   ZpTest::DecimalCommaLocale german;
//   if (!german.IsActive())
//       GTEST_SKIP() << german.WhyNot();

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TestEnvironment.h"

namespace ZpTest {

class DecimalCommaLocale {
public:
    DecimalCommaLocale()
    {
        if (!Switch()) {
            std::setlocale(LC_NUMERIC, "C");
            return;
        }
        if (std::string(std::localeconv()->decimal_point) != ",") {
            m_why = "the German locale found writes no decimal comma";
            std::setlocale(LC_NUMERIC, "C");
            return;
        }
        m_active = true;
    }
    ~DecimalCommaLocale() { std::setlocale(LC_NUMERIC, "C"); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool IsActive() const { return m_active; }
    const std::string& WhyNot() const { return m_why; }

private:
    static constexpr const char* kMadeName = "de_DE";

    bool Switch()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
            if (std::setlocale(LC_NUMERIC, name))
                return true;
        // Made once per program; setlocale reads LOCPATH at every call.
        static const Made made = MakeLocale();
        if (made.folder.empty()) {
            m_why = made.why;
            return false;
        }
        setenv("LOCPATH", made.folder.c_str(), 1);
        if (std::setlocale(LC_NUMERIC, kMadeName))
            return true;
        m_why = "the locale made by localedef in " + made.folder + " cannot be loaded";
        return false;
    }

    // The folder that holds the made locale, or why none can be made.
    struct Made {
        std::string folder;
        std::string why;
    };
    static Made MakeLocale()
    {
        if (std::system("command -v localedef >/dev/null 2>&1") != 0)
            return {"", "no German locale is installed and localedef is missing to make one (package libc-bin)"};
        const auto folder = MakeScratchDir("locale");
        const auto source = folder / "de_DE.numbers";
        WriteFileBytes(source, "LC_NUMERIC\ncopy \"de_DE\"\nEND LC_NUMERIC\n");
        // -c: the other categories are left undefined on purpose; localedef warns about them.
        const std::string command =
            "localedef -c -i '" + source.string() + "' '" + (folder / kMadeName).string() + "' >/dev/null 2>&1";
        std::system(command.c_str());
        if (!std::filesystem::exists(folder / kMadeName / "LC_NUMERIC"))
            return {"", "no German locale is installed and localedef cannot make one: the locale sources of de_DE "
                        "are missing (package locales)"};
        return {folder.string(), ""};
    }

    bool m_active = false;
    std::string m_why;
};

} // namespace ZpTest
