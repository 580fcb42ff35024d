// The OpenID Connect rig speaks what the account library expects: discovery, a PKCE code flow
// through the provider's own pages (plain HTTP and headless Chromium), tokens in the vendor's
// shape with verifiable signatures, user info, the product API, and the test controls.

#include "tests/support/OidcRig.h"
#include "tests/support/TestEnvironment.h"

#include <cryptopp/base64.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>
#include <curl/curl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

// Plays the client's side against the OpenID Connect rig: it builds PKCE authorisation requests,
// drives a login, swaps the code for tokens and checks signatures, claims and refusals over https.
// The free functions do the curl, base64url, hashing and JWT work. The RigSmoke cases share one
// rig, which is reset before each of them, and most need a login first, because its tokens open
// the refresh, user info and product calls. LoopbackCatcher receives the redirect where it must
// really be delivered. The last test starts a rig of its own and stops it in the middle of a
// sign-in.
extern char** environ;

namespace {

using Json = nlohmann::json;
using ZpTest::OidcRig;

// An HTTP error such as 401 is still an answer, with its status and body. Status 0 covers each way
// a transfer can fail, from a refused connection to a certificate the rig's CA did not sign.
struct HttpAnswer {
    long status = 0; // 0: no answer
    std::string body;
    std::string contentType;
};

// curl may call this several times for one body, hence the append. Returning less than it was
// given would make curl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One https request trusting only the rig's CA; a form body makes it a POST.
HttpAnswer Fetch(const std::string& url, const std::string& bearer = "", const std::string& form = "")
{
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    // With an empty bearer no Authorization header is sent at all, which is how the product test
    // asks without a token.
    if (!bearer.empty())
        headers = curl_slist_append(headers, ("Authorization: Bearer " + bearer).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, OidcRig::Get().CaFile().c_str());
    // A plain http address fails with status 0 instead of being fetched.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    if (!form.empty())
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, form.c_str());
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        // The string belongs to the curl handle and is null when the reply had no Content-Type, so
        // it is copied before the cleanup below.
        char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        answer.contentType = type ? type : "";
    }
    // curl does not copy the header list, so it has to live until the transfer is over. Freeing a
    // null list does nothing.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

// Parses without exceptions: an empty or non-JSON body gives a discarded value, for which
// is_object() is false. The HTTP status is lost here, so callers that check it use Fetch.
Json FetchJson(const std::string& url, const std::string& bearer = "", const std::string& form = "")
{
    return Json::parse(Fetch(url, bearer, form).body, nullptr, false);
}

std::string Base64Url(const std::string& bytes)
{
    std::string out;
    // `true` pumps all the input while the source is constructed, so `out` is complete after this
    // line. Each filter owns the one it is given and deletes it.
    CryptoPP::StringSource(bytes, true, new CryptoPP::Base64URLEncoder(new CryptoPP::StringSink(out), false));
    return out;
}

std::string Base64UrlDecode(const std::string& text)
{
    std::string out;
    CryptoPP::StringSource(text, true, new CryptoPP::Base64URLDecoder(new CryptoPP::StringSink(out)));
    return out;
}

// Gives the 32 raw digest bytes, not hex: the S256 challenge is the base64url form of the raw
// digest.
std::string Sha256(const std::string& text)
{
    std::string digest(CryptoPP::SHA256::DIGESTSIZE, '\0');
    CryptoPP::SHA256().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                                       reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size());
    return digest;
}

// The argument counts random bytes, not characters: 16 bytes give 22 characters, and 32 give 43,
// the shortest verifier PKCE allows.
std::string RandomText(std::size_t bytes)
{
    std::string raw(bytes, '\0');
    CryptoPP::AutoSeededRandomPool().GenerateBlock(reinterpret_cast<CryptoPP::byte*>(raw.data()), raw.size());
    return Base64Url(raw);
}

// signedPart keeps the encoded "header.payload" text as received, because the signature covers
// exactly those characters and JSON written out again could differ. The signature is held as
// decoded bytes.
struct Jwt {
    Json header, payload;
    std::string signedPart, signature;
};

