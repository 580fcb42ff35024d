// Where the vendor's services are: built-in defaults, configured values read at every use, and
// the run configuration that wins over them.

#include "app/RunConfiguration.h"
#include "app/ServiceSettings.h"
#include "lib/vesmar/internal/Utils.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/env/EnvironmentReads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Checks how the service addresses are resolved through three layers: built-in defaults, stored
// preferences that replace them, and a key file named by an environment variable whose keys win
// one by one. Texts turns the library's strings into std::string, so that whole lists can be
// compared and printed by a single EXPECT_EQ. The fixture stores known preferences, and its tests
// compare what Settings() reads with FromPreferences() or with an expected mix of both layers.
// Preferences and environment are shared by the whole process, so the fixture clears the former
// around each test and ScopedVariable limits the latter to a scope.
std::vector<std::string> Texts(const std::vector<VFoundation::SString>& values)
{
    std::vector<std::string> texts;
    for (const auto& value : values)
        texts.push_back(value.Str());
    return texts;
}

} // namespace

TEST(ServiceSettings, DefaultsAndConfiguredValuesAtEveryUse)
{
    // The defaults show only while nothing is stored, so values from an earlier test have to go
    // first.
    ShellTest::ClearAppPreferences();
    EXPECT_EQ(AccountPageUrl().Str(), "https://account.zarnworks.com/customer/account/login/");
    EXPECT_EQ(SupportRequestUrl().Str(), "https://support.zarnworks.com/api/requests");
    EXPECT_EQ(CertificateAuthorityFile().Str(), "");
    const auto probes = Texts(ConnectionCheckUrls());
    // Pins the length of the built-in list: adding or removing an address there means changing
    // this number.
    EXPECT_EQ(probes.size(), 13u);
    for (const auto& url : probes)
        EXPECT_TRUE(IsHttpsAddress(url)) << url;

    WriteAppPreference("AccountSiteBaseUrl", "https://127.0.0.1:8443/");
    WriteAppPreference("CertificateAuthorityFile", "/tmp/rig/ca.pem");
    // Blanks and line breaks in any run separate the entries. The text splits into three, the
    // plain http one is dropped, and the other two keep their order.
    WriteAppPreference("ConnectionCheckUrls", "https://127.0.0.1:1/  http://plain.example.test/\n https://[::1]:2/");
    // The stored base ends in a slash, yet the result has a single one where the path is joined
    // on.
    EXPECT_EQ(AccountPageUrl().Str(), "https://127.0.0.1:8443/customer/account/login/");
    EXPECT_EQ(CertificateAuthorityFile().Str(), "/tmp/rig/ca.pem");
    EXPECT_EQ(Texts(ConnectionCheckUrls()), (std::vector<std::string>{"https://127.0.0.1:1/", "https://[::1]:2/"}));
}

TEST(ServiceSettings, OnlyHttpsAddressesWithAHostCount)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://content.zarnworks.com", true},
        {"HTTPS://Content.Example", true},
        {"https://127.0.0.1:9", true},
        {"http://content.zarnworks.com", false},
        {"https://", false},
        {"https:///path", false},
        {"ftp://host", false},
        {" https://host", false},
        {"", false},
    };
    for (const auto& [address, https] : cases)
        EXPECT_EQ(IsHttpsAddress(address), https) << address;
}

// ---- the run configuration that `make run` hands the application

namespace {

// Sets an environment variable for the length of a scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name) { setenv(name, value.c_str(), 1); }
    // Unsets the variable instead of restoring an earlier value, so two objects for one name must
    // not overlap: the end of the first would take the other's value away.
    ~ScopedVariable() { unsetenv(m_name); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object, as a constant does.
    const char* m_name;
};

// The account library reads the same variable: the two names must never drift apart.
static_assert(std::string_view(kRunConfigurationVariable) == vantrix::vesmar::internal::kRunConfigurationVariable);

// The stored values all carry "prefs" in their host or path, so a failed comparison shows at once
// which layer a value came from.
class RunConfigurationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ShellTest::ClearAppPreferences();
        WriteAppPreference("ContentServerBaseUrl", "https://content.prefs.test");
        WriteAppPreference("AccountSiteBaseUrl", "https://account.prefs.test");
        WriteAppPreference("CertificateAuthorityFile", "/prefs/ca.pem");
        WriteAppPreference("ConnectionCheckUrls", "https://probe.prefs.test/");
    }
    void TearDown() override { ShellTest::ClearAppPreferences(); }

    // What the application reads for the settings this fixture stores.
    static std::vector<std::string> Settings()
    {
        auto settings = Texts(ConnectionCheckUrls());
        // The three single settings go in front of the probe addresses, the order
        // FromPreferences() uses. A wrong number of probes changes the length and fails the
        // comparison too.
        settings.insert(settings.begin(), {ContentServerBaseSetting(false).Str(), AccountSiteBaseUrl().Str(),
                                           CertificateAuthorityFile().Str()});
        return settings;
    }
    static const std::vector<std::string>& FromPreferences()
    {
        static const std::vector<std::string> values{"https://content.prefs.test", "https://account.prefs.test",
                                                     "/prefs/ca.pem", "https://probe.prefs.test/"};
        return values;
    }
};

} // namespace

