// Browser sign-in end to end: headless Chromium on the provider's own pages, and the ways a
// sign-in can go wrong, each of which must end in a reported outcome.

#include "lib/vesmar/internal/JwtValidation.h"
#include "lib/vesmar/internal/LoopbackListener.h"
#include "lib/vesmar/internal/OAuth.h"
#include "lib/vesmar/internal/UserDetailsStore.h"
#include "lib/vesmar/internal/WebApi.h"
#include "tests/vesmar/listener_client.h"
#include "tests/vesmar/signin_fixture.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <regex>

using namespace vantrix::vesmar;
using namespace vantrix::vesmar::internal;

namespace {

std::string queryValue(const std::string& url, const std::string& name)
{
    const auto parameters = redirectParameters(url);
    const auto found = parameters.find(name);
    return found == parameters.end() ? std::string() : found->second;
}

int redirectPort(const std::string& authorisationUrl)
{
    std::smatch match;
    const std::string redirect = queryValue(authorisationUrl, "redirect_uri");
    return std::regex_search(redirect, match, std::regex("^http://localhost:(\\d+)/authorise$")) ? std::stoi(match[1])
                                                                                                 : -1;
}

std::string targetOf(const std::string& redirectUrl) { return redirectUrl.substr(redirectUrl.find("/authorise")); }

class SignIn : public ZpTest::RigClientTest {
protected:
    // Starts a sign-in whose browser only records the address, and returns that address.
    std::string startRecordedSignIn(std::optional<ZpTest::SignInOutcome>& outcome)
    {
        rig().SetBrowser({ZpTest::OidcBrowserMode::Record, "alice", "", false});
        startSignIn(outcome);
        EXPECT_TRUE(ZpTest::PumpUntil(*client, [&] { return rig().CountLog("browser", "/oauth2/auth?") > 0; }));
        const auto opened = rig().OpenedUrls();
        return opened.empty() ? std::string() : opened.back();
    }
};

} // namespace

TEST(SignInParts, ChallengeAndRedirectParsing)
{
    // RFC 7636, appendix B.
    EXPECT_EQ(codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

    const struct {
        const char* request;
        int port;
        std::optional<std::string> target;
    } targets[] = {
        {"GET /authorise?code=1 HTTP/1.1\r\nHost: localhost:41401\r\n\r\n", 41401, "/authorise?code=1"},
        {"Host: localhost:41401\r\nGET /authorise?a=b HTTP/1.1\r\n", 41401, "/authorise?a=b"},
        {"GET /authorise?code=1 HTTP/1.1\r\nHost: 127.0.0.1:41401\r\n", 41401, std::nullopt},
        {"GET /authorise?code=1 HTTP/1.1\r\nHost: localhost:41402\r\n", 41401, std::nullopt},
        {"GET /authorise?code=1 HTTP/1.1\r\nHost: localhost:x41401\r\n", 41401, std::nullopt},
        {"GET /authorise?code=1 HTTP/1.1\r\nHost: localhost\r\n", 41401, std::nullopt},
        {"GET /authorise?code=1 HTTP/1.1\r\n", 41401, std::nullopt},
        {"GET /authorise?code=1\r\nHost: localhost:41401\r\n", 41401, std::nullopt},
        // The header's name is matched whole, in any case; exactly one Host header is allowed.
        {"GET /authorise?code=1 HTTP/1.1\r\nhost:localhost:41401\r\n", 41401, "/authorise?code=1"},
        {"GET /authorise?code=1 HTTP/1.1\r\nX-Forwarded-Host: localhost:41401\r\n", 41401, std::nullopt},
        {"GET /authorise?code=1 HTTP/1.1\r\nReferer: http://a/?Host: localhost:41401\r\n", 41401, std::nullopt},
        {"GET /authorise?code=1 HTTP/1.1\r\nHost: localhost:41401\r\nHost: evil:1\r\n", 41401, std::nullopt},
        {"GET /authorise?code=1 HTTP/1.1\r\nHost: evil:1\r\nHost: localhost:41401\r\n", 41401, std::nullopt},
        {"GET /authorise?code=1 HTTP/1.1\r\nHost: localhost:41401\r\nHOST: localhost:41401\r\n", 41401, std::nullopt},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.request);
        EXPECT_EQ(redirectTarget(t.request, t.port), t.target);
    }

    const auto parameters =
        redirectParameters("/authorise?code=a%2Fb&state=S1&state=S2&error_description=User+said+%22no%22&x&scope=s\"");
    EXPECT_EQ(parameters.at("code"), "a/b");
    EXPECT_EQ(parameters.at("state"), "S2");
    EXPECT_EQ(parameters.at("error_description"), "User said \"no\"");
    EXPECT_EQ(parameters.at("scope"), "s");
    EXPECT_FALSE(parameters.contains("x"));
    EXPECT_TRUE(redirectParameters("/authorise").empty());
}