// For "aaa.bbb.cc" dot1 is 3 and dot2 is 7: the header is "aaa", the payload "bbb", the signed
// part "aaa.bbb" and the signature "cc". A token whose header or payload is not JSON throws, which
// ends the test as failed.
Jwt DecodeJwt(const std::string& token)
{
    const auto dot1 = token.find('.');
    const auto dot2 = token.find('.', dot1 + 1);
    return {Json::parse(Base64UrlDecode(token.substr(0, dot1))),
            Json::parse(Base64UrlDecode(token.substr(dot1 + 1, dot2 - dot1 - 1))), token.substr(0, dot2),
            Base64UrlDecode(token.substr(dot2 + 1))};
}

// RS256 signature check of a token against the key of its kid in the rig's key set.
bool SignatureVerifies(const Jwt& jwt, const Json& keySet)
{
    // After a rotation the set holds two keys, so the one to use is found by its kid. Without a
    // match the token counts as not verified.
    for (const auto& key : keySet.at("keys")) {
        // The two defaults differ on purpose of the comparison: a key without a kid must not match
        // a token without one.
        if (key.value("kid", "") != jwt.header.value("kid", "-"))
            continue;
        // The key set gives modulus and exponent as base64url of big-endian bytes, the order
        // Integer reads by default.
        const auto integer = [](const std::string& text) {
            const auto bytes = Base64UrlDecode(text);
            return CryptoPP::Integer(reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
        };
        CryptoPP::RSA::PublicKey publicKey;
        publicKey.Initialize(integer(key.at("n")), integer(key.at("e")));
        // PKCS #1 v1.5 with SHA-256 is what RS256 means. The verifier hashes the message itself,
        // so it gets the signed text and not a digest.
        CryptoPP::RSASS<CryptoPP::PKCS1v15, CryptoPP::SHA256>::Verifier verifier(publicKey);
        return verifier.VerifyMessage(
            reinterpret_cast<const CryptoPP::byte*>(jwt.signedPart.data()), jwt.signedPart.size(),
            reinterpret_cast<const CryptoPP::byte*>(jwt.signature.data()), jwt.signature.size());
    }
    return false;
}

std::string FormEncode(const std::string& text)
{
    char* encoded = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
    std::string out = encoded;
    curl_free(encoded);
    return out;
}

// A stand-in for the application's loopback listener: 127.0.0.1 and ::1 on one port of the
// registered range; answers every request with a small page and keeps the request texts.
class LoopbackCatcher {
public:
    LoopbackCatcher()
    {
        // The member is the loop variable, so Bind tries the current port and Port() later names
        // the one that worked. If none is free, both sockets are -1, which poll ignores, and
        // WaitFor runs into its time-out.
        for (m_port = 41401; m_port <= 41499; ++m_port) {
            if (Bind())
                return;
            // A failed attempt may have opened both sockets, and the next Bind overwrites their
            // descriptors.
            CloseAll();
        }
        ADD_FAILURE() << "no free port in 41401..41499";
    }
    ~LoopbackCatcher() { CloseAll(); }

    int Port() const { return m_port; }
    std::string RedirectUri() const { return "http://localhost:" + std::to_string(m_port) + "/authorise"; }

    // Serves requests until one starts with the prefix; returns it ("" on time-out).
    std::string WaitFor(const std::string& prefix, std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd fds[2] = {{m_fds[0], POLLIN, 0}, {m_fds[1], POLLIN, 0}};
            // Waiting in slices of 200 ms lets the loop look at its deadline while nothing
            // arrives. An interrupted poll simply goes round again.
            if (poll(fds, 2, 200) <= 0)
                continue;
            for (const auto& p : fds) {
                if (!(p.revents & POLLIN))
                    continue;
                // Each request gets the page, also one that does not match, such as a browser's
                // request for an icon; its text is then dropped. Serving is sequential, so a slow
                // connection can carry the wait past the deadline.
                const std::string request = Serve(p.fd);
                if (request.rfind(prefix, 0) == 0)
                    return request;
            }
        }
        return {};
    }

private:
    bool Bind()
    {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<std::uint16_t>(m_port));
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<std::uint16_t>(m_port));
        v6.sin6_addr = in6addr_loopback;
        // Close-on-exec keeps programs started by the test from inheriting the listeners and
        // holding the port after CloseAll.
        m_fds[0] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_fds[1] = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Stops at the first step that fails and leaves the sockets to the caller to close.
        // SO_REUSEADDR is not set, so a port with connections still in TIME_WAIT counts as taken
        // and the next is tried.
        return bind(m_fds[0], reinterpret_cast<sockaddr*>(&v4), sizeof v4) == 0 && listen(m_fds[0], 8) == 0 &&
               bind(m_fds[1], reinterpret_cast<sockaddr*>(&v6), sizeof v6) == 0 && listen(m_fds[1], 8) == 0;
    }

    void CloseAll()
    {
        for (int& fd : m_fds) {
            if (fd >= 0)
                close(fd);
            // Marks the slot as closed, so the destructor does not close a descriptor number that
            // may by then belong to something else.
            fd = -1;
        }
    }

    static std::string Serve(int listener)
    {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return {};
        // Browsers open spare connections and send nothing on them; without a limit such a one
        // would block the loop for good.
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string request;
        char buffer[4096];
        ssize_t n;
        // Reads up to the blank line that ends the head. The search covers the whole text, so a
        // marker split over two reads is found. The loop also ends when the peer closes, on a
        // time-out, or once 65536 bytes are reached.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 &&
               (n = recv(fd, buffer, sizeof buffer, 0)) > 0)
            request.append(buffer, static_cast<std::size_t>(n));
        // Content-Length is the length of "Signed in", 9 characters, and has to change with that
        // text.
        const std::string page = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 9\r\n"
                                 "Connection: close\r\n\r\nSigned in";
        send(fd, page.data(), page.size(), MSG_NOSIGNAL);
        close(fd);
        return request;
    }

    int m_port = 0;
    int m_fds[2] = {-1, -1};
};