TEST_F(RunConfigurationTest, ItsKeysWinOverThePreferencesAndTheRestStands)
{
    const auto runFile = ZpTest::MakeScratchDir("run") / "run.conf";
    ZpTest::WriteFileBytes(runFile, "[Preferences]\n"
                                    "ContentServerBaseUrl=https://127.0.0.1:9443/\n"
                                    "CertificateAuthorityFile=/build/run/ca/ca.pem\n"
                                    "ConnectionCheckUrls=https://127.0.0.1:9443/\n"
                                    "VantrixVesmarAuthBaseUrl=https://127.0.0.1:9444\n");
    {
        ScopedVariable run(kRunConfigurationVariable, runFile.string());
        // The content server loses its trailing slash, while the same address in the probe list
        // keeps it.
        EXPECT_EQ(Settings(), (std::vector<std::string>{"https://127.0.0.1:9443", "https://account.prefs.test",
                                                        "/build/run/ca/ca.pem", "https://127.0.0.1:9443/"}))
            << "the account site is not in the run configuration: the preference stands";
        // The variable still names the same path, so a value kept from the first read would give
        // port 9443 here.
        ZpTest::WriteFileBytes(runFile, "[Preferences]\nContentServerBaseUrl=https://127.0.0.1:9555\n");
        EXPECT_EQ(ContentServerBaseSetting(false).Str(), "https://127.0.0.1:9555") << "read at every use";
    }
    EXPECT_EQ(Settings(), FromPreferences()) << "without the variable only the preferences count";
    // A variable that is set but empty counts as not set.
    ScopedVariable empty(kRunConfigurationVariable, "");
    EXPECT_EQ(Settings(), FromPreferences());
}

TEST_F(RunConfigurationTest, AnUnreadableFileLeavesThePreferencesAndIsReportedOnce)
{
    const auto dir = ZpTest::MakeScratchDir("unreadable");
    ZpTest::WriteFileBytes(dir / "broken.conf", "not a key file \x01\n[[[");
    // Three ways to fail: no such file, a directory, and a file whose text does not parse.
    const std::filesystem::path cases[] = {dir / "missing.conf", dir, dir / "broken.conf"};
    for (const auto& path : cases) {
        ScopedVariable run(kRunConfigurationVariable, path.string());
        testing::internal::CaptureStderr(); // no application log is attached: its lines go there
        // Three rounds of four settings make twelve reads. Each falls back to the preferences, yet
        // together they may write only one line, and the next path must get a line of its own.
        for (int read = 0; read < 3; ++read)
            EXPECT_EQ(Settings(), FromPreferences()) << path;
        const std::string reported = testing::internal::GetCapturedStderr();
        const auto lines = std::count(reported.begin(), reported.end(), '\n');
        EXPECT_EQ(lines, 1) << path << ":\n" << reported;
        EXPECT_NE(reported.find("run configuration " + path.string() + " cannot be read"), std::string::npos)
            << reported;
    }
}

TEST_F(RunConfigurationTest, NoOtherEnvironmentVariableIsRead)
{
    const auto runFile = ZpTest::MakeScratchDir("run") / "run.conf";
    ZpTest::WriteFileBytes(runFile, "[Preferences]\nContentServerBaseUrl=https://127.0.0.1:9443\n");
    ZpTest::EnvironmentReads reads;
    // One pass runs without the variable and one with it, so both ways of resolving a setting are
    // watched.
    Settings();
    ScopedVariable run(kRunConfigurationVariable, runFile.string());
    Settings();
    const auto names = reads.Names();
    // Shows that the recorder sees reads at all; with an empty set of names the loop below would
    // pass without checking anything.
    EXPECT_TRUE(names.count(kRunConfigurationVariable)) << testing::PrintToString(names);
    for (const auto& name : names)
        EXPECT_TRUE(name == kRunConfigurationVariable || ZpTest::IsPreferenceLocationVariable(name))
            << name << " was read";
}