TEST_F(SignIn, ChromiumSignsInOnTheProvidersPages)
{
    rig().SetBrowser({ZpTest::OidcBrowserMode::Chromium, "alice", "", false});
    std::optional<ZpTest::SignInOutcome> outcome;
    startSignIn(outcome);
    const auto result = awaitSignIn(outcome, std::chrono::seconds(90));
    ASSERT_EQ(result.response.statusCode, 200)
        << result.response.error << " / " << ::testing::PrintToString(rig().Log("browser-outcome"));
    EXPECT_EQ(result.details.email, "alice@example.test");
    EXPECT_EQ(result.details.given_name, "Alice");
    EXPECT_EQ(result.details.sub, rig().Account("alice").sub);
    EXPECT_TRUE(std::filesystem::exists(result.details.cached_picture_path));

    // What the browser was sent to: the parameters in order, fresh random values of full length.
    const std::string url = rig().OpenedUrls().at(0);
    EXPECT_EQ(url.rfind(rig().AuthBaseUrl() + "/oauth2/auth?response_type=code&client_id=" + rig().ClientId() +
                            "&scope=openid%20offline%20products%3Awrite&state=",
                        0),
              0u)
        << url;
    EXPECT_TRUE(
        std::regex_search(url, std::regex("&state=[0-9A-Za-z]{22}&nonce=[0-9A-Za-z]{22}&redirect_uri=http%3A%2F%2F"
                                          "localhost%3A[0-9]+%2Fauthorise&code_challenge=[-_0-9A-Za-z]{43}"
                                          "&code_challenge_method=S256$")))
        << url;
}

TEST_F(SignIn, AForgedRedirectLeavesTheSignInWaiting)
{
    std::optional<ZpTest::SignInOutcome> outcome;
    const std::string url = startRecordedSignIn(outcome);
    const int port = redirectPort(url);
    ASSERT_GT(port, 0) << url;
    const auto real = rig().DriveLogin(url);
    ASSERT_FALSE(real.code.empty());

    const std::string host = "\r\nHost: localhost:" + std::to_string(port) + "\r\n\r\n";
    // A wrong state (even one differing only in case), and the real answer under a wrong Host.
    std::string wrongCase = real.state;
    const auto letter =
        std::find_if(wrongCase.begin(), wrongCase.end(), [](unsigned char c) { return std::isalpha(c); });
    ASSERT_NE(letter, wrongCase.end());
    *letter = static_cast<char>(std::isupper(static_cast<unsigned char>(*letter)) ? std::tolower(*letter)
                                                                                  : std::toupper(*letter));
    for (const std::string& forged :
         {"GET /authorise?code=" + real.code + "&state=forged HTTP/1.1" + host,
          "GET /authorise?code=" + real.code + "&state=" + wrongCase + " HTTP/1.1" + host,
          "GET /authorise?error=access_denied&state=forged HTTP/1.1" + host,
          "GET " + targetOf(real.url) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n",
          "GET " + targetOf(real.url) + " HTTP/1.1\r\nX-Forwarded-Host: localhost:" + std::to_string(port) +
              "\r\n\r\n"}) {
        // The browser is not told that the sign-in finished.
        EXPECT_EQ(ZpTest::ExchangeWithListener(port, forged), LoopbackListener::notAcceptedPage()) << forged;
    }
    ZpTest::PumpUntil(
        *client, [] { return false; }, std::chrono::milliseconds(500));
    EXPECT_FALSE(outcome.has_value()) << outcome->response.error;

    // The sign-in is still waiting: the real redirect completes it.
    EXPECT_EQ(ZpTest::ExchangeWithListener(port, "GET " + targetOf(real.url) + " HTTP/1.1" + host),
              LoopbackListener::okPage());
    const auto result = awaitSignIn(outcome);
    EXPECT_EQ(result.response.statusCode, 200) << result.response.error;
    EXPECT_EQ(result.details.email, "alice@example.test");
}