class RigSmoke : public testing::Test {
protected:
    void SetUp() override
    {
        m_rig = &OidcRig::Get();
        // The cases change lifetimes, claims and answers on the shared rig, and their exact log
        // counts hold only if earlier cases left no entries.
        m_rig->Reset();
    }

    // An authorisation request of the application's shape, with fresh state, nonce and verifier.
    struct Attempt {
        std::string state = RandomText(16), nonce = RandomText(16), verifier = RandomText(32);
        std::string redirectUri;
        std::string url;
    };
    // Only the hash of the verifier goes into the address. The verifier stays in the attempt until
    // Exchange sends it, and so does the redirect address, which the token endpoint compares with
    // the one used here.
    Attempt StartAttempt(const std::string& redirectUri)
    {
        Attempt attempt;
        attempt.redirectUri = redirectUri;
        attempt.url =
            m_rig->AuthorisationUrl(redirectUri, attempt.state, attempt.nonce, Base64Url(Sha256(attempt.verifier)));
        return attempt;
    }

    // The code and verifier are passed apart from the attempt so that a case can send a wrong one.
    // No client secret is sent; the verifier proves that the caller began the sign-in.
    HttpAnswer Exchange(const Attempt& attempt, const std::string& code, const std::string& verifier)
    {
        return Fetch(m_rig->AuthBaseUrl() + "/oauth2/token", "",
                     "grant_type=authorization_code&code=" + FormEncode(code) +
                         "&redirect_uri=" + FormEncode(attempt.redirectUri) +
                         "&client_id=" + FormEncode(m_rig->ClientId()) + "&code_verifier=" + FormEncode(verifier));
    }

    // A signed-in token answer for the account, by the plain-HTTP driver.
    Json SignIn(const std::string& login = "alice")
    {
        const auto attempt = StartAttempt("http://localhost:41401/authorise");
        ZpTest::OidcLoginOptions options;
        options.login = login;
        const auto redirect = m_rig->DriveLogin(attempt.url, options);
        // EXPECT, because ASSERT cannot be used in a function that returns a value. A failed
        // sign-in is therefore reported here and the caller goes on with what was parsed.
        EXPECT_EQ(redirect.state, attempt.state);
        const auto answer = Exchange(attempt, redirect.code, attempt.verifier);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return Json::parse(answer.body, nullptr, false);
    }

