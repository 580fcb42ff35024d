// The request catalogue: what each request sends, and how it judges the held ID token.

#include "lib/vesmar/internal/WebApiRequests.h"
#include "tests/vesmar/client_fixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vantrix::vesmar;
using namespace vantrix::vesmar::internal;

namespace {

// Fills the callback parameter of the constructors; these tests inspect requests without sending
// them.
void noop(const Response&) {}

class Catalogue : public testing::Test {
protected:
    // Runs before each test body, so the addresses are in place when the requests are built. The
    // expected URLs below are these bases followed by each request's own path.
    void SetUp() override
    {
        ZpTest::WriteLibraryPreferences(
            {{kAuthBaseUrlKey, "https://auth.test"}, {kRegistrationsBaseUrlKey, "https://api.test"}});
    }
};

// The unique_ptr makes a row movable but not copyable. That is why the rows sit in a plain array,
// built in place, and not in a vector filled from a braced list, which would copy them. The three
// flags at the end are positional, so keep their order when adding a row.
struct Expected {
    std::unique_ptr<WebApiRequest> request;
    HttpMethod method;
    std::string url;
    HeaderLines headers; // for the access token "AT"
    std::string body;    // as form-encoded
    bool returnsTokens, clearsSession, followRedirects;
};

} // namespace

TEST(CatalogueRedirect, NamesLocalhostAndThePort)
{
    // The port is written out as given, with no range check: even -1 appears in the address.
    EXPECT_EQ(buildRedirectUri(41401), "http://localhost:41401/authorise");
    EXPECT_EQ(buildRedirectUri(-1), "http://localhost:-1/authorise");
}

TEST_F(Catalogue, EveryRequestSendsItsMethodAddressHeadersAndBody)
{
    // The first row's arguments are chosen to show the escaping: "/" becomes %2F, "+" becomes %2B
    // and a space becomes %20, while "~" stays as it is. The port reappears inside redirect_uri.
    // The nonce "n" is not in the body; it matters only when the ID token is checked.
    Expected table[] = {
        {std::make_unique<WebApiCodeFlowTokenRequest>(noop, "app id", "c/1+", "ver~", "n", 41405),
         HttpMethod::Post,
         "https://auth.test/oauth2/token",
         {},
         "grant_type=authorization_code&code=c%2F1%2B&redirect_uri=http%3A%2F%2Flocalhost%3A41405%2Fauthorise"
         "&client_id=app%20id&code_verifier=ver~",
         true,
         false,
         true},
        {std::make_unique<WebApiAccessTokenRefreshRequest>(noop, "app", "r&t"),
         HttpMethod::Post,
         "https://auth.test/oauth2/token",
         {},
         "grant_type=refresh_token&refresh_token=r%26t&client_id=app&scope=openid%20offline%20products%3Awrite",
         true,
         false,
         true},
        {std::make_unique<WebApiLogoutRequest>(noop),
         HttpMethod::Get,
         "https://auth.test/oauth2/sessions/logout",
         {},
         "",
         false,
         true,
         false},
        {std::make_unique<WebApiUserInfoRequest>(noop),
         HttpMethod::Get,
         "https://auth.test/userinfo",
         {"Authorization: Bearer AT"},
         "",
         false,
         false,
         true},
        {std::make_unique<WebApiGetRegisteredSkusRequest>(noop),
         HttpMethod::Get,
         "https://api.test/v1/product_registrations",
         {"Authorization: Bearer AT"},
         "",
         false,
         false,
         true},
        {std::make_unique<WebApiDownloadFileRequest>(noop, "https://pics.test/a.png"),
         HttpMethod::Get,
         "https://pics.test/a.png",
         {},
         "",
         false,
         false,
         true},
        {std::make_unique<WebApiGetJWKSetRequest>(noop),
         HttpMethod::Get,
         "https://auth.test/.well-known/jwks.json",
         {"Accept: application/json"},
         "",
         false,
         false,
         true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.url);
        const WebApiRequest& r = *row.request;
        EXPECT_EQ(r.method(), row.method);
        EXPECT_EQ(r.url(), row.url);
        // Every request is offered the token, but only the user info and registration requests
        // send it. The file download in particular must not pass it on to another host.
        EXPECT_EQ(r.headers("AT"), row.headers);
        EXPECT_EQ(r.bodyFormat(), BodyFormat::Form);
        EXPECT_EQ(buildRequestBody(r.bodyFormat(), r.bodyParams()), row.body);
        // In this table only the two token requests return tokens, and only the logout clears the
        // session and declines to follow redirects.
        EXPECT_EQ(r.returnsTokens(), row.returnsTokens);
        EXPECT_EQ(r.clearsSession(), row.clearsSession);
        EXPECT_EQ(r.followRedirects(), row.followRedirects);
        EXPECT_TRUE(r.isReady());
    }
    // Without a token the bearer line still goes out, empty.
    EXPECT_EQ(WebApiUserInfoRequest(noop).headers(""), HeaderLines{"Authorization: Bearer "});
}

TEST_F(Catalogue, CodeExchangeAcceptsOnlyItsOwnNonce)
{
    const WebApiCodeFlowTokenRequest request(noop, "app", "code", "verifier", "N0nce", 41401);
    // Wraps a payload in the shape of a decoded token, so each case below varies nothing but the
    // nonce.
    const auto token = [](nlohmann::json payload) {
        return std::optional<nlohmann::json>(nlohmann::json{{"header", {{"alg", "RS256"}}}, {"payload", payload}});
    };
    EXPECT_TRUE(request.validate(token({{"nonce", "N0nce"}})));
    EXPECT_FALSE(request.validate(token({{"nonce", "n0nce"}})));
    // A nonce of the wrong type, a missing one and no token at all must each be refused with
    // false, not with an exception.
    EXPECT_FALSE(request.validate(token({{"nonce", 5}})));
    EXPECT_FALSE(request.validate(token(nlohmann::json::object())));
    EXPECT_FALSE(request.validate(std::nullopt));
    // Requests without a check of their own accept whatever is held, or nothing.
    EXPECT_TRUE(WebApiGetRegisteredSkusRequest(noop).validate(std::nullopt));
}

TEST_F(Catalogue, UserInfoMustNameTheHeldSubject)
{
    // Holds a payload without a header, since the subject is all this check needs.
    const auto idToken = std::optional<nlohmann::json>(nlohmann::json{{"payload", {{"sub", "u-1"}}}});
    struct Case {
        Response answer;
        std::optional<nlohmann::json> held;
        bool accepted;
    } cases[] = {
        {{R"({"sub":"u-1","email":"a@b"})", "", "application/json", 200}, idToken, true},
        {{R"({"sub":"u-2"})", "", "application/json", 200}, idToken, false},
        {{R"({"email":"a@b"})", "", "application/json", 200}, idToken, false},
        {{"not json", "", "text/plain", 200}, idToken, false},
        {{"", R"({"error":"invalid_token"})", "application/json", 401}, idToken, false},
        {{R"({"sub":"u-1"})", "", "application/json", 200}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The error text is added because the 401 case has no content and would otherwise leave an
        // empty trace.
        SCOPED_TRACE(c.answer.content + c.answer.error);
        WebApiUserInfoRequest request(noop);
        // Puts the answer where validate looks for it, so no transfer is needed. The request is
        // new in each round, and no earlier answer can carry over.
        request.result().response = c.answer;
        EXPECT_EQ(request.validate(c.held), c.accepted);
    }
}