TEST_F(SignIn, DestroyingTheClientAbandonsAWaitingSignIn)
{
    bool called = false;
    auto callbackAlive = std::make_shared<int>(0);
    rig().SetBrowser({ZpTest::OidcBrowserMode::Record, "alice", "", false});
    client->loginFromBrowser([&called, callbackAlive](const Response&, const UserDetails&) { called = true; });
    ASSERT_TRUE(ZpTest::PumpUntil(*client, [] { return rig().CountLog("browser", "/oauth2/auth?") > 0; }));
    const std::string url = rig().OpenedUrls().back();
    const int port = redirectPort(url);
    ASSERT_GT(port, 0) << url;
    const auto real = rig().DriveLogin(url);
    ASSERT_FALSE(real.code.empty());

    // The browser's redirect has arrived and waits for the pump when the client goes away.
    ZpTest::ExchangeWithListener(port, "GET " + targetOf(real.url) +
                                           " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n\r\n");
    ASSERT_TRUE(ZpTest::AwaitPending(*client, 1));
    client.reset();
    EXPECT_FALSE(called);
    EXPECT_EQ(callbackAlive.use_count(), 1) << "the sign-in's callback outlived the client";
}

TEST_F(SignIn, AnErrorRedirectIsReportedDecoded)
{
    std::optional<ZpTest::SignInOutcome> outcome;
    const std::string url = startRecordedSignIn(outcome);
    ZpTest::OidcLoginOptions deny;
    deny.denyConsent = true;
    deny.deliver = true;
    const auto redirect = rig().DriveLogin(url, deny);
    ASSERT_EQ(redirect.error, "access_denied");
    const auto result = awaitSignIn(outcome);
    EXPECT_EQ(result.response.error, redirect.errorDescription.empty() ? "access_denied" : redirect.errorDescription);
    EXPECT_EQ(result.response.error.find('%'), std::string::npos);
    EXPECT_EQ(result.response.statusCode, 0);
    EXPECT_EQ(result.details, UserDetails{});
}

TEST_F(SignIn, WithoutARedirectTheSignInTimesOut)
{
    configure("1.5");
    std::optional<ZpTest::SignInOutcome> outcome;
    startRecordedSignIn(outcome);
    const auto result = awaitSignIn(outcome);
    EXPECT_EQ(result.response.error, WebApiImpl::kSignInTimedOut);
    EXPECT_EQ(result.response.statusCode, 0);
}

TEST_F(SignIn, ASecondSignInEndsTheFirst)
{
    configure("2");
    rig().SetBrowser({ZpTest::OidcBrowserMode::Record, "alice", "", false});
    std::optional<ZpTest::SignInOutcome> first, second;
    startSignIn(first);
    startSignIn(second);
    const auto ended = awaitSignIn(first);
    EXPECT_EQ(ended.response.error, OAuth::kSuperseded);
    EXPECT_EQ(awaitSignIn(second).response.error, WebApiImpl::kSignInTimedOut);
    // The recording browser writes its line when it has started, which on a loaded machine can be after the
    // sign-in has already timed out; a late line would otherwise land in the next test's log.
    EXPECT_TRUE(ZpTest::PumpUntil(*client, [] { return rig().CountLog("browser", "/oauth2/auth?") >= 2; }));
    EXPECT_EQ(rig().CountLog("browser", "/oauth2/auth?"), 2);
}

TEST_F(SignIn, AFailedSignOutStopsTheSignInBeforeTheBrowser)
{
    rig().StopProvider();
    std::optional<ZpTest::SignInOutcome> outcome;
    startSignIn(outcome);
    const auto result = awaitSignIn(outcome);
    rig().StartProvider();
    EXPECT_EQ(result.response.statusCode, 0);
    EXPECT_FALSE(result.response.error.empty());
    EXPECT_EQ(rig().CountLog("browser", "/oauth2/auth?"), 0);
}