    HttpAnswer Refresh(const Json& tokens)
    {
        return Fetch(m_rig->AuthBaseUrl() + "/oauth2/token", "",
                     "grant_type=refresh_token&refresh_token=" + FormEncode(tokens.value("refresh_token", "")) +
                         "&client_id=" + FormEncode(m_rig->ClientId()) + "&scope=" + FormEncode(m_rig->Scope()));
    }

    // Fetched anew on each call, so a check after RotateKeys sees the new key.
    Json KeySet() { return FetchJson(m_rig->AuthBaseUrl() + "/.well-known/jwks.json"); }

    HttpAnswer Products(const std::string& accessToken)
    {
        return Fetch(m_rig->ApiBaseUrl() + "/v1/product_registrations", accessToken);
    }

    // Points at the shared rig and does not own it.
    OidcRig* m_rig = nullptr;
};

TEST_F(RigSmoke, DiscoveryNamesTheServiceEndpointsAndScopes)
{
    // The issuer ends in a slash, as checked below, so the path is added without one.
    const auto discovery = FetchJson(m_rig->Issuer() + ".well-known/openid-configuration");
    ASSERT_TRUE(discovery.is_object());
    EXPECT_EQ(discovery.value("issuer", ""), m_rig->Issuer());
    EXPECT_EQ(m_rig->Issuer(), m_rig->AuthBaseUrl() + "/");
    const std::pair<const char*, const char*> endpoints[] = {
        {"authorization_endpoint", "/oauth2/auth"},
        {"token_endpoint", "/oauth2/token"},
        {"userinfo_endpoint", "/userinfo"},
        {"jwks_uri", "/.well-known/jwks.json"},
        {"end_session_endpoint", "/oauth2/sessions/logout"},
    };
    for (const auto& [name, path] : endpoints)
        EXPECT_EQ(discovery.value(name, ""), m_rig->AuthBaseUrl() + path) << name;
    // Looks for the names in the serialised array, so the order and further scopes do not matter.
    for (const char* scope : {"openid", "offline", "products:write"})
        EXPECT_NE(discovery.at("scopes_supported").dump().find(scope), std::string::npos) << scope;
    EXPECT_EQ(discovery.at("code_challenge_methods_supported"), Json::array({"S256"}));

    const auto keys = KeySet().at("keys");
    ASSERT_EQ(keys.size(), 1u);
    for (const char* member : {"alg", "kid", "kty", "use", "n", "e"})
        EXPECT_TRUE(keys[0].contains(member)) << member;
    EXPECT_EQ(keys[0].value("alg", ""), "RS256");
    EXPECT_EQ(keys[0].value("use", ""), "sig");
    EXPECT_EQ(keys[0].value("kid", ""), m_rig->CurrentKid());
}

