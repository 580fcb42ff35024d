// The language table: loading files (good, odd and hostile), the self-check, and the English
// file against every text the sources translate.

#include "app/Language.h"
#include "app/LogFile.h"
#include "app/MessageBox.h"
#include "foundation/core/VClass.h"
#include "foundation/serialization/SerializationNode.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using VFoundation::SString;

namespace {

// The tests compare the box's text with this one as a whole, so a change of wording in the
// application has to be made here too.
constexpr const char* kFailureText = "We have failed to locate the default language tools. This probably means that "
                                     "your installation is corrupt. Please re-install to continue";

// Key and value go in unescaped, so they must not hold quotes, "&" or "<". The self-check test
// also searches the shipped file for this exact text, so attribute order and spacing have to match
// that file's.
std::string Pair(const std::string& key, const std::string& value)
{
    return "<LanguagePair key=\"" + key + "\" value=\"" + value + "\"/>";
}

// The text ends in a newline after the root element; the case of the oversized file relies on that
// last character.
std::string LanguageFile(const std::string& pairs, const std::string& languageName = "en")
{
    return "<?xml version=\"1.0\"?>\n<root><Language name=\"Language\" languageName=\"" + languageName + "\">" + pairs +
           "</Language></root>\n";
}

// Gives each test an emptied log and a list that collects the message boxes instead of showing
// them. A test writes its files with WriteLanguage, calls Load on a Language of its own, then
// looks at m_boxes, LoggedLines and Translate.
class LanguageTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Tests store preferences such as kTestLanguageKey, which would otherwise change how the
        // next test's load behaves.
        ShellTest::ClearAppPreferences();
        m_folder = ZpTest::MakeScratchDir("languages");
        SetMessageBoxFunction(
            [this](const SString& title, const SString& text) { m_boxes.emplace_back(title.Str(), text.Str()); });
        // The old logs go before the new LogFile is made, so LoggedLines returns lines of this
        // test alone.
        fs::remove_all(LogsFolderPath().Str());
        m_log = std::make_unique<LogFile>();
        LogFile::AttachApplicationLog(m_log.get());
    }
    void TearDown() override
    {
        // The log is attached as a plain pointer, so it is detached before the fixture destroys
        // m_log.
        LogFile::AttachApplicationLog(nullptr);
        // The function set in SetUp captures this fixture and must not outlive it.
        SetMessageBoxFunction(nullptr);
    }

    // The code becomes the file's name, as in "en.zarnlang"; the contents are written as given, so
    // a test can also pass broken XML.
    void WriteLanguage(const std::string& code, const std::string& contents)
    {
        ZpTest::WriteFileBytes(m_folder / (code + ".zarnlang"), contents);
    }
    void Load(Language& language) { language.LoadFromFolder(m_folder.string()); }
    std::vector<std::string> LoggedLines()
    {
        // Lines still waiting in the queue have to reach the file before it is read back.
        m_log->FlushQueue();
        return ShellTest::LogLines();
    }

    fs::path m_folder;
    std::vector<std::pair<std::string, std::string>> m_boxes;
    std::unique_ptr<LogFile> m_log;
};

// The keys of the calls Translate("literal") in a source text, unescaped.
std::vector<std::string> TranslatedLiterals(const std::string& source)
{
    const std::string call = "Translate(";
    std::vector<std::string> keys;
    // The search goes on one character after the last hit, so a call nested in another call's
    // argument is found as well.
    for (size_t at = source.find(call); at != std::string::npos; at = source.find(call, at + 1)) {
        // A letter, digit or underscore in front means the end of a longer name: "MyTranslate(" is
        // passed over, while "language.Translate(" counts. At the start of the text a space stands
        // in for the missing character.
        const char before = at > 0 ? source[at - 1] : ' ';
        if (std::isalnum(static_cast<unsigned char>(before)) || before == '_')
            continue;
        size_t i = at + call.size();
        while (i < source.size() && std::isspace(static_cast<unsigned char>(source[i])))
            ++i;
        // Calls with a variable, and declarations of the function, have no quote here and give no
        // key.
        if (i >= source.size() || source[i] != '"')
            continue;
        std::string key;
        for (++i; i < source.size() && source[i] != '"'; ++i) {
            // The backslash is dropped and the character after it taken as it is, so an escaped
            // quote does not end the key: \"hi\" becomes "hi" with its quotes.
            if (source[i] == '\\' && i + 1 < source.size())
                ++i;
            key += source[i];
        }
        keys.push_back(key);
    }
    return keys;
}

} // namespace

