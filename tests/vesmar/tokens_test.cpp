// Tokens against the rig's OpenID Connect provider: the code exchange, acceptance checks made
// before anything is stored, refresh, key rotation, revoked grants, restore, request order.

#include "lib/vesmar/internal/Json.h"
#include "lib/vesmar/internal/JwtValidation.h"
#include "lib/vesmar/internal/OAuth.h"
#include "lib/vesmar/internal/SessionStore.h"
#include "lib/vesmar/internal/WebApi.h"
#include "lib/vesmar/internal/WebApiRequests.h"
#include "tests/support/OidcRig.h"
#include "tests/vesmar/client_fixture.h"
#include "tests/vesmar/store_drive.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace vantrix::vesmar;
using namespace vantrix::vesmar::internal;

namespace {

const auto* const kOwnMounts = testing::AddGlobalTestEnvironment(new ZpTest::OwnMountNamespace);

// Runs the facade's waiting callbacks until the predicate holds.
bool Pump(WebApi& api, const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        for (auto& entry : api.takeResults())
            entry.callback(entry.response);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Runs one request through the facade and waits for its Response.
Response Await(WebApi& api, const std::function<void(ResponseCallback)>& start)
{
    std::optional<Response> got;
    start([&](const Response& r) { got = r; });
    EXPECT_TRUE(Pump(api, [&] { return got.has_value(); }));
    return got.value_or(Response{});
}

class Tokens : public testing::Test {
protected:
    static ZpTest::OidcRig& rig() { return ZpTest::OidcRig::Get(); }

    void SetUp() override
    {
        rig().Reset();
        ZpTest::WriteLibraryPreferences({{kAuthBaseUrlKey, rig().AuthBaseUrl()},
                                         {kRegistrationsBaseUrlKey, rig().ApiBaseUrl()},
                                         {kCaFileKey, rig().CaFile().string()}});
        std::filesystem::remove(sessionFilePath());
        api = std::make_unique<WebApi>(rig().ClientId());
    }
    void TearDown() override { api.reset(); }

    // A row of its own: the client ended, the account server and the store as new, a new client.
    void startAfresh()
    {
        api.reset();
        rig().Reset();
        std::filesystem::remove(sessionFilePath());
        api = std::make_unique<WebApi>(clientId());
    }

    std::string clientId() const { return rig().ClientId(); }
    std::string storedToken() const { return readSessionRecord(clientId(), kTokenRecord); }

    // A real authorisation code for a PKCE pair and nonce, exchanged by the library.
    Response signIn(const std::string& sentNonce = "nonce-of-this-sign-in",
                    const std::string& expectedNonce = "nonce-of-this-sign-in")
    {
        const std::string verifier = "verifier-" + std::string(40, 'v');
        const std::string url = rig().AuthorisationUrl(buildRedirectUri(api->listenerPort()), "state-1", sentNonce,
                                                       codeChallenge(verifier));
        const auto redirect = rig().DriveLogin(url);
        EXPECT_FALSE(redirect.code.empty()) << redirect.url;
        return Await(*api, [&](ResponseCallback done) {
            api->exchangeCodeForTokens(clientId(), redirect.code, verifier, expectedNonce, std::move(done));
        });
    }

    Response userInfo()
    {
        return Await(*api, [&](ResponseCallback done) { api->getUserInfo(std::move(done)); });
    }

    // With no token held, the user information is answered at once and nothing goes out.
    void expectSignedOut(WebApi& client)
    {
        const int asked = rig().CountLog("provider", "GET /userinfo");
        const Response info = Await(client, [&](ResponseCallback done) { client.getUserInfo(std::move(done)); });
        EXPECT_EQ(info.error, kNotSignedIn);
        EXPECT_EQ(info.statusCode, 0);
        EXPECT_EQ(rig().CountLog("provider", "GET /userinfo"), asked) << "a request went out without a token";
    }

    // Alice signed in with an access token under the renewal's margin: the next request renews it,
    // and the renewal is not due again.
    void signInForOneRenewal()
    {
        rig().SetAccessTokenLifetime(std::chrono::seconds(120));
        ASSERT_TRUE(signIn().isSuccess());
        rig().SetAccessTokenLifetime(std::chrono::hours(1));
    }

    // Once, the rig keeps the answer its "provider" log describes with a line beginning with
    // `answer` on its way, its work done at the server (a refresh token spent), until let go.
    static void holdAnswer(const std::string& answer)
    {
        rig().Admin("POST", "/admin/provider/hold", dumpJson({{"answer", answer}}));
    }
    // Lets the held answers go that long from now; how many were held as it was asked.
    static long long letHeldAnswersGo(std::chrono::milliseconds after = {})
    {
        nlohmann::json body = nlohmann::json::object();
        if (after.count() > 0)
            body["afterMs"] = after.count();
        return intMember(parseJson(rig().Admin("POST", "/admin/provider/release", dumpJson(body))), "held");
    }

    // The next start is signed in with the session stored, and no spent refresh token was sent.
    void expectTheNextStartSignedIn(int renewals)
    {
        api.reset();
        api = std::make_unique<WebApi>(clientId());
        const Response restarted = userInfo();
        EXPECT_TRUE(restarted.isSuccess()) << restarted.error;
        EXPECT_EQ(rig().CountLog("provider", "refresh_token 400"), 0) << "a spent refresh token was sent";
        EXPECT_EQ(rig().CountLog("provider", "POST /oauth2/token refresh_token 200"), renewals);
    }

    std::unique_ptr<WebApi> api;
};

} // namespace

TEST_F(Tokens, CodeExchangeStoresAValidatedTokenAndServesUserInfo)
{
    const Response exchanged = signIn();
    ASSERT_TRUE(exchanged.isSuccess()) << exchanged.error;
    const auto record = parseJson(storedToken());
    EXPECT_FALSE(stringMember(record, "access_token").empty());
    EXPECT_FALSE(stringMember(record, "refresh_token").empty());
    EXPECT_NEAR(intMember(record, "access_token_creation_date"), std::time(nullptr), 30);
    EXPECT_NE(readSessionRecord(clientId(), kTokenKeysRecord).find(rig().CurrentKid()), std::string::npos);

    const Response info = userInfo();
    ASSERT_TRUE(info.isSuccess()) << info.error;
    EXPECT_EQ(stringMember(parseJson(info.content), "sub"), rig().Account("alice").sub);
    // The key set was fetched once; later tokens signed with a known key need no fetch.
    EXPECT_EQ(rig().CountLog("provider", "GET /.well-known/jwks.json"), 1);
}

TEST_F(Tokens, ATokenFailingAnyCheckIsNeverStored)
{
    struct Case {
        const char* name;
        const char* claims; // merged into the ID token by the provider
        const char* expectedNonce;
    } cases[] = {
        {"nonce of another sign-in", "{}", "another-nonce"},
        {"forged nonce", R"({"nonce":"forged"})", "nonce-of-this-sign-in"},
        {"foreign issuer", R"({"iss":"https://elsewhere.test/"})", "nonce-of-this-sign-in"},
        {"foreign audience", R"({"aud":["someone-else"]})", "nonce-of-this-sign-in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig().SetIdTokenClaims(c.claims);
        const Response exchanged = signIn("nonce-of-this-sign-in", c.expectedNonce);
        EXPECT_EQ(exchanged.error, "Login failed");
        EXPECT_EQ(exchanged.statusCode, 0);
        EXPECT_EQ(exchanged.contentType, "text/plain");
        EXPECT_TRUE(storedToken().empty() || storedToken() == "null") << storedToken();
        // Nothing held either: the next request does not go out.
        expectSignedOut(*api);
    }
}

TEST_F(Tokens, ARefusedCodeIsReportedAsLoginFailed)
{
    const Response exchanged = Await(*api, [&](ResponseCallback done) {
        api->exchangeCodeForTokens(clientId(), "no-such-code", "v", "n", std::move(done));
    });
    EXPECT_EQ(exchanged.error, "Login failed");
    EXPECT_EQ(exchanged.statusCode, 0);
    EXPECT_EQ(rig().CountLog("provider", "POST /oauth2/token authorization_code 400"), 1);
}

TEST_F(Tokens, ShortLivedAccessTokensAreRefreshedAndRotatedKeysFetched)
{
    rig().SetAccessTokenLifetime(std::chrono::seconds(120)); // under the five-minute margin
    ASSERT_TRUE(signIn().isSuccess());
    const std::string before = stringMember(parseJson(storedToken()), "access_token");

    const std::string newKid = rig().RotateKeys();
    const Response info = userInfo();
    ASSERT_TRUE(info.isSuccess()) << info.error;
    EXPECT_EQ(rig().CountLog("provider", "POST /oauth2/token refresh_token 200"), 1);
    const std::string after = stringMember(parseJson(storedToken()), "access_token");
    EXPECT_NE(after, before);
    // The refreshed ID token names the new key: the key set was fetched again and cached.
    EXPECT_EQ(rig().CountLog("provider", "GET /.well-known/jwks.json"), 2);
    EXPECT_NE(readSessionRecord(clientId(), kTokenKeysRecord).find(newKid), std::string::npos);
}

TEST_F(Tokens, ARefreshForAnotherUserIsNotTaken)
{
    rig().SetAccessTokenLifetime(std::chrono::seconds(120));
    ASSERT_TRUE(signIn().isSuccess());
    rig().SetIdTokenClaims(R"({"sub":"someone-else"})");
    expectSignedOut(*api);
    EXPECT_EQ(storedToken().find("someone-else"), std::string::npos);
    EXPECT_TRUE(storedToken().empty() || storedToken() == "null") << "the renewed token was spent";
}

TEST_F(Tokens, ARevokedGrantDropsTheToken)
{
    rig().SetAccessTokenLifetime(std::chrono::seconds(120));
    ASSERT_TRUE(signIn().isSuccess());
    EXPECT_GE(rig().RevokeGrants("alice"), 1);

    expectSignedOut(*api);
    EXPECT_EQ(rig().CountLog("provider", "POST /oauth2/token refresh_token 400"), 1);
    // The refused refresh disowned the token: it is gone from the store as well.
    EXPECT_TRUE(storedToken().empty() || storedToken() == "null") << storedToken();
    expectSignedOut(*api);
    EXPECT_EQ(rig().CountLog("provider", "refresh_token"), 1);
}

// While it lives, no file of the process may grow past a few bytes: a store that reads as before
// and refuses every write (a disk that has filled up).
class FilesCannotGrow {
public:
    FilesCannotGrow()
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN); // the write fails (EFBIG) instead
        rlimit tiny = m_before;
        tiny.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~FilesCannotGrow()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    FilesCannotGrow(const FilesCannotGrow&) = delete;
    FilesCannotGrow& operator=(const FilesCannotGrow&) = delete;

private:
    rlimit m_before{};
    void (*m_signal)(int) = nullptr;
};

// A renewed token that the store cannot take serves the rest of the run: the refresh token it
// replaced is spent, and the store's copy of the token it renewed must not come back at the next
// request (the server refuses a spent refresh token, and ends the grant).
TEST_F(Tokens, ARenewedTokenTheStoreRefusesServesTheRestOfTheRun)
{
    rig().SetAccessTokenLifetime(std::chrono::seconds(120)); // under the margin: every request renews
    ASSERT_TRUE(signIn().isSuccess());
    const std::string stored = storedToken();
    std::optional<Response> first, second;
    {
        const FilesCannotGrow full;
        first = userInfo();
        second = userInfo();
    }
    EXPECT_TRUE(first->isSuccess()) << first->error;
    EXPECT_TRUE(second->isSuccess()) << second->error;
    EXPECT_EQ(rig().CountLog("provider", "POST /oauth2/token refresh_token 200"), 2);
    EXPECT_EQ(rig().CountLog("provider", "POST /oauth2/token refresh_token 400"), 0) << "a spent refresh token sent";
    EXPECT_EQ(storedToken(), stored) << "the store was written";
}

// A session the store could not take (a full disk) leaves none, and the next save stores it whole:
// the token with the server's keys that check it, which this run fetched for the refused one
// already. The next start is signed in.
TEST_F(Tokens, ASessionTheStoreRefusedIsStoredWholeAtTheNextSave)
{
    const struct Row {
        const char* refused;
        std::function<void()> refuse; // what the store refuses
        std::function<Response()> next;
    } rows[] = {
        {"a sign-in's",
         [this] {
             const FilesCannotGrow full;
             EXPECT_EQ(signIn().error, kLoginFailed);
         },
         [this] { return signIn(); }},
        {"a renewal's, the server's keys rotated",
         [this] {
             rig().SetAccessTokenLifetime(std::chrono::seconds(120)); // under the margin: every request renews
             ASSERT_TRUE(signIn().isSuccess());
             rig().RotateKeys();
             const FilesCannotGrow full;
             EXPECT_TRUE(userInfo().isSuccess());
         },
         [this] { return userInfo(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.refused);
        rig().Reset();
        std::filesystem::remove(sessionFilePath());
        api.reset();
        api = std::make_unique<WebApi>(clientId());
        row.refuse();
        const Response next = row.next();
        EXPECT_TRUE(next.isSuccess()) << next.error;

        api.reset();
        api = std::make_unique<WebApi>(clientId());
        const Response restarted = userInfo();
        EXPECT_TRUE(restarted.isSuccess()) << restarted.error;
    }
}

// Renewals that a full disk refused are held for the run, the newest standing over every stored
// session the run replaced: the server refuses a refresh token once spent, and ends the grant. The
// requests go on while the disk stays full, and the newest renewal is stored at the next chance once
// there is room: before the next request goes out, or at the quit where none comes. The next start
// is signed in with it, and never sends a refresh token a renewal replaced. A user who signs out
// meanwhile stays signed out.
TEST_F(Tokens, ARenewalAFullDiskRefusedIsStoredAtTheNextChance)
{
    const struct Row {
        const char* path;
        int renewals;          // the full disk refuses each, one request each
        bool requestWhileFull; // one more request before there is room
        bool signOut;          // the user signs out before there is room
        bool requestWithRoom;  // a request once there is room, else the quit
    } rows[] = {
        {"a renewal, then room and a request", 1, false, false, true},
        {"a renewal, then room and the quit", 1, false, false, false},
        {"two renewals, then room and a request", 2, false, false, true},
        {"two renewals and a request on the full disk, then room and the quit", 2, true, false, false},
        {"a renewal, then the sign-out, room and the quit", 1, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        api.reset();
        rig().Reset();
        ZpTest::StoreDrive drive;
        if (!drive.WhyNot().empty())
            GTEST_SKIP() << drive.WhyNot();
        api = std::make_unique<WebApi>(clientId());
        rig().SetAccessTokenLifetime(std::chrono::seconds(120)); // under the margin: each request renews
        ASSERT_TRUE(signIn().isSuccess());
        const std::string signedIn = stringMember(parseJson(storedToken()), "refresh_token");
        drive.Fill();
        for (int renewal = 1; renewal <= row.renewals; ++renewal) {
            if (renewal == row.renewals)
                rig().SetAccessTokenLifetime(std::chrono::hours(1)); // the last renewal is not due again
            const Response renewed = userInfo();
            ASSERT_TRUE(renewed.isSuccess()) << "renewal " << renewal << ": " << renewed.error;
        }
        ASSERT_EQ(rig().CountLog("provider", "POST /oauth2/token refresh_token 200"), row.renewals);
        ASSERT_EQ(stringMember(parseJson(storedToken()), "refresh_token"), signedIn) << "the full disk took a renewal";
        if (row.requestWhileFull) {
            const Response onFullDisk = userInfo();
            EXPECT_TRUE(onFullDisk.isSuccess()) << onFullDisk.error;
        }
        if (row.signOut) {
            Await(*api, [&](ResponseCallback done) { api->logout(std::move(done)); });
            EXPECT_EQ(storedToken(), "") << "the sign-out was not stored";
        }

        drive.Free();
        if (row.requestWithRoom) {
            const Response withRoom = userInfo();
            EXPECT_TRUE(withRoom.isSuccess()) << withRoom.error;
            EXPECT_NE(stringMember(parseJson(storedToken()), "refresh_token"), signedIn)
                << "the request went out with the renewal unstored";
        }
        api.reset();
        api = std::make_unique<WebApi>(clientId());
        if (row.signOut) {
            expectSignedOut(*api);
        } else {
            const Response restarted = userInfo();
            EXPECT_TRUE(restarted.isSuccess()) << restarted.error;
        }
        EXPECT_EQ(rig().CountLog("provider", "refresh_token 400"), 0) << "a spent refresh token was sent";
        EXPECT_EQ(rig().CountLog("provider", "POST /oauth2/token refresh_token 200"), row.renewals);
        api.reset();
    }
}

// A store holding one of the session's two records alone, as the library before this one could
// leave it when the store refused the other: a token without a stored key that checks it is no
// session (nothing goes out with it); the next sign-in stores the session whole.
TEST_F(Tokens, AStoreHoldingHalfASessionSignsInWholeNextTime)
{
    ASSERT_TRUE(signIn().isSuccess());
    const std::string token = storedToken();
    const std::string keys = readSessionRecord(clientId(), kTokenKeysRecord);
    const struct Row {
        const char* held;
        const char* record;
        const std::string& text;
    } rows[] = {
        {"the token without its keys", kTokenRecord, token},
        {"the keys without a token", kTokenKeysRecord, keys},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.held);
        api.reset();
        std::filesystem::remove(sessionFilePath());
        ASSERT_TRUE(saveSessionRecord(clientId(), row.text, row.record));
        api = std::make_unique<WebApi>(clientId());
        expectSignedOut(*api);

        ASSERT_TRUE(signIn().isSuccess());
        api.reset();
        api = std::make_unique<WebApi>(clientId());
        EXPECT_TRUE(userInfo().isSuccess()) << "signed out at the next start";
    }
}

// The session store is shared with the vendor's other programs: a server error on the user
// information is reported, but only an answer that shows the grant is gone ends the session.
TEST_F(Tokens, OnlyARefusedUserInformationEndsTheSession)
{
    const struct {
        int status;
        bool ends;
    } cases[] = {{500, false}, {503, false}, {401, true}, {403, true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(signIn().isSuccess());
        const std::string token = storedToken();
        rig().SetFault("/userinfo", c.status);
        const Response info = userInfo();
        rig().SetFault("/userinfo", 0);
        if (c.ends) {
            EXPECT_EQ(info.error, "Login failed") << c.status;
            EXPECT_EQ(storedToken(), "") << c.status;
        } else {
            EXPECT_EQ(info.statusCode, c.status);
            EXPECT_NE(info.error.find("server_error"), std::string::npos) << info.error;
            EXPECT_TRUE(storedToken() == token) << "the stored token changed after " << c.status;
            EXPECT_TRUE(userInfo().isSuccess()) << "still signed in after " << c.status;
        }
    }
}

// A refresh that meets a server error keeps the token it was to renew: it is still valid for a
// few minutes, and the next request tries the refresh again.
TEST_F(Tokens, ARefreshMeetingAServerErrorKeepsTheToken)
{
    rig().SetAccessTokenLifetime(std::chrono::seconds(120)); // every request finds a refresh due
    ASSERT_TRUE(signIn().isSuccess());
    const std::string token = storedToken();
    rig().SetFault("/oauth2/token", 503);
    const Response info = userInfo();
    rig().SetFault("/oauth2/token", 0);
    EXPECT_TRUE(info.isSuccess()) << info.error;
    EXPECT_EQ(rig().CountLog("provider", "POST /oauth2/token 503"), 1);
    EXPECT_TRUE(storedToken() == token) << "the stored token changed";

    EXPECT_TRUE(userInfo().isSuccess());
    EXPECT_EQ(rig().CountLog("provider", "POST /oauth2/token refresh_token 200"), 1);
}

TEST_F(Tokens, RestoreChecksTheAudienceToo)
{
    ASSERT_TRUE(signIn().isSuccess());
    // Another client of the same provider restarts with this session: it was not issued to it.
    saveSessionRecord("other-app", storedToken(), kTokenRecord);
    saveSessionRecord("other-app", readSessionRecord(clientId(), kTokenKeysRecord), kTokenKeysRecord);
    WebApi other("other-app");
    expectSignedOut(other);

    // The same client restarting picks its session up.
    api.reset();
    api = std::make_unique<WebApi>(clientId());
    EXPECT_TRUE(userInfo().isSuccess());
}

TEST_F(Tokens, QueuedRequestsCompleteInOrder)
{
    ASSERT_TRUE(signIn().isSuccess());
    std::vector<std::string> order;
    api->getUserInfo([&](const Response& r) { order.push_back("info " + std::to_string(r.statusCode)); });
    api->getRegisteredSkus([&](const Response& r) { order.push_back("skus " + std::to_string(r.statusCode)); });
    api->downloadFile(rig().ApiBaseUrl() + "/avatars/" + rig().Account("alice").sub,
                      [&](const Response& r) { order.push_back("picture " + r.contentType); });
    ASSERT_TRUE(Pump(*api, [&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"info 200", "skus 200", "picture image/png"}));
}

// The quit comes while a renewal's answer is on its way (a slow link): the server has spent the
// refresh token the store holds, and only that answer holds the one that replaces it. The quit
// lets the renewal finish, the answer and the key set that checks it, and stores it before it
// ends: the next start is signed in. An answer that has not come within the quit's bound is given
// up: the quit ends all the same.
TEST_F(Tokens, AQuitWhileARenewalsAnswerIsOnItsWayStoresItFirst)
{
    using namespace std::chrono_literals;
    const struct Row {
        const char* held;
        bool rotateKeys; // the renewed token names a new key, which the key set's answer brings
        bool letGo;      // 1.5 s into the quit; else never
    } rows[] = {
        {"POST /oauth2/token refresh_token", false, true},
        {"GET /.well-known/jwks.json", true, true},
        {"POST /oauth2/token refresh_token", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.held) + (row.letGo ? ", let go" : ", never let go"));
        startAfresh();
        signInForOneRenewal();
        if (row.rotateKeys)
            rig().RotateKeys();
        rig().ClearLogs();

        holdAnswer(row.held);
        api->getUserInfo([](const Response&) {}); // the quit drops its answer
        ASSERT_TRUE(rig().WaitForLog("provider", std::string(row.held) + " 200")) << "the renewal never went out";
        if (row.letGo)
            letHeldAnswersGo(1500ms);
        const auto quitBegan = std::chrono::steady_clock::now();
        api.reset();
        if (!row.letGo) {
            EXPECT_LT(std::chrono::steady_clock::now() - quitBegan, WebApiImpl::kQuitBound + 3s)
                << "the quit waited past its bound";
            EXPECT_EQ(letHeldAnswersGo(), 1) << "the quit waited for the answer past its bound";
            continue;
        }
        expectTheNextStartSignedIn(1);
    }
}

// The server's keys rotate with a renewal, and its key set does not answer once: the renewal's
// answer cannot be checked yet. It is kept unchecked (stored only marked so), never used, and
// checked with the keys fetched again before the next request, or at the quit; the refresh token it
// replaced, spent, is never sent again. Meanwhile the held access token serves while it is valid,
// and a request finding it expired does not go out (the server's refusal would end the session
// whose renewal waits): it fails as a server not reached, the user still signed in.
TEST_F(Tokens, ARenewalWhoseKeysDidNotComeIsCheckedBeforeTheNextRequest)
{
    using namespace std::chrono_literals;
    const struct Row {
        const char* path;
        bool expired;  // the held access token, when the renewal's answer comes
        bool quitNext; // the quit comes instead of the second request
    } rows[] = {
        {"the held access token valid, then a request", false, false},
        {"the held access token valid, then the quit", false, true},
        {"the held access token expired, then a request", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        startAfresh();
        rig().SetAccessTokenLifetime(row.expired ? 1s : 120s); // under the renewal's margin either way
        ASSERT_TRUE(signIn().isSuccess());
        rig().SetAccessTokenLifetime(1h);
        if (row.expired) {
            // Past its end by the clocks of both, the client's count starting at a whole second.
            const auto record = parseJson(storedToken());
            const std::chrono::system_clock::time_point end{std::chrono::seconds(
                intMember(record, "access_token_creation_date") + intMember(record, "expires_in"))};
            std::this_thread::sleep_until(end + 1s);
        }
        rig().RotateKeys();
        rig().ClearLogs();

        rig().SetFault("/.well-known/jwks.json", 503);
        const Response first = userInfo();
        rig().SetFault("/.well-known/jwks.json", 0);
        ASSERT_EQ(rig().CountLog("provider", "GET /.well-known/jwks.json 503"), 1);
        if (!row.expired) {
            EXPECT_TRUE(first.isSuccess()) << first.error;
        } else {
            // The server's keys are what could not be reached: the user is still signed in.
            EXPECT_TRUE(first.serverNotReached) << first.error;
            EXPECT_EQ(first.error.find("not logged in"), std::string::npos) << first.error;
            EXPECT_EQ(rig().CountLog("provider", "GET /userinfo"), 0) << "a request went out with an expired token";
        }
        if (!row.quitNext) {
            const Response second = userInfo();
            EXPECT_TRUE(second.isSuccess()) << second.error;
        }
        expectTheNextStartSignedIn(1);
    }
}

// The renewal's keys still fail when the process ends: by a quit, or killed (its store as the kill
// leaves it, read by the next start while it lives on idle). The renewal outlives it, stored marked
// unchecked: the next start checks it before any use, and never sends the spent refresh token. A
// start that finds the key set failing still answers as a server not reached, the user signed in.
// The store holds no key for the unchecked token, so that a version that does not know the mark
// finds no session it could check, rather than the one whose refresh token is spent.
TEST_F(Tokens, ARenewalWhoseKeysStillFailOutlivesTheProcess)
{
    using namespace std::chrono_literals;
    const struct Row {
        const char* path;
        bool killed;            // else quit
        bool keysFailNextStart; // at the next start's first request
    } rows[] = {
        {"a quit, the key set back at the next start", false, false},
        {"a quit, the key set still failing at the next start", false, true},
        {"killed, the key set back at the next start", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        startAfresh();
        signInForOneRenewal();
        rig().RotateKeys();
        rig().ClearLogs();
        rig().SetFault("/.well-known/jwks.json", 503);
        ASSERT_TRUE(userInfo().isSuccess()) << "the held access token serves while the renewal waits";

        std::unique_ptr<WebApi> first = std::move(api);
        if (!row.killed) {
            first.reset();
            EXPECT_EQ(rig().CountLog("provider", "GET /.well-known/jwks.json 503"), 2) << "not checked at the quit";
            const auto stored = parseJson(readSessionRecord(clientId(), kTokenKeysRecord));
            EXPECT_EQ(dumpJson(stored).find(jwtHeaderKid(storedToken())), std::string::npos)
                << "the store holds the key of the unchecked token";
        }
        if (row.keysFailNextStart) {
            api = std::make_unique<WebApi>(clientId());
            const Response failed = userInfo();
            EXPECT_TRUE(failed.serverNotReached) << failed.error;
            EXPECT_EQ(failed.error.find("not logged in"), std::string::npos) << failed.error;
            EXPECT_EQ(rig().CountLog("provider", "GET /userinfo"), 1) << "a request went out unchecked";
        }
        rig().SetFault("/.well-known/jwks.json", 0);
        expectTheNextStartSignedIn(1);
        api.reset();
        first.reset();
    }
}

// The user signs out while a slow request is under way, and quits before its answer comes: the
// sign-out, still queued, is carried out all the same. The next start finds nobody signed in,
// with nothing of the session left in the store and nothing of it sent.
TEST_F(Tokens, AQuitCarriesOutASignOutQueuedBehindASlowRequest)
{
    ASSERT_TRUE(signIn().isSuccess());
    rig().ClearLogs();
    holdAnswer("GET /userinfo");
    api->getUserInfo([](const Response&) {});
    api->logout([](const Response&) {});
    ASSERT_TRUE(rig().WaitForLog("provider", "GET /userinfo 200"));
    api.reset();
    letHeldAnswersGo();

    // Told apart, not printed: the records hold the session's secrets.
    EXPECT_TRUE(storedToken().empty()) << "the session's token is still stored";
    EXPECT_TRUE(readSessionRecord(clientId(), kTokenKeysRecord).empty()) << "the session's keys are still stored";
    api = std::make_unique<WebApi>(clientId());
    rig().ClearLogs();
    expectSignedOut(*api);
    EXPECT_EQ(rig().CountLog("provider", "POST /oauth2/token"), 0) << "the old session's refresh token was sent";
}

namespace {

// An HTTP proxy that takes connections (the kernel completes them) and never answers: a request
// through it never reaches the server.
class SilentProxy {
public:
    SilentProxy()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_fd, 8) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no proxy socket";
        m_url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~SilentProxy()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    SilentProxy(const SilentProxy&) = delete;
    SilentProxy& operator=(const SilentProxy&) = delete;

    const std::string& url() const { return m_url; }
    // Whether a client has connected (it waits, unaccepted, in the queue).
    bool waitForClient(std::chrono::milliseconds timeout) const
    {
        pollfd waiting{m_fd, POLLIN, 0};
        return poll(&waiting, 1, static_cast<int>(timeout.count())) == 1;
    }

private:
    int m_fd = -1;
    std::string m_url;
};

// The process's https proxy while it lives. Set and cleared while no worker runs: libcurl reads it
// on the worker.
class HttpsProxyInEnvironment {
public:
    explicit HttpsProxyInEnvironment(const std::string& url)
    {
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
        setenv("https_proxy", url.c_str(), 1);
    }
    ~HttpsProxyInEnvironment() { unsetenv("https_proxy"); }
    HttpsProxyInEnvironment(const HttpsProxyInEnvironment&) = delete;
    HttpsProxyInEnvironment& operator=(const HttpsProxyInEnvironment&) = delete;
};

} // namespace

// The quit comes while a renewal's request has not reached the server (a proxy that never
// answers): nothing is spent, so the quit does not wait for it, and the next start is signed in
// with the session it had.
TEST_F(Tokens, AQuitGivesUpARenewalThatHasNotReachedTheServer)
{
    using namespace std::chrono_literals;
    signInForOneRenewal();
    api.reset();
    rig().ClearLogs();
    {
        SilentProxy proxy;
        const HttpsProxyInEnvironment throughTheProxy(proxy.url());
        api = std::make_unique<WebApi>(clientId());
        api->getUserInfo([](const Response&) {}); // the quit drops its answer
        ASSERT_TRUE(proxy.waitForClient(30s)) << "the renewal never set out";
        const auto quitBegan = std::chrono::steady_clock::now();
        api.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - quitBegan, 3s) << "the quit waited for a renewal never sent";
    }
    EXPECT_EQ(rig().CountLog("provider", "POST /oauth2/token"), 0);
    expectTheNextStartSignedIn(1);
}