TEST_F(RigSmoke, CodeFlowGivesVendorShapedTokensUserInfoAndProducts)
{
    const auto attempt = StartAttempt("http://localhost:41401/authorise");
    const auto redirect = m_rig->DriveLogin(attempt.url);
    EXPECT_EQ(redirect.url.rfind("http://localhost:41401/authorise?code=", 0), 0u) << redirect.url;
    EXPECT_EQ(redirect.state, attempt.state);
    ASSERT_FALSE(redirect.code.empty());

    const auto answer = Exchange(attempt, redirect.code, attempt.verifier);
    ASSERT_EQ(answer.status, 200) << answer.body;
    const auto tokens = Json::parse(answer.body);
    for (const char* member : {"access_token", "expires_in", "id_token", "refresh_token", "token_type"})
        EXPECT_TRUE(tokens.contains(member)) << member;
    EXPECT_EQ(tokens.value("token_type", ""), "Bearer");
    EXPECT_EQ(tokens.value("expires_in", 0), 3600);

    const auto idToken = DecodeJwt(tokens.value("id_token", ""));
    EXPECT_EQ(idToken.header.value("typ", ""), "JWT");
    EXPECT_EQ(idToken.header.value("alg", ""), "RS256");
    EXPECT_TRUE(SignatureVerifies(idToken, KeySet()));
    EXPECT_EQ(idToken.payload.value("iss", ""), m_rig->Issuer());
    // By default the audience is an array with one entry; SetPlainIdTokens turns it into a bare
    // string.
    EXPECT_EQ(idToken.payload.at("aud"), Json::array({m_rig->ClientId()}));
    EXPECT_EQ(idToken.payload.value("nonce", ""), attempt.nonce);
    EXPECT_EQ(idToken.payload.value("sub", ""), m_rig->Account("alice").sub);
    for (const char* claim : {"exp", "iat"})
        EXPECT_TRUE(idToken.payload.at(claim).is_number_integer()) << claim;

    const auto accessToken = tokens.value("access_token", "");
    const auto userInfo = FetchJson(m_rig->AuthBaseUrl() + "/userinfo", accessToken);
    EXPECT_EQ(userInfo.value("sub", ""), m_rig->Account("alice").sub);
    EXPECT_EQ(userInfo.value("email", ""), "alice@example.test");
    EXPECT_EQ(userInfo.value("given_name", ""), "Alice");
    EXPECT_EQ(userInfo.value("family_name", ""), "Archer");
    EXPECT_TRUE(userInfo.at("picture_updated_at").is_number_integer());
    // Fetched without a bearer: the picture address works on its own.
    const auto picture = Fetch(userInfo.value("picture", ""));
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, "image/png");
    // The first four bytes of the PNG signature. The escape ends after 89, because P is not a hex
    // digit.
    EXPECT_EQ(picture.body.rfind("\x89PNG", 0), 0u);
    EXPECT_EQ(m_rig->CountLog("picture", "GET /avatars/"), 1);

    const auto products = Products(accessToken);
    EXPECT_EQ(products.status, 200);
    EXPECT_TRUE(Json::parse(products.body).at("data").is_array());
    // Three refusals: no Authorization header at all, text that is no token, and a genuine refresh
    // token, which must not pass as an access token.
    for (const std::string& refused : {std::string(), std::string("not-a-token"), tokens.value("refresh_token", "")}) {
        const auto denied = Products(refused);
        EXPECT_EQ(denied.status, 401) << refused;
        EXPECT_EQ(Json::parse(denied.body).value("error", ""), "invalid_token");
    }
    EXPECT_EQ(m_rig->CountLog("provider", "POST /oauth2/token authorization_code 200"), 1);
}

TEST_F(RigSmoke, CodeExchangeRefusesWhatPkceAndTheRedirectForbid)
{
    struct Case {
        const char* name;
        bool wrongVerifier;
        bool otherRedirect;
    } cases[] = {{"wrong verifier", true, false}, {"other redirect address", false, true}};
    for (const auto& c : cases) {
        // Each row signs in anew, so a refusal comes from that row's own change and not from a
        // code already tried.
        auto attempt = StartAttempt("http://localhost:41402/authorise");
        const auto redirect = m_rig->DriveLogin(attempt.url);
        // Changed after the login, so the code was issued for /authorise and the exchange names
        // another address.
        if (c.otherRedirect)
            attempt.redirectUri = "http://localhost:41402/elsewhere";
        const auto answer = Exchange(attempt, redirect.code, c.wrongVerifier ? RandomText(32) : attempt.verifier);
        EXPECT_EQ(answer.status, 400) << c.name;
        EXPECT_EQ(Json::parse(answer.body).value("error", ""), "invalid_grant") << c.name;
    }
}

TEST_F(RigSmoke, DeniedConsentRedirectsWithAccessDenied)
{
    const auto attempt = StartAttempt("http://localhost:41401/authorise");
    ZpTest::OidcLoginOptions options;
    options.denyConsent = true;
    const auto redirect = m_rig->DriveLogin(attempt.url, options);
    EXPECT_EQ(redirect.error, "access_denied");
    // The state comes back with a refusal too, so a client can match it to its request.
    EXPECT_EQ(redirect.state, attempt.state);
    EXPECT_TRUE(redirect.code.empty());
}