TEST_F(LanguageTest, KeysMatchExactlyAndTheLastOfARepeatedKeyWins)
{
    // The first "Retry" must lose to the later "Nochmal". A pair without a value, one without a
    // key and an element of another name must not upset the load.
    WriteLanguage("en", LanguageFile(Pair("Retry", "first") + Pair("Cancel", "Abbrechen") + Pair("Retry", "Nochmal") +
                                         Pair("Blank", "") + "<LanguagePair key=\"NoValue\"/>" +
                                         "<LanguagePair value=\"no key\"/>" + "<Other key=\"Other\" value=\"x\"/>",
                                     "Deutsch"));
    Language language;
    EXPECT_EQ(language.GetLanguageName().Str(), "en");
    Load(language);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(language.GetLanguageName().Str(), "Deutsch");

    // An unknown key and a key with an empty value both answer with an empty text. The spellings
    // of "Retry" show that case and surrounding spaces count.
    const std::pair<const char*, const char*> cases[] = {
        {"Retry", "Nochmal"}, {"Cancel", "Abbrechen"}, {"retry", ""},  {"Retry ", ""}, {" Retry", ""},  {"RETRY", ""},
        {"Blank", ""},        {"NoValue", ""},         {"", "no key"}, {"Other", ""},  {"Unknown", ""},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(language.Translate(key).Str(), expected) << '"' << key << '"';
    // A null key is looked up like the empty one, so it finds the pair that was written without a
    // key.
    EXPECT_EQ(language.Translate(nullptr).Str(), "no key");
}

TEST_F(LanguageTest, StartUpAlwaysLoadsEnglish)
{
    // The stored choice is French and a French file exists, yet the load must take "en" and write
    // that back to the preference.
    WriteAppPreference(kLanguageTypeKey, "fr");
    WriteLanguage("fr", LanguageFile(Pair("Retry", "Réessayer"), "fr"));
    WriteLanguage("en", LanguageFile(Pair("Retry", "Retry")));
    Language language;
    Load(language);
    EXPECT_EQ(ReadAppPreference(kLanguageTypeKey, "").Str(), "en");
    EXPECT_EQ(language.Translate("Retry").Str(), "Retry");
    EXPECT_EQ(language.GetLanguageName().Str(), "en");
}

TEST_F(LanguageTest, AnUnreadableFileShowsTheBoxAndLeavesTheTableEmpty)
{
    // The 200 elements are properly closed, so depth alone makes the file unacceptable.
    std::string deep;
    for (int i = 0; i < 200; ++i)
        deep += "<d>";
    for (int i = 0; i < 200; ++i)
        deep += "</d>";
    std::string huge = LanguageFile(Pair("Retry", "Retry"));
    // The spaces go in just before the final newline, after the root element, where XML allows
    // them. The file stays well-formed and exceeds the limit by its own original length, so only
    // its size can be the cause.
    huge.insert(huge.size() - 1, std::string(static_cast<size_t>(Language::kMaxFileBytes), ' '));

    const struct {
        const char* name;
        std::string contents; // empty: no file at all
    } cases[] = {
        {"missing", ""},
        {"not XML", "Retry = Retry\n"},
        {"not well-formed", "<root><Language name=\"Language\"><LanguagePair key=\"Retry\" value=\"Retry\"></root>"},
        {"another document element", "<lang>" + Pair("Retry", "Retry") + "</lang>"},
        {"200 levels deep",
         "<root><Language name=\"Language\">" + Pair("Retry", "Retry") + deep + "</Language></root>"},
        {"larger than the limit", huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a fresh folder the "missing" case could find an "en" file from before, and each
        // later case must see its own file only.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        if (!c.contents.empty())
            WriteLanguage("en", c.contents);
        m_boxes.clear();
        Language language;
        Load(language);
        // Exactly one box per failure; the assertion stops the test here because the next lines
        // read the first entry.
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].first, "Something went wrong!");
        EXPECT_EQ(m_boxes[0].second, kFailureText);
        // Several of these files hold a readable "Retry" pair, so an empty answer shows that
        // nothing is kept from a rejected file.
        EXPECT_EQ(language.Translate("Retry").Str(), "");
    }
}

TEST_F(LanguageTest, AFileWithoutTheLanguageElementLoadsNothingAndSaysNothing)
{
    // The element is recognised by its name attribute as well as its tag. Unlike an unreadable
    // file, a well-formed one that lacks it brings up no box.
    WriteLanguage("en", "<root><Language name=\"Other\">" + Pair("Retry", "Retry") + "</Language></root>");
    Language language;
    Load(language);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(language.Translate("Retry").Str(), "");
}

