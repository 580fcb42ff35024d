#pragma once

// One category of a German user's locale, for tests that prove the program's own texts ignore
// the user's locale (GTK switches a program to it at start): LC_NUMERIC writes and reads 1,5,
// LC_TIME names Thursday "Do". Only that category changes, for the object's life. Where the
// system has no German locale, one is made from the locale sources with localedef, that category
// alone and once per program: a fraction of a second, where the whole locale takes seconds.
//
//   ZpTest::GermanLocale german(LC_NUMERIC);
//   if (!german.IsActive())
//       GTEST_SKIP() << german.WhyNot();

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/TestEnvironment.h"

namespace ZpTest {

class GermanLocale {
public:
    // category is LC_NUMERIC or LC_TIME.
    explicit GermanLocale(int category) : m_category(category)
    {
        if (!Switch())
            return;
        if (!WritesGerman()) {
            m_why = "the German locale found does not write " + Traits().what;
            std::setlocale(m_category, "C");
            return;
        }
        m_active = true;
    }
    ~GermanLocale() { std::setlocale(m_category, "C"); }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    bool IsActive() const { return m_active; }
    const std::string& WhyNot() const { return m_why; }

private:
    struct CategoryTraits {
        const char* name = nullptr; // as locale sources spell it
        const char* madeName = nullptr;
        std::string what; // what only the German form writes, for the reason of a skip
    };

    CategoryTraits Traits() const
    {
        if (m_category == LC_NUMERIC)
            return {"LC_NUMERIC", "de_DE_numbers", "a decimal comma"};
        if (m_category == LC_TIME)
            return {"LC_TIME", "de_DE_dates", "German day names"};
        return {};
    }

    bool WritesGerman() const
    {
        if (m_category == LC_NUMERIC)
            return std::string(std::localeconv()->decimal_point) == ",";
        const std::time_t epoch = 0; // a Thursday
        std::tm day{};
        gmtime_r(&epoch, &day);
        char text[16] = {};
        return std::strftime(text, sizeof text, "%a", &day) > 0 && std::string(text) == "Do";
    }

    bool Switch()
    {
        const CategoryTraits traits = Traits();
        if (!traits.name) {
            m_why = "only LC_NUMERIC and LC_TIME are made German for tests";
            return false;
        }
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
            if (std::setlocale(m_category, name))
                return true;
        const Made& made = MadeOnce(traits);
        if (made.folder.empty()) {
            m_why = made.why;
            return false;
        }
        // setlocale reads LOCPATH at every call; every made locale lies in the one folder.
        setenv("LOCPATH", made.folder.c_str(), 1);
        if (std::setlocale(m_category, traits.madeName))
            return true;
        m_why = "the locale made by localedef in " + made.folder + " cannot be loaded";
        return false;
    }

    // The folder that holds the made locale, or why none can be made.
    struct Made {
        std::string folder;
        std::string why;
    };

    static const Made& MadeOnce(const CategoryTraits& traits)
    {
        static std::map<std::string, Made> made;
        auto found = made.find(traits.name);
        if (found == made.end())
            found = made.emplace(traits.name, Make(traits)).first;
        return found->second;
    }

    static Made Make(const CategoryTraits& traits)
    {
        if (std::system("command -v localedef >/dev/null 2>&1") != 0)
            return {"", "no German locale is installed and localedef is missing to make one (package libc-bin)"};
        static const std::filesystem::path folder = MakeScratchDir("locale");
        const std::string category = traits.name;
        const auto source = folder / (std::string(traits.madeName) + ".source");
        WriteFileBytes(source, category + "\ncopy \"de_DE\"\nEND " + category + "\n");
        // -c: the other categories are left undefined on purpose; localedef warns about them.
        const std::string command =
            "localedef -c -i '" + source.string() + "' '" + (folder / traits.madeName).string() + "' >/dev/null 2>&1";
        std::system(command.c_str());
        if (!std::filesystem::exists(folder / traits.madeName / category))
            return {"", "no German locale is installed and localedef cannot make one: the locale sources of de_DE "
                        "are missing (package locales)"};
        return {folder.string(), ""};
    }

    int m_category;
    bool m_active = false;
    std::string m_why;
};

} // namespace ZpTest