TEST_F(RigSmoke, ShortLifetimeRefreshKeyRotationAndRevocation)
{
    // Set before the sign-in, because a token gets its lifetime when it is issued. The values
    // differ so that a mix-up shows: expires_in must be 60 and exp minus iat 120.
    m_rig->SetAccessTokenLifetime(std::chrono::seconds(60));
    m_rig->SetIdTokenLifetime(std::chrono::seconds(120));
    const auto first = SignIn();
    EXPECT_EQ(first.value("expires_in", 0), 60);
    const auto firstIdToken = DecodeJwt(first.value("id_token", ""));
    EXPECT_EQ(firstIdToken.payload.value("exp", 0) - firstIdToken.payload.value("iat", 0), 120);
    const auto oldKid = firstIdToken.header.value("kid", "");

    // Rotating between sign-in and refresh makes the refreshed ID token the first one signed with
    // the new key.
    const auto newKid = m_rig->RotateKeys();
    EXPECT_NE(newKid, oldKid);
    const auto refreshed = Refresh(first);
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    const auto second = Json::parse(refreshed.body);
    const auto idToken = DecodeJwt(second.value("id_token", ""));
    EXPECT_EQ(idToken.header.value("kid", ""), newKid);
    EXPECT_TRUE(SignatureVerifies(idToken, KeySet()));
    EXPECT_EQ(idToken.payload.at("aud"), Json::array({m_rig->ClientId()}));
    // The old key stays published beside the new one, so tokens signed before the rotation can
    // still be verified.
    EXPECT_EQ(KeySet().at("keys").size(), 2u);
    EXPECT_NE(second.value("refresh_token", ""), first.value("refresh_token", ""));
    EXPECT_EQ(m_rig->CountLog("provider", "POST /oauth2/token refresh_token 200"), 1);

    EXPECT_GE(m_rig->RevokeGrants("alice"), 1);
    // Uses the refresh token from the second answer, which has not been spent, so the refusal
    // comes from the revocation and not from reuse.
    const auto refused = Refresh(second);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(Json::parse(refused.body).value("error", ""), "invalid_grant");
    EXPECT_EQ(Products(second.value("access_token", "")).status, 401);
    EXPECT_EQ(Fetch(m_rig->AuthBaseUrl() + "/userinfo", second.value("access_token", "")).status, 401);
}

TEST_F(RigSmoke, IdTokenClaimsAndShapeCanBeBentButStaySigned)
{
    // A value replaces the claim and null removes it. The change is made before signing, which is
    // why the signature still verifies.
    m_rig->SetIdTokenClaims(R"({"nonce":"forged","at_hash":null})");
    auto idToken = DecodeJwt(SignIn().value("id_token", ""));
    EXPECT_EQ(idToken.payload.value("nonce", ""), "forged");
    EXPECT_FALSE(idToken.payload.contains("at_hash"));
    EXPECT_TRUE(SignatureVerifies(idToken, KeySet()));

    // Takes the forged claims back before the next sign-in, so the shape is tested alone.
    m_rig->SetIdTokenClaims("{}");
    m_rig->SetPlainIdTokens(true);
    idToken = DecodeJwt(SignIn().value("id_token", ""));
    EXPECT_EQ(idToken.payload.at("aud"), m_rig->ClientId());
    EXPECT_TRUE(SignatureVerifies(idToken, KeySet()));
}

TEST_F(RigSmoke, ProviderStopsAndStartsOnTheSamePort)
{
    const auto tokens = SignIn();
    m_rig->StopProvider();
    // Status 0 means that no HTTP answer came at all, not that the provider reported an error.
    EXPECT_EQ(Fetch(m_rig->AuthBaseUrl() + "/.well-known/jwks.json").status, 0);
    m_rig->StartProvider();
    EXPECT_EQ(Fetch(m_rig->AuthBaseUrl() + "/.well-known/jwks.json").status, 200);
    // Sessions and tokens outlive the pause.
    EXPECT_EQ(Refresh(tokens).status, 200);
}

