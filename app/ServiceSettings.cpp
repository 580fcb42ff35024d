/*
 * Turns setting keys into the addresses the application uses. The settings are read through
 * ReadServiceSetting, which asks the run configuration first and the preferences second; nothing
 * is kept here, so a change takes effect at the next call. Base addresses lose their trailing
 * slashes so that a path starting with "/" can be appended. The content server and connection
 * check addresses must also pass IsHttpsAddress, while the account site and support addresses are
 * returned without that test.
 */
#include "app/ServiceSettings.h"

#include "app/ApplicationPreferences.h"
#include "app/LogFile.h"
#include "app/RunConfiguration.h"
#include "foundation/text/StringTokenizer.h"

using VFoundation::SString;

namespace {

constexpr const char* kContentServerBaseKey = "ContentServerBaseUrl";
constexpr const char* kContentServerStagingBaseKey = "ContentServerStagingBaseUrl";
constexpr const char* kAccountSiteBaseKey = "AccountSiteBaseUrl";
constexpr const char* kConnectionCheckUrlsKey = "ConnectionCheckUrls";
constexpr const char* kSupportRequestUrlKey = "SupportRequestUrl";
constexpr const char* kCertificateAuthorityFileKey = "CertificateAuthorityFile";

constexpr const char* kDefaultContentServerBase = "https://content.zarnworks.com";
constexpr const char* kDefaultContentServerStagingBase = "https://content-staging.zarnworks.com";
constexpr const char* kDefaultAccountSiteBase = "https://account.zarnworks.com";
constexpr const char* kDefaultSupportRequestUrl = "https://support.zarnworks.com/api/requests";
constexpr const char* kAccountPagePath = "/customer/account/login/";

// Home pages of well-known public sites, each run by a different organisation.
constexpr const char* kDefaultConnectionCheckUrls = "https://www.google.com/ "
                                                    "https://www.wikipedia.org/ "
                                                    "https://www.debian.org/ "
                                                    "https://www.mozilla.org/ "
                                                    "https://www.apple.com/ "
                                                    "https://www.microsoft.com/ "
                                                    "https://www.cloudflare.com/ "
                                                    "https://www.amazon.com/ "
                                                    "https://www.bbc.co.uk/ "
                                                    "https://www.kernel.org/ "
                                                    "https://www.gnu.org/ "
                                                    "https://www.w3.org/ "
                                                    "https://www.python.org/";

SString WithoutTrailingSlashes(SString text)
{
    while (text.EndsWith("/"))
        text.Truncate(text.Length() - 1);
    return text;
}

} // namespace

SString ReadServiceSetting(const char* key, const char* defaultValue)
{
    // `make run` points the application at the local service rig through a run configuration,
    // which therefore wins over the user's own preferences.
    SString value;
    // A key that is present with an empty value counts as found, so an empty entry hides the
    // preference instead of falling through to it.
    if (ReadRunConfiguration(key, value))
        return value;
    return ReadAppPreference(key, defaultValue);
}

SString ContentServerBaseSetting(bool staging)
{
    return WithoutTrailingSlashes(
        staging ? ReadServiceSetting(kContentServerStagingBaseKey, kDefaultContentServerStagingBase)
                : ReadServiceSetting(kContentServerBaseKey, kDefaultContentServerBase));
}

SString DefaultContentServerBase(bool staging)
{
    return staging ? kDefaultContentServerStagingBase : kDefaultContentServerBase;
}

SString ContentServerUrl()
{
    // The switch is read once per call, so the address, the fallback and the log line all speak of
    // the same server.
    const bool staging = IsAppSwitchOn(kUseStagingApiKey);
    const SString configured = ContentServerBaseSetting(staging);
    if (IsHttpsAddress(configured))
        return configured;
    const SString fallback = DefaultContentServerBase(staging);
    LogFile::WriteApplicationLineOnce(
        VFoundation::FormatString("The %s content server address \"%s\" is not an https address; %s is used",
                                  staging ? "staging" : "production", configured.c_str(), fallback.c_str()));
    return fallback;
}

SString AccountSiteBaseUrl()
{
    return WithoutTrailingSlashes(ReadServiceSetting(kAccountSiteBaseKey, kDefaultAccountSiteBase));
}

SString AccountPageUrl() { return AccountSiteBaseUrl() + kAccountPagePath; }

std::vector<SString> ConnectionCheckUrls()
{
    const SString list = ReadServiceSetting(kConnectionCheckUrlsKey, kDefaultConnectionCheckUrls);
    std::vector<SString> urls;
    VFoundation::StringTokenizer tokens(list, " \t\r\n");
    SString url;
    // Entries that are not https are dropped without a log line, so the result can be empty
    // although the setting has text. ConnectionDialog shows its failure state for an empty list.
    while (tokens.NextToken(url))
        if (IsHttpsAddress(url)) // the application's own transfers speak https only
            urls.push_back(url);
    return urls;
}

SString SupportRequestUrl() { return ReadServiceSetting(kSupportRequestUrlKey, kDefaultSupportRequestUrl); }

SString CertificateAuthorityFile() { return ReadServiceSetting(kCertificateAuthorityFileKey, ""); }

bool IsHttpsAddress(const SString& address)
{
    constexpr const char* scheme = "https://";
    return address.StartsWith(scheme, SString::kIgnoreCase) && address.Length() > 8 && address.CharAt(8) != '/';
}

bool IsBrowserAddress(const SString& address)
{
    // Index just past the scheme: 8 for https, 7 for http. Text with another scheme, or none, is
    // refused before the host is looked at.
    size_t hostStart = 0;
    if (address.StartsWith("https://", SString::kIgnoreCase))
        hostStart = 8;
    else if (address.StartsWith("http://", SString::kIgnoreCase))
        hostStart = 7;
    else
        return false;
    const std::string& text = address.Str();
    if (text.size() <= hostStart || text[hostStart] == '/' || text[hostStart] == '?' || text[hostStart] == '#')
        return false;
    // Without the cast, where char is signed, bytes from 0x80 up, as in UTF-8 text, would be
    // negative and count as below a space. With it they pass, while space, tab, line breaks and
    // 0x7f are refused.
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return false;
    return true;
}
