// Where the vendor's services are: built-in defaults, configured values read at every use.

#include "app/ServiceSettings.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
    ShellTest::ClearAppPreferences();
    EXPECT_EQ(AccountPageUrl().Str(), "https://account.zarnworks.com/customer/account/login/");
    EXPECT_EQ(SupportRequestUrl().Str(), "https://support.zarnworks.com/api/requests");
    EXPECT_EQ(CertificateAuthorityFile().Str(), "");
    const auto probes = Texts(ConnectionCheckUrls());
    EXPECT_EQ(probes.size(), 13u);
    for (const auto& url : probes)
        EXPECT_TRUE(IsHttpsAddress(url)) << url;

    WriteAppPreference("AccountSiteBaseUrl", "https://127.0.0.1:8443/");
    WriteAppPreference("CertificateAuthorityFile", "/tmp/rig/ca.pem");
    WriteAppPreference("ConnectionCheckUrls", "https://127.0.0.1:1/  http://plain.example.test/\n https://[::1]:2/");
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