TEST_F(RigSmoke, ProductAnswerAndPictureAreSwitchable)
{
    const auto accessToken = SignIn().value("access_token", "");
    const std::string body = R"({"data":[{"sku":"A","serial":"1","id":"7"}],"meta":1})";
    m_rig->SetProductsAnswer(200, body);
    EXPECT_EQ(Products(accessToken).body, body);
    m_rig->SetProductsAnswer(503, "busy", "text/plain");
    const auto busy = Products(accessToken);
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body, "busy");

    const auto before = FetchJson(m_rig->AuthBaseUrl() + "/userinfo", accessToken);
    m_rig->SetPicture("alice", "image/gif");
    const auto after = FetchJson(m_rig->AuthBaseUrl() + "/userinfo", accessToken);
    // The number has to grow with each change, as a client can use it to notice a new picture.
    EXPECT_GT(after.value("picture_updated_at", 0), before.value("picture_updated_at", 0));
    EXPECT_EQ(Fetch(after.value("picture", "")).contentType, "image/gif");
    m_rig->SetPicture("alice", "");
    // The "-" default tells a missing member from an empty one: the claim must be present and
    // empty.
    EXPECT_EQ(FetchJson(m_rig->AuthBaseUrl() + "/userinfo", accessToken).value("picture", "-"), "");
}

