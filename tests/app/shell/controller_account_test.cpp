// The controller with the real account library against the OpenID Connect rig: a browser
// sign-in through headless Chromium, the user's details and the sign-out, with detailed logs
// on. The log then tells the whole story and holds none of the run's secrets.

#include "app/LogFile.h"
#include "app/Pellucor.h"
#include "gui/core/timer/CStaticTimer.h"
#include "lib/vesmar/internal/SessionStore.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/OidcRig.h"
#include "tests/vesmar/util_prefs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

using ZpTest::OidcRig;
using Response = vantrix::vesmar::Response;

namespace {

// One tick of the global timer, as its GLib timeout gives it; the controller is its only client.
void TickGlobalTimer() { VCtrl::CStaticTimer::GetInstance()->Tick(); }

// Every string in a JSON value long enough to be a token.
void CollectTokens(const nlohmann::json& value, std::set<std::string>& out)
{
    if (value.is_string() && value.get<std::string>().size() >= 16)
        out.insert(value.get<std::string>());
    else if (value.is_structured())
        for (const auto& item : value)
            CollectTokens(item, out);
}

// The values of the named query parameters of an address.
void CollectParameters(const std::string& url, std::initializer_list<const char*> names, std::set<std::string>& out)
{
    const auto query = url.find('?');
    if (query == std::string::npos)
        return;
    std::string rest = url.substr(query + 1);
    for (size_t start = 0; start < rest.size();) {
        size_t end = rest.find('&', start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string pair = rest.substr(start, end - start);
        const auto equals = pair.find('=');
        for (const char* name : names)
            if (equals != std::string::npos && pair.substr(0, equals) == name && equals + 1 < pair.size())
                out.insert(pair.substr(equals + 1));
        start = end + 1;
    }
}

bool IsBase64Url(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// The first JWT-shaped text ("eyJ", more base64url, a dot and more base64url), or "".
std::string FindJwtShapedText(const std::string& text)
{
    for (size_t at = text.find("eyJ"); at != std::string::npos; at = text.find("eyJ", at + 1)) {
        size_t end = at;
        while (end < text.size() && IsBase64Url(text[end]))
            ++end;
        if (end + 1 < text.size() && text[end] == '.' && IsBase64Url(text[end + 1]))
            return text.substr(at, std::min<size_t>(80, text.size() - at));
    }
    return "";
}

class ControllerWithAccount : public testing::Test {
protected:
    static OidcRig& rig() { return OidcRig::Get(); }

    void SetUp() override
    {
        namespace vi = vantrix::vesmar::internal;
        rig().Reset();
        VesmarTest::WriteLibraryPreferences({{vi::kAuthBaseUrlKey, rig().AuthBaseUrl()},
                                             {vi::kRegistrationsBaseUrlKey, rig().ApiBaseUrl()},
                                             {vi::kCaFileKey, rig().CaFile().string()}});
        std::filesystem::remove_all(vi::storageFolder());
        ShellTest::ClearAppPreferences();
        std::filesystem::remove_all(LogsFolderPath().Str());
        WriteAppPreference(kDetailedErrorLogsKey, "True");
        Pellucor::CreateInstance();
        m_controller = Pellucor::GetInstance();
    }
    void TearDown() override { Pellucor::DestroyInstance(); }

    // Steps the controller's timer, as the global timer does, until done() holds.
    bool TickUntil(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            TickGlobalTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Alice signs in through the browser, as a user does.
    void SignInThroughTheBrowser()
    {
        rig().SetBrowser({ZpTest::OidcBrowserMode::Chromium, "alice", "", false});
        std::optional<Response> signIn;
        m_controller->LoginFromBrowser([&](const Response& response) { signIn = response; });
        ASSERT_TRUE(TickUntil([&] { return signIn.has_value(); }, std::chrono::seconds(120)));
        ASSERT_EQ(signIn->statusCode, 200)
            << signIn->error << " / " << testing::PrintToString(rig().Log("browser-outcome"));
        ASSERT_TRUE(m_controller->IsSignedIn());
    }

    Pellucor* m_controller = nullptr;
};

} // namespace

TEST_F(ControllerWithAccount, SignInDetailsAndSignOutLeaveAFullLogWithoutSecrets)
{
    ASSERT_NO_FATAL_FAILURE(SignInThroughTheBrowser());
    EXPECT_EQ(m_controller->GetUserDetails().email, "alice@example.test");
    EXPECT_EQ(m_controller->GetUserDetails().given_name, "Alice");
    EXPECT_TRUE(m_controller->IsTimerPaused()) << "nothing is pending any more";

    // The run's tokens, as the library stored them for this application.
    std::set<std::string> secrets;
    const std::string tokenRecord =
        vantrix::vesmar::internal::readSessionRecord(kApplicationIdentifier, vantrix::vesmar::internal::kTokenRecord);
    ASSERT_FALSE(tokenRecord.empty()) << "the sign-in stored no tokens under " << kApplicationIdentifier;
    CollectTokens(nlohmann::json::parse(tokenRecord), secrets);
    ASSERT_GE(secrets.size(), 3u) << tokenRecord;

    bool refreshed = false;
    m_controller->RefreshUserDetails([&] { refreshed = true; });
    ASSERT_TRUE(TickUntil([&] { return refreshed; }));
    EXPECT_EQ(m_controller->GetUserDetails().email, "alice@example.test");

    std::optional<Response> signOut;
    m_controller->Logout([&](const Response& response) { signOut = response; });
    ASSERT_TRUE(TickUntil([&] { return signOut.has_value(); }));
    EXPECT_EQ(signOut->error, "");
    EXPECT_FALSE(m_controller->IsSignedIn());

    // The authorisation request's state, nonce and challenge; the redirect's code and state.
    for (const auto& url : rig().Log("browser"))
        CollectParameters(url, {"state", "nonce", "code_challenge"}, secrets);
    for (const auto& outcome : rig().Log("browser-outcome"))
        CollectParameters(outcome, {"code", "state"}, secrets);
    ASSERT_GE(secrets.size(), 6u);

    m_controller->GetLogFile()->FlushQueue();
    const std::string log = ZpTest::ReadFileBytes(LogFilePath().Str());
    for (const char* line : {"About to login from browser", "LoginFromBrowser response (status code, error, success)",
                             "About to get user details", "User details response (status code, error, success)",
                             "About to logout", "Logout response (status code, error, success)"})
        EXPECT_NE(log.find(std::string("\n") + line + "\n"), std::string::npos) << line << " missing from\n" << log;
    for (const auto& secret : secrets)
        EXPECT_EQ(log.find(secret), std::string::npos) << "a secret of the run is in the log: " << secret;
    EXPECT_EQ(FindJwtShapedText(log), "");
}

// The access token has expired and the server's keys have rotated, and its key set does not
// answer: the renewal's answer cannot be checked. A scan's products request fails as a server not
// reached, and the user is still shown signed in (the session is kept; signing in again through
// the browser would be for nothing).
TEST_F(ControllerWithAccount, AKeySetThatFailsAfterARotationLeavesTheUserSignedIn)
{
    using namespace std::chrono_literals;
    rig().SetAccessTokenLifetime(5s);
    ASSERT_NO_FATAL_FAILURE(SignInThroughTheBrowser());
    rig().SetAccessTokenLifetime(1h);
    const auto record = nlohmann::json::parse(
        vantrix::vesmar::internal::readSessionRecord(kApplicationIdentifier, vantrix::vesmar::internal::kTokenRecord));
    const std::chrono::system_clock::time_point end{std::chrono::seconds(
        record["access_token_creation_date"].get<long long>() + record["expires_in"].get<long long>())};
    std::this_thread::sleep_until(end + 1s);
    rig().RotateKeys();
    rig().SetFault("/.well-known/jwks.json", 503);

    std::optional<Response> products;
    m_controller->GetRegisteredSoftware([&](const Response& response, const auto&) { products = response; });
    ASSERT_TRUE(TickUntil([&] { return products.has_value(); }));
    EXPECT_TRUE(products->serverNotReached) << products->error;
    EXPECT_TRUE(m_controller->IsSignedIn());
    rig().SetFault("/.well-known/jwks.json", 0);
}
