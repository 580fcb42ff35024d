// Account-library utilities: text helpers, percent-encoding, storage folder and files, and
// the preference domain that selects and configures the server addresses, and the run
// configuration that wins over it.

#include "lib/vesmar/internal/Json.h"
#include "lib/vesmar/internal/Utils.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/env/EnvironmentReads.h"
#include "tests/vesmar/util_prefs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace vantrix::vesmar::internal;

namespace {

// Calls the library's helpers with literal inputs and compares the results, then does the same for
// the settings that pick the server addresses. The text and JSON tests share no state, and the
// file tests work in scratch folders. The preference tests write a key file and call the address
// getters again after each change, without a restart, because the values are read at every call.
// VesmarRunConfiguration adds a second key file, named by an environment variable, on top of a
// known preference file. Tear-down removes the preference file and the variable, which would
// otherwise steer later tests in the same process.
TEST(VesmarUtils, TrimRemovesEveryAsciiWhiteSpaceAndKeepsHighBytes)
{
    // White space inside the text goes too, not just at the ends, so "a b" becomes "ab".
    EXPECT_EQ(trim(" a b\tc\r\n"), "abc");
    EXPECT_EQ(trim("\v\fx\xC3\xA9 y"), "x\xC3\xA9y");
    EXPECT_EQ(trim("\xA0"), "\xA0"); // a non-ASCII byte is never white space
    EXPECT_EQ(trim(""), "");
}

TEST(VesmarUtils, SplitStringKeepsInnerAndLeadingEmptyPieces)
{
    // Only the empty piece after a final separator is left out. "a,," gives "a" and the empty
    // piece between the commas, "," gives the one empty piece before it, and an empty text gives
    // no pieces at all.
    const struct {
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,,b,", {"a", "", "b"}}, {"", {}}, {",", {""}}, {",a", {"", "a"}}, {"a b; c", {"a b; c"}}, {"a,,", {"a", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitString(c.text, ','), c.pieces) << "text: " << c.text;
}

TEST(VesmarUtils, UrlEncodeKeepsOnlyTheUnreservedSet)
{
    // The length is given for the text with a zero byte, which would otherwise end the string at
    // once. A '%' is always encoded, so encoding twice changes the result: "%" becomes "%25" and
    // then "%2525".
    const struct {
        std::string text, encoded;
    } cases[] = {
        {"a b~c", "a%20b~c"},       {"&=+/?", "%26%3D%2B%2F%3F"},         {"\xC3\xA9", "%C3%A9"},
        {"AZaz09-._", "AZaz09-._"}, {std::string("\0\xFF", 2), "%00%FF"}, {"%", "%25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlEncode(c.text), c.encoded);
}

TEST(VesmarUtils, StorageFolderIsUnderTheUserDataFolder)
{
    const auto folder = storageFolder();
    // XDG_DATA_HOME must be set for the test run, as a std::string cannot be built from the null
    // pointer getenv would return.
    const std::string expected = std::string(std::getenv("XDG_DATA_HOME")) + "/com.zarnworks.vesmar/";
    EXPECT_EQ(folder, expected);
    // Equal first and last positions mean that the identifier is not repeated further down the
    // path.
    EXPECT_EQ(folder.find(kLibraryIdentifier), folder.rfind(kLibraryIdentifier));
    EXPECT_FALSE(std::filesystem::exists(folder)) << "looking the folder up must not create it";
}

TEST(VesmarUtils, CreateDirectoryMakesPrivateFoldersAndAcceptsExistingOnes)
{
    const auto root = ZpTest::MakeScratchDir("mkdir");
    // None of the three levels exists yet, so the call has to create the parents as well.
    const auto nested = (root / "a" / "b" / "c").string();
    ASSERT_TRUE(createDirectory(nested));
    struct stat info {};
    ASSERT_EQ(stat(nested.c_str(), &info), 0);
    // The mask removes the file type bits and leaves the permissions: access for the owner and
    // nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(createDirectory(nested)) << "an existing folder counts as success";
    EXPECT_TRUE(createDirectory(nested + "/")) << "a trailing slash is harmless";

    ZpTest::WriteFileBytes(root / "file", "x");
    EXPECT_FALSE(createDirectory((root / "file").string())) << "a file in the way is a failure";
    EXPECT_FALSE(createDirectory((root / "file" / "below").string()));
    EXPECT_FALSE(createDirectory((root / "bad\xFF").string())) << "not UTF-8";
    EXPECT_FALSE(createDirectory(""));
}

TEST(VesmarUtils, ReadAndRemoveFiles)
{
    const auto root = ZpTest::MakeScratchDir("files");
    // The explicit length of 14 keeps the bytes after the embedded zero. The line break pair and
    // the zero would show up a text-mode or C-string read.
    const std::string bytes("one\r\ntwo\0three", 14);
    ZpTest::WriteFileBytes(root / "data", bytes);
    EXPECT_EQ(readFileContents((root / "data").string()), bytes) << "read byte for byte";
    ZpTest::WriteFileBytes(root / "empty", "");
    EXPECT_EQ(readFileContents((root / "empty").string()), "");
    // A missing file and an empty one give the same result, so callers cannot tell them apart by
    // it.
    EXPECT_EQ(readFileContents((root / "missing").string()), "");

    ZpTest::WriteFileBytes(root / "tree" / "sub" / "leaf", "x");
    // Despite the name, a folder is removed together with everything below it.
    removeFile((root / "tree").string());
    EXPECT_FALSE(std::filesystem::exists(root / "tree"));
    removeFile((root / "data").string());
    EXPECT_FALSE(std::filesystem::exists(root / "data"));
    removeFile((root / "missing").string()); // ignored, no throw
}

TEST(VesmarUtils, LibraryVersionText) { EXPECT_EQ(libraryVersionText(), "0x10000"); }

TEST(VesmarJson, ReadingRulesNeverThrow)
{
    // Input that cannot be parsed gives a null value and no exception, and text left over after a
    // complete value counts as such input.
    EXPECT_TRUE(parseJson("{").is_null());
    EXPECT_TRUE(parseJson("").is_null());
    EXPECT_TRUE(parseJson("[1] trailing").is_null());
    // These brackets balance and are valid JSON, so it is the depth alone that gets them refused.
    EXPECT_TRUE(parseJson(std::string(100, '[') + std::string(100, ']')).is_null()) << "nesting is capped";
    EXPECT_TRUE(
        parseJson(R"({"a":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})").is_object())
        << "brackets inside strings do not count";

    const auto object = parseJson(R"({"s":"text","e":"","i":-7,"big":18446744073709551615,"f":-2.9,
                                      "huge":1e300,"b":true,"n":null,"o":{},"a":[1]})");
    const struct {
        const char* name;
        std::string text;
        std::int64_t number;
    } members[] = {
        {"s", "text", 0},        {"e", "", 0}, {"i", "", -7}, {"big", "", INT64_MAX}, {"f", "", -2},
        {"huge", "", INT64_MAX}, {"b", "", 0}, {"n", "", 0},  {"o", "", 0},           {"missing", "", 0},
    };
    // Each member is read both ways. A wrong type gives the same "" or 0 as a missing member, so
    // -7 is not turned into text and true does not become 1. Numbers beyond the 64-bit range stop
    // at INT64_MAX, as 18446744073709551615 does, and fractions are cut towards zero, so -2.9
    // reads as -2.
    for (const auto& m : members) {
        EXPECT_EQ(stringMember(object, m.name), m.text) << m.name;
        EXPECT_EQ(intMember(object, m.name), m.number) << m.name;
    }
    EXPECT_EQ(stringMember(parseJson(R"(["s"])"), "0"), "") << "not an object";

    // An empty object still counts as present, whereas an empty string, a null and a missing name
    // do not.
    EXPECT_TRUE(hasMembers(object, {"s", "i", "b", "o", "a"}));
    for (const char* absent : {"e", "n", "missing"})
        EXPECT_FALSE(hasMembers(object, {"s", absent})) << absent;
    // Anything but an object fails, even when no names are asked for.
    EXPECT_FALSE(hasMembers(parseJson("[]"), {}));

    EXPECT_EQ(dumpJson(parseJson(R"({ "b" : 1, "a" : [ 2 ] })")), R"({"a":[2],"b":1})");
    // The JSON library throws by default when asked to write invalid UTF-8; dumpJson has to turn
    // that into an empty text.
    EXPECT_EQ(dumpJson(nlohmann::json(std::string("\xFF"))), "") << "invalid UTF-8 cannot be written";
}

class VesmarPreferences : public testing::Test {
protected:
    void TearDown() override { VesmarTest::RemoveLibraryPreferences(); }
};

TEST_F(VesmarPreferences, OnlyTheExactTextTrueSelectsStaging)
{
    // The fixture cleans up only afterwards, so the file is removed here to make sure that the
    // addresses remembered below are the built-in ones.
    VesmarTest::RemoveLibraryPreferences();
    const auto production = authBaseUrl();
    const auto productionApi = registrationsBaseUrl();
    EXPECT_TRUE(production.starts_with("https://"));
    EXPECT_NE(production.back(), '/');

    // "True " is the subtle one: the helper escapes its last space as \s, since the key file
    // reader would otherwise drop it and the value would select staging.
    for (const char* value : {"true", "True ", "TRUE", "1", "yes", ""}) {
        VesmarTest::WriteLibraryPreferences({{kStagingSwitchKey, value}});
        // Shows that the rejected text did reach the library unchanged, so the production address
        // below is a decision and not a failed read.
        EXPECT_EQ(readStagingSwitch(kStagingSwitchKey), value);
        EXPECT_EQ(authBaseUrl(), production) << "switch: '" << value << "'";
        EXPECT_EQ(registrationsBaseUrl(), productionApi) << "switch: '" << value << "'";
    }
    VesmarTest::WriteLibraryPreferences({{kStagingSwitchKey, "True"}});
    EXPECT_NE(authBaseUrl(), production) << "read at every call, no restart needed";
    EXPECT_NE(registrationsBaseUrl(), productionApi);
    EXPECT_TRUE(authBaseUrl().starts_with("https://"));
}

TEST_F(VesmarPreferences, ConfiguredAddressesReplaceTheDefaults)
{
    // The switch is absent here, so the staging addresses must be ignored although they are
    // present.
    VesmarTest::WriteLibraryPreferences({
        {kAuthBaseUrlKey, "https://127.0.0.1:4431/"},
        {kAuthStagingBaseUrlKey, "https://127.0.0.1:4432"},
        {kRegistrationsBaseUrlKey, "https://127.0.0.1:4433"},
        {kRegistrationsStagingBaseUrlKey, "https://127.0.0.1:4434//"},
        {kCaFileKey, "/tmp/ca dir/ca.pem"},
    });
    EXPECT_EQ(authBaseUrl(), "https://127.0.0.1:4431") << "trailing slash dropped";
    EXPECT_EQ(registrationsBaseUrl(), "https://127.0.0.1:4433");
    EXPECT_EQ(caFile(), "/tmp/ca dir/ca.pem");
    VesmarTest::WriteLibraryPreferences({
        {kStagingSwitchKey, "True"},
        {kAuthStagingBaseUrlKey, "https://127.0.0.1:4432"},
        {kRegistrationsStagingBaseUrlKey, "https://127.0.0.1:4434//"},
    });
    EXPECT_EQ(authBaseUrl(), "https://127.0.0.1:4432");
    // Both slashes at the end are dropped, not just one.
    EXPECT_EQ(registrationsBaseUrl(), "https://127.0.0.1:4434");
    // The second write replaced the whole file, and the CA entry went with it.
    EXPECT_EQ(caFile(), "");
}

TEST_F(VesmarPreferences, MissingOrBrokenFileReadsAsAbsent)
{
    EXPECT_EQ(readStagingSwitch(kStagingSwitchKey), "");
    // With a file that cannot be parsed, the switch must read as empty and the addresses must fall
    // back to the defaults.
    ZpTest::WriteFileBytes(libraryPreferenceFile(), "not a key file \x01\n[[[");
    EXPECT_EQ(readStagingSwitch(kStagingSwitchKey), "");
    EXPECT_TRUE(authBaseUrl().starts_with("https://"));
}

// ---- the run configuration (a launcher's key file named by one environment variable)

class VesmarRunConfiguration : public VesmarPreferences {
protected:
    void SetUp() override
    {
        VesmarTest::WriteLibraryPreferences({{kAuthBaseUrlKey, "https://auth.prefs.test"},
                                             {kRegistrationsBaseUrlKey, "https://api.prefs.test"},
                                             {kCaFileKey, "/prefs/ca.pem"}});
        // Only the path is prepared; each test writes its own content there and decides when to
        // name it.
        m_runFile = ZpTest::MakeScratchDir("run") / "run.conf";
    }
    void TearDown() override
    {
        unsetenv(kRunConfigurationVariable);
        // The override hides the base version, so it has to be called here or the preference file
        // would stay behind.
        VesmarPreferences::TearDown();
    }
    // setenv copies the text, so the path may be a temporary; the final 1 lets a later call
    // replace the name set earlier.
    void Name(const std::filesystem::path& file) { setenv(kRunConfigurationVariable, file.c_str(), 1); }

    // The order is authentication, registrations, CA file; FromPreferences and the literal lists
    // in the tests must keep to it.
    static std::vector<std::string> Addresses() { return {authBaseUrl(), registrationsBaseUrl(), caFile()}; }
    static std::vector<std::string> FromPreferences()
    {
        return {"https://auth.prefs.test", "https://api.prefs.test", "/prefs/ca.pem"};
    }

    std::filesystem::path m_runFile;
};

TEST_F(VesmarRunConfiguration, ItsKeysWinOverThePreferenceFileAndTheRestStands)
{
    ZpTest::WriteFileBytes(m_runFile, "[Preferences]\n"
                                      "VantrixVesmarAuthBaseUrl=https://127.0.0.1:9444/\n"
                                      "VantrixVesmarCaFile=/build/run/ca/ca.pem\n"
                                      "ContentServerBaseUrl=https://127.0.0.1:9443\n");
    Name(m_runFile);
    // The merge goes key by key: the run file has no registrations address, so that one still
    // comes from the preference file. The key for the content server has no effect on these three.
    EXPECT_EQ(Addresses(),
              (std::vector<std::string>{"https://127.0.0.1:9444", "https://api.prefs.test", "/build/run/ca/ca.pem"}));
    ZpTest::WriteFileBytes(m_runFile, "[Preferences]\n"
                                      "VantrixVesmarUseStagingApi=True\n"
                                      "VantrixVesmarAuthStagingBaseUrl=https://127.0.0.1:9445\n");
    EXPECT_EQ(authBaseUrl(), "https://127.0.0.1:9445") << "every key of the library's domain, read at every call";
    // An empty variable counts the same as one that is not set.
    Name("");
    EXPECT_EQ(Addresses(), FromPreferences());
    unsetenv(kRunConfigurationVariable);
    EXPECT_EQ(Addresses(), FromPreferences());
}

TEST_F(VesmarRunConfiguration, AnUnreadableFileLeavesThePreferenceFileAndIsReportedOnce)
{
    ZpTest::WriteFileBytes(m_runFile, "not a key file \x01\n[[[");
    // Three ways to fail: a file that does not exist, a folder in place of a file, and a file that
    // is no key file.
    const std::filesystem::path unreadable[] = {m_runFile.parent_path() / "missing.conf", m_runFile.parent_path(),
                                                m_runFile};
    testing::internal::CaptureStderr();
    for (const auto& file : unreadable) {
        Name(file);
        EXPECT_EQ(Addresses(), FromPreferences()) << file;
        EXPECT_EQ(Addresses(), FromPreferences()) << file;
    }
    const std::string reported = testing::internal::GetCapturedStderr();
    // Six rounds of three lookups over three different paths leave a single line, so the report is
    // made once overall and not once per file. It names the first path that failed.
    EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
    EXPECT_NE(reported.find("run configuration " + unreadable[0].string() + " cannot be read"), std::string::npos)
        << reported;
}

TEST_F(VesmarRunConfiguration, NoOtherEnvironmentVariableIsRead)
{
    ZpTest::WriteFileBytes(m_runFile, "[Preferences]\nVantrixVesmarAuthBaseUrl=https://127.0.0.1:9444\n");
    ZpTest::EnvironmentReads reads;
    // The lookups run once without the variable and once with it, so that reads on either path are
    // recorded; the returned addresses do not matter here.
    Addresses();
    Name(m_runFile);
    Addresses();
    readLibraryPreference("VantrixVesmarSignInTimeoutSeconds");
    const auto names = reads.Names();
    // Proves that the recorder saw something; with an empty set the loop below would pass without
    // checking anything.
    EXPECT_TRUE(names.count(kRunConfigurationVariable)) << testing::PrintToString(names);
    for (const auto& name : names)
        EXPECT_TRUE(name == kRunConfigurationVariable || ZpTest::IsPreferenceLocationVariable(name))
            << name << " was read";
}

} // namespace