TEST_F(RigSmoke, PlainHttpDriverDeliversTheRedirectToTheListener)
{
    LoopbackCatcher catcher;
    const auto attempt = StartAttempt(catcher.RedirectUri());
    ZpTest::OidcLoginOptions options;
    options.deliver = true;
    // Runs on a second thread because the driver delivers the redirect to the catcher, which
    // answers only while WaitFor runs on this one.
    auto driven = std::async(std::launch::async, [&] { return m_rig->DriveLogin(attempt.url, options); });
    const auto request = catcher.WaitFor("GET /authorise?code=");
    EXPECT_NE(request.find("Host: localhost:" + std::to_string(catcher.Port()) + "\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("state=" + attempt.state), std::string::npos) << request;
    EXPECT_EQ(driven.get().state, attempt.state);
}

// The contract the sign-in tests rely on: the application asks the desktop to open the
// authorisation page; the test browser (here headless Chromium) signs in and its redirect
// reaches the loopback listener. Other addresses (the sign-out page) are only recorded.
TEST_F(RigSmoke, DefaultBrowserHandlerSignsInWithChromium)
{
    LoopbackCatcher catcher;
    const auto attempt = StartAttempt(catcher.RedirectUri());
    // Signs in as bob, where the other cases use alice, so the subject check below shows that the
    // browser's settings took effect.
    m_rig->SetBrowser({ZpTest::OidcBrowserMode::Chromium, "bob", "", false});
    GError* error = nullptr;
    // Returns once the handler is launched, not when the sign-in is done; the catcher's wait
    // covers that.
    ASSERT_TRUE(g_app_info_launch_default_for_uri(attempt.url.c_str(), nullptr, &error))
        << (error ? error->message : "");
    const auto request = catcher.WaitFor("GET /authorise?code=");
    ASSERT_FALSE(request.empty()) << "browser outcome: " << testing::PrintToString(m_rig->Log("browser-outcome"));
    EXPECT_NE(request.find("Host: localhost:" + std::to_string(catcher.Port())), std::string::npos) << request;
    // The request begins "GET /authorise?code=... HTTP/1.1": the target starts at index 4 and runs
    // to the next space.
    const auto redirect = OidcRig::ParseRedirect(request.substr(4, request.find(' ', 4) - 4));
    EXPECT_EQ(redirect.state, attempt.state);
    const auto answer = Exchange(attempt, redirect.code, attempt.verifier);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(DecodeJwt(Json::parse(answer.body).value("id_token", "")).payload.value("sub", ""),
              m_rig->Account("bob").sub);
    // The browser may log its outcome after the catcher has already returned the request, so this
    // waits for the entry.
    EXPECT_TRUE(m_rig->WaitForLog("browser-outcome", "redirected http://localhost:"));

    const auto signOut = m_rig->AuthBaseUrl() + "/oauth2/sessions/logout";
    ASSERT_TRUE(g_app_info_launch_default_for_uri(signOut.c_str(), nullptr, nullptr));
    EXPECT_TRUE(m_rig->WaitForLog("browser", signOut));
    // Compares the whole log: the two addresses in order, and no other opened in between.
    EXPECT_EQ(m_rig->Log("browser"), (std::vector<std::string>{attempt.url, signOut}));
}

// A rig that stops while headless Chromium signs in through it (as at the end of a test
// program) leaves nothing of the sign-in in the temporary folder: neither the browser's profile
// ("zp-chromium-*"), nor its own files, nor the driver's artifacts ("playwright-artifacts-*"). What
// a rig killed outright left there goes when the next rig starts.
TEST(RigTemporaryFiles, ARigStoppedWhileChromiumSignsInLeavesNothingInTmp)
{
    namespace fs = std::filesystem;
    const fs::path tmp = ZpTest::MakeScratchDir("rig-tmp");
    // A rig killed outright left its folder (its process is gone); a running one's stays.
    const pid_t gone = fork();
    // _exit leaves without running the exit handlers and flushing the buffers that the child
    // copied from the test program.
    if (gone == 0)
        _exit(0);
    // Reaping matters: until then the ended child is a zombie and its process id still exists.
    waitpid(gone, nullptr, 0);
    const fs::path deadRigs = tmp / ("zp-oidc-" + std::to_string(gone));
    const fs::path runningRigs = tmp / ("zp-oidc-" + std::to_string(getpid()));
    for (const fs::path& folder : {deadRigs, runningRigs})
        ZpTest::WriteFileBytes(folder / "profile" / "Local State", "{}");

    const char* outer = std::getenv("TMPDIR");
    // Copied, because the setenv below may invalidate the pointer from getenv.
    const std::string saved = outer ? outer : "";
    // Set only while the rig is constructed, so the rig picks up the scratch folder and the rest
    // of the program keeps its own.
    setenv("TMPDIR", tmp.c_str(), 1);
    auto rig = std::make_unique<OidcRig>(ZpTest::TestHome() / "stopped-rig");
    if (saved.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", saved.c_str(), 1);
    EXPECT_FALSE(fs::exists(deadRigs)) << "a dead rig's folder outlived the next rig's start";
    EXPECT_TRUE(fs::exists(runningRigs));
    // Removed by hand, since the rig rightly left it and the final check wants an empty folder.
    fs::remove_all(runningRigs);

    // A Chromium sign-in that stays under way: its page's server takes the connection and never
    // answers. The request to the rig comes from a process of its own, which the stop leaves
    // without an answer.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left at 0, so the system picks a free one, which getsockname then reads back.
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections up to the backlog although accept is not called, so the
    // browser connects and then waits for a TLS reply.
    ASSERT_EQ(listen(silent, 16), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const Json request = {{"url", "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/oauth2/auth"},
                          {"browser", "chromium"}};
    // With `node -e` the arguments after the script start at process.argv[1]: first the rig's
    // address, then the JSON body. The catch keeps the client quiet when the rig goes away.
    std::vector<std::string> argv{
        "node", "-e", "fetch(process.argv[1], {method: 'POST', body: process.argv[2]}).catch(() => {})",
        "http://127.0.0.1:" + std::to_string(rig->AdminPort()) + "/admin/drive-login", request.dump()};
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    // The spawn call needs a null at the end. The other pointers lead into `argv`, which must stay
    // unchanged until the call returns.
    args.push_back(nullptr);
    pid_t client = -1;
    ASSERT_EQ(posix_spawnp(&client, "node", nullptr, nullptr, args.data(), environ), 0);

    // Chromium has started once its profile holds something of its own.
    const auto profileInUse = [&tmp] {
        std::error_code error;
        // Files come and go during the walk, so the error-code forms are used: a failure ends the
        // loop instead of throwing, and the next poll looks again. An entry counts when its direct
        // parent is a profile folder; the bare folder is not enough.
        for (fs::recursive_directory_iterator entry(tmp, error), end; entry != end; entry.increment(error))
            if (entry->path().parent_path().filename().string().rfind("zp-chromium-", 0) == 0)
                return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!profileInUse() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Kept for later instead of asserted here, because a failed ASSERT would return before the
    // client is reaped and the socket closed.
    const bool started = profileInUse();

    rig.reset(); // the rig's input closes, as when its program ends
    waitpid(client, nullptr, 0);
    // Closed only after the rig has stopped; earlier, the page's connection would break and the
    // sign-in would no longer be under way.
    close(silent);
    ASSERT_TRUE(started) << "Chromium never started under the rig";
    // Collects the names so that a failure shows what was left, not just that something was.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp))
        left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
}

} // namespace