TEST_F(LanguageTest, TheSelfCheckLogsMissingAndEmptyTranslationsOnlyWhenSwitchedOn)
{
    // The shipped English file, less "Retry" and with "Offline" translated to nothing.
    std::string english = ZpTest::ReadFileBytes(ZpTest::SourceDir() / "resources/Languages/en.zarnlang");
    const auto replace = [&english](const std::string& from, const std::string& to) {
        const auto at = english.find(from);
        // Fails when the shipped file no longer spells the pair this way; otherwise the test would
        // run on an unaltered file.
        ASSERT_NE(at, std::string::npos) << from;
        english.replace(at, from.size(), to);
    };
    replace(Pair("Retry", "Retry"), "");
    replace(Pair("Offline", "Offline"), Pair("Offline", ""));
    WriteLanguage("en", english);

    // Only the exact spelling "True" switches the check on.
    for (const char* off : {"False", "true", "TRUE"}) {
        WriteAppPreference(kTestLanguageKey, off);
        Language language;
        Load(language);
    }
    EXPECT_TRUE(LoggedLines().empty());

    WriteAppPreference(kTestLanguageKey, "True");
    Language language;
    Load(language);
    // Each finding takes two lines, the message and then the key. A missing pair and an empty
    // translation are reported alike.
    EXPECT_EQ(LoggedLines(), (std::vector<std::string>{"Failed to get lang conv string!", "Retry",
                                                       "Failed to get lang conv string!", "Offline"}));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(LanguageTest, TheShippedEnglishFileHoldsEveryCheckedKey)
{
    WriteAppPreference(kTestLanguageKey, "True");
    Language language;
    language.LoadFromFolder((ZpTest::SourceDir() / "resources/Languages").string());
    // The empty log below proves something only if the file was loaded, which the absence of a box
    // shows.
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(LoggedLines().empty()) << "a checked key is missing from en.zarnlang";
    // The key keeps its old spelling; the English text is mended.
    EXPECT_EQ(language.Translate("I don't have an Vantrix Profile user account").Str(),
              "I don't have a Vantrix Profile user account");
    // The menus' and the About box's texts, which the self-check does not list.
    for (const char* key : {"About", "About Zarn Pellucor", "Open Download Ticket", "Log In", "Log Out",
                            "Download History", "Products", "Downloads", "Edit", "Cut", "Copy", "Paste"})
        EXPECT_EQ(language.Translate(key).Str(), key);
}

TEST_F(LanguageTest, SavingWritesTheNameOnlyAndTheClassIsRegistered)
{
    WriteLanguage("en", LanguageFile(Pair("Retry", "Retry"), "English"));
    Language language;
    Load(language);
    VFoundation::SerializationNode node("Language", "Language", 1);
    // The pairs are not written, so the saved node has one attribute and no children.
    language.Serialize(&node, VFoundation::kSerializeSave);
    EXPECT_EQ(node.GetAttributes().size(), 1u);
    EXPECT_EQ(node.GetAttribute("languageName").Str(), "English");
    EXPECT_TRUE(node.GetChildren().empty());

    // Loading a node without the name keeps it, and replaces the whole table.
    language.Serialize(&node, VFoundation::kSerializeLoad);
    EXPECT_EQ(language.GetLanguageName().Str(), "English");
    // The node has no pairs, so loading it leaves an empty table rather than adding to the old
    // one.
    EXPECT_EQ(language.Translate("Retry").Str(), "");

    VFoundation::VClass* cls = VFoundation::VClass::FindClass("Language");
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(cls->GetParent()->GetName(), "VObject");
    VFoundation::VObjectRef<VFoundation::VObject> made;
    // Creates the object through the registered class alone, as code that knows just the name
    // "Language" would.
    VFoundation::VClass::CreateInstance(made, cls);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->IsKindOf(Language::GetStaticClass()));
}

TEST_F(LanguageTest, TheCurrentLanguageServesTheFreeLookup)
{
    EXPECT_EQ(Translate("Retry").Str(), "") << "no language is current";
    WriteLanguage("en", LanguageFile(Pair("Retry", "Again")));
    {
        Language language;
        Load(language);
        // The language stays owned by this block; leaving the block destroys it and must also
        // clear the current pointer.
        Language::SetCurrent(&language);
        EXPECT_EQ(Language::GetCurrent(), &language);
        EXPECT_EQ(Translate("Retry").Str(), "Again");
    }
    EXPECT_EQ(Language::GetCurrent(), nullptr) << "a language that ends stops being current";
}

// Every literal text the sources pass through Translate must be a key of the English file,
// or the user would see an empty text.
TEST(EnglishLanguageFile, HoldsEveryTranslatedLiteralOfTheSources)
{
    Language english;
    english.LoadFromFolder((ZpTest::SourceDir() / "resources/Languages").string());

    // The scanner itself, on a call with escaped quotes, a call without a literal and a
    // longer name.
    EXPECT_EQ(TranslatedLiterals(R"(a(Translate( "Say \"hi\"" )); Translate(key); MyTranslate("x");)"),
              std::vector<std::string>{"Say \"hi\""});

    // A set, so a key used repeatedly in one file is reported once.
    std::set<std::string> missing;
    for (const char* layer : {"app", "gui"}) {
        const fs::path root = ZpTest::SourceDir() / layer;
        // Iterating over a folder that does not exist would throw.
        if (!fs::exists(root))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
                continue;
            const std::string source = ZpTest::ReadFileBytes(entry.path());
            for (const std::string& key : TranslatedLiterals(source)) {
                // A key written as a name, not as a sentence, has an English text of its own; so
                // does a sentence key whose English text was mended while the key stays.
                const SString text = english.Translate(key.c_str());
                // "Retry" has no space and may have any English text that is not empty; "Log In"
                // has one and must translate to itself.
                const bool isName =
                    key.find(' ') == std::string::npos || key == "I don't have an Vantrix Profile user account";
                if (text.IsEmpty() || (!isName && text.Str() != key))
                    missing.insert(entry.path().filename().string() + ": " + key);
            }
        }
    }
    EXPECT_TRUE(missing.empty()) << testing::PrintToString(missing);
}