// Each step of a sign-in that can fail (storing is in keyring_wait_test.cpp), after a session of
// another account: the caller reads why; the earlier account was signed out; and nothing is left
// to name anybody: no token, no details, and a later details request asks nothing of the server.
TEST_F(SignIn, EveryFailingStepLeavesNobodySignedInAndSaysWhy)
{
    const struct Row {
        const char* step;
        std::function<void()> breakIt;
        const char* says; // part of the error
    } rows[] = {
        {"code exchange refused", [] { rig().SetFault("/oauth2/token", 400); }, "Login failed"},
        {"key set unreachable",
         [] {
             rig().RotateKeys(false);
             rig().SetFault("/.well-known/jwks.json", 503);
         },
         "Login failed"},
        {"ID token of another sign-in", [] { rig().SetIdTokenClaims(R"({"nonce":"forged"})"); }, "Login failed"},
        {"server gone after the code exchange",
         [] { rig().StopProviderAfter("POST /oauth2/token authorization_code"); },
         "Could not fetch the account's details"},
        {"user details refused", [] { rig().SetFault("/userinfo", 500); }, "Could not fetch the account's details"},
        {"user details incomplete", [] { rig().SetAccountClaims("alice", R"({"family_name":""})"); },
         "Error retrieving user details"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        rig().Reset();
        ASSERT_EQ(signIn("carol").response.statusCode, 200);
        row.breakIt();
        rig().SetBrowser({ZpTest::OidcBrowserMode::Http, "alice", "", false});
        std::optional<ZpTest::SignInOutcome> outcome;
        startSignIn(outcome);
        const auto result = awaitSignIn(outcome);
        rig().Reset();

        EXPECT_FALSE(result.response.isSuccess());
        EXPECT_NE(result.response.error.find(row.says), std::string::npos) << result.response.error;
        EXPECT_EQ(result.details.email, "");
        EXPECT_EQ(idTokenSubject(readSessionRecord(rig().ClientId(), kTokenRecord)), "") << "a session is stored";
        EXPECT_EQ(loadUserDetails(rig().ClientId()).email, "");

        const int asked = rig().CountLog("provider", "GET /userinfo");
        std::optional<ZpTest::SignInOutcome> later;
        client->getUserDetails([&later](const Response& r, const UserDetails& d) {
            later = ZpTest::SignInOutcome{r, d};
        });
        ASSERT_TRUE(ZpTest::PumpUntil(*client, [&] { return later.has_value(); }));
        EXPECT_EQ(later->response.error, kNotSignedIn);
        EXPECT_EQ(later->details.email, "");
        EXPECT_EQ(rig().CountLog("provider", "GET /userinfo"), asked) << "asked without a token";
    }
}

// Given up while it waits for the browser, a sign-in ends at once, and once; the redirect the
// browser brings for it afterwards is refused, so its code is never exchanged.
TEST_F(SignIn, ACancelledSignInEndsOnceAndRefusesItsRedirect)
{
    std::optional<ZpTest::SignInOutcome> outcome;
    const std::string url = startRecordedSignIn(outcome);
    const int port = redirectPort(url);
    ASSERT_GT(port, 0) << url;
    client->cancelLoginFromBrowser();
    const auto result = awaitSignIn(outcome);
    EXPECT_EQ(result.response.error, Pellucor::kSignInCancelled);
    EXPECT_EQ(result.response.statusCode, 0);

    const auto real = rig().DriveLogin(url);
    ASSERT_FALSE(real.code.empty());
    EXPECT_EQ(ZpTest::ExchangeWithListener(port, "GET " + targetOf(real.url) + " HTTP/1.1\r\nHost: localhost:" +
                                                     std::to_string(port) + "\r\n\r\n"),
              LoopbackListener::notAcceptedPage());
    // The worker answers the browser only once it has decided: nothing of the sign-in is queued.
    EXPECT_EQ(client->hasPendingResults(), 0);
    EXPECT_EQ(rig().CountLog("provider", "/oauth2/token"), 0);
}

// Given up while it still signs the earlier session out, a sign-in never opens the browser:
// the next sign-in's page is the only one opened.
TEST_F(SignIn, ASignInCancelledWhileItSignsOutOpensNoBrowser)
{
    rig().SetBrowser({ZpTest::OidcBrowserMode::Record, "alice", "", false});
    std::optional<ZpTest::SignInOutcome> first, second;
    startSignIn(first);
    client->cancelLoginFromBrowser(); // its sign-out has not even been sent
    EXPECT_EQ(awaitSignIn(first).response.error, Pellucor::kSignInCancelled);
    startSignIn(second);
    ASSERT_TRUE(ZpTest::PumpUntil(*client, [] { return rig().CountLog("browser", "/oauth2/auth?") >= 1; }));
    client->cancelLoginFromBrowser();
    EXPECT_EQ(awaitSignIn(second).response.error, Pellucor::kSignInCancelled);
    EXPECT_EQ(rig().CountLog("browser", "/oauth2/auth?"), 1);
}
