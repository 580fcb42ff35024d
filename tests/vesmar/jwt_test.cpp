// ID-token validation with tokens signed by the openssl command line: what passes, and a
// table of everything that must not.

#include "lib/vesmar/internal/JwtValidation.h"
#include "lib/vesmar/internal/Utils.h"
#include "tests/support/TestEnvironment.h"
#include "tests/vesmar/util_prefs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>

using namespace vantrix::vesmar::internal;
using nlohmann::json;

namespace {

// Has no trailing slash: GoodPayload() adds one for iss, and RejectedTokens expects an iss without
// it to be refused.
constexpr const char* kIssuerBase = "https://issuer.zp.test";
constexpr const char* kClientId = "zp-client";

// Makes the text one word for the shell. Nothing can be escaped inside single quotes, so a quote
// in the text closes them, adds an escaped quote and opens them again: a'b becomes 'a'\''b'. The
// JSON passed to the signing script relies on this, being full of double quotes and braces.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the command through the shell and returns what it wrote to standard output. A non-zero exit
// fails the running test with the command as its message, but the output is still returned and the
// caller goes on.
std::string Run(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    std::size_t n;
    // Reads to the end before pclose, so that the command can finish writing however long its
    // output is. Appending by count keeps zero bytes.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

// Two hex digits make one byte: "01FF" gives 01 and FF. An odd digit at the end is dropped, and
// std::stoi throws where a pair does not start with a hex digit.
std::string Unhex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// One key in the two forms the tests need: the PEM file for openssl to sign with, and the raw
// public numbers that the library verifies with.
struct RsaKey {
    std::filesystem::path pem;
    std::string modulus; // unsigned big-endian bytes
    std::string exponent;
};

RsaKey MakeKey(const std::filesystem::path& dir, const std::string& name, int bits)
{
    RsaKey key{dir / (name + ".pem"), {}, "\x01\x00\x01"};
    // The length is given because the literal holds a zero byte; without it the string would end
    // after the first byte. The three bytes are 65537, the public exponent openssl genrsa uses by
    // default.
    key.exponent = std::string("\x01\x00\x01", 3);
    // Only the progress output is discarded; a failed generation still shows through the exit
    // status that Run() checks.
    Run("openssl genrsa -out " + Quote(key.pem) + " " + std::to_string(bits) + " 2>/dev/null");
    auto modulus = Run("openssl rsa -in " + Quote(key.pem) + " -noout -modulus");
    // openssl prints "Modulus=" and the hex digits on one line. The prefix goes here and the line
    // end in the next step, leaving digits only for Unhex(): 512 of them, so 256 bytes, for a
    // 2048-bit key.
    modulus = modulus.substr(modulus.find('=') + 1);
    modulus.erase(modulus.find_last_not_of("\r\n") + 1);
    key.modulus = Unhex(modulus);
    return key;
}

// The digest is chosen apart from the header's alg, and nothing here makes them agree. A caller
// that changes one must change the other, unless the mismatch is what it tests.
std::string Sign(const RsaKey& key, const json& header, const json& payload, const std::string& digest = "sha256")
{
    const auto script = ZpTest::SourceDir() / "tests/vesmar/jwt_sign.sh";
    return Run(Quote(script) + " rsa " + Quote(key.pem) + " " + digest + " " + Quote(header.dump()) + " " +
               Quote(payload.dump()));
}

// Like Sign(), but the script gets a shared secret in place of a key file.
std::string SignHmac(const std::string& secret, const json& header, const json& payload)
{
    const auto script = ZpTest::SourceDir() / "tests/vesmar/jwt_sign.sh";
    return Run(Quote(script) + " hmac " + Quote(secret) + " sha256 " + Quote(header.dump()) + " " +
               Quote(payload.dump()));
}

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

json GoodHeader() { return {{"alg", "RS256"}, {"typ", "JWT"}, {"kid", "key-1"}}; }

// Together with GoodHeader() and TokenResponse(), this is the valid starting point that the tables
// change in one respect per row. The times are taken at each call, so exp lies an hour ahead
// whenever the token is made.
json GoodPayload()
{
    return {{"iss", std::string(kIssuerBase) + "/"},
            {"sub", "user-1"},
            {"aud", json::array({kClientId})},
            {"exp", Now() + 3600},
            {"iat", Now()},
            {"nonce", "n-1"},
            {"email", "a@example.com"}};
}

json TokenResponse(const std::string& idToken)
{
    return {{"access_token", "AT"},  {"access_token_creation_date", Now()},
            {"expires_in", 3600},    {"id_token", idToken},
            {"refresh_token", "RT"}, {"token_type", "Bearer"}};
}

class VesmarJwt : public testing::Test {
protected:
    // Key generation is slow, so the three keys are made once for the suite; tests must not change
    // them. The preferences name the issuer that the tokens' iss is checked against.
    static void SetUpTestSuite()
    {
        const auto dir = ZpTest::MakeScratchDir("jwt-keys");
        key = MakeKey(dir, "main", 2048);
        otherKey = MakeKey(dir, "other", 2048);
        shortKey = MakeKey(dir, "short", 1024);
        VesmarTest::WriteLibraryPreferences({{kAuthBaseUrlKey, kIssuerBase}});
    }
    static void TearDownTestSuite() { VesmarTest::RemoveLibraryPreferences(); }

    // Verifies with the main key whatever key signed the token, so a token signed with otherKey
    // has to fail here. A null result means refused.
    static std::unique_ptr<Token> Validate(const json& response, const std::string& clientId = kClientId,
                                           ExpiryCheck expiry = ExpiryCheck::RefuseExpired)
    {
        return validateTokenResponse(response.dump(), key.modulus, key.exponent, clientId, expiry);
    }

    static RsaKey key, otherKey, shortKey;
};
RsaKey VesmarJwt::key, VesmarJwt::otherKey, VesmarJwt::shortKey;

TEST_F(VesmarJwt, OpensslSignedTokensPass)
{
    // Writing out the first pair's type lets the bare braces after it convert to the same type.
    // The header's alg and the signing digest move together in each round.
    for (const auto& [alg, digest] : {std::pair{"RS256", "sha256"}, {"RS384", "sha384"}, {"RS512", "sha512"}}) {
        auto header = GoodHeader();
        header["alg"] = alg;
        const auto idToken = Sign(key, header, GoodPayload(), digest);
        const auto decoded = verifyJwtSignature(idToken, key.modulus, key.exponent);
        ASSERT_TRUE(decoded.is_object()) << alg;
        EXPECT_EQ(decoded["header"], header);
        EXPECT_EQ(decoded["payload"]["sub"], "user-1");
    }

    const auto idToken = Sign(key, GoodHeader(), GoodPayload());
    auto response = TokenResponse(idToken);
    // The access token's hour, counted from this date, is long over, yet the response must pass:
    // the expiry check goes by the ID token's exp. The fixed value also shows that the date is
    // taken from the response, not from the clock.
    response["access_token_creation_date"] = 1700000000;
    const auto token = Validate(response);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->accessToken, "AT");
    EXPECT_EQ(token->refreshToken, "RT");
    EXPECT_EQ(token->expiresIn, 3600);
    EXPECT_EQ(token->accessTokenCreationDate.time_since_epoch(), std::chrono::seconds(1700000000));
    EXPECT_EQ(token->idToken.raw, idToken);
    EXPECT_EQ(getClaim(token->idToken, "nonce"), "n-1");
    EXPECT_EQ(getClaim(token->idToken, "exp"), "") << "not a string";
    EXPECT_EQ(getAudience(token->idToken, "aud"), std::vector<std::string>{kClientId});
}

TEST_F(VesmarJwt, AcceptedVariants)
{
    // Each row may change the header and payload before signing, and give members to lay over the
    // response. The aud row with a 7 in it shows that an entry of another type is passed over. An
    // exp 30 seconds ago passes under the default check, while one a day old needs AcceptExpired.
    const struct {
        const char* what;
        std::function<void(json& header, json& payload, json& response)> change;
        std::string clientId = kClientId;
        ExpiryCheck expiry = ExpiryCheck::RefuseExpired;
    } cases[] = {
        {"no typ", [](json& h, json&, json&) { h.erase("typ"); }},
        {"aud a single string", [](json&, json& p, json&) { p["aud"] = kClientId; }},
        {"aud among others",
         [](json&, json& p, json&) {
             p["aud"] = {"x", 7, kClientId};
         }},
        {"no aud without client id", [](json&, json& p, json&) { p.erase("aud"); }, ""},
        {"lower-case bearer", [](json&, json&, json& r) { r["token_type"] = "bearer"; }},
        {"expired on restore", [](json&, json& p, json&) { p["exp"] = Now() - 86400; }, kClientId,
         ExpiryCheck::AcceptExpired},
        {"within the clock skew", [](json&, json& p, json&) { p["exp"] = Now() - 30; }},
        {"extra members",
         [](json& h, json& p, json& r) {
             h["x5t"] = "x";
             p["extra"] = {1};
             r["scope"] = "openid";
         }},
    };
    for (const auto& c : cases) {
        auto header = GoodHeader();
        auto payload = GoodPayload();
        json response;
        // Must come before Sign(), so that the signature covers the changed header and payload and
        // the row tests only the variant itself.
        c.change(header, payload, response);
        auto full = TokenResponse(Sign(key, header, payload));
        // Stays null unless the row assigned a member, and update() throws when given null.
        if (response.is_object())
            full.update(response);
        EXPECT_TRUE(Validate(full, c.clientId, c.expiry)) << c.what;
    }
}

TEST_F(VesmarJwt, ExpiresInIsReadAsThirtyTwoBits)
{
    const auto idToken = Sign(key, GoodHeader(), GoodPayload());
    // No value here makes the response invalid; it is converted instead. A fraction is cut off, a
    // string counts as 0, and a large number keeps its low 32 bits: 4294967296 is 2 to the 32nd,
    // so adding 5 leaves 5. A missing expires_in is refused, as RejectedTokens shows.
    const struct {
        json value;
        std::int64_t seconds;
    } cases[] = {{true, 1}, {3600.9, 3600}, {"3600", 0}, {4294967296LL + 5, 5}, {-1, -1}};
    for (const auto& c : cases) {
        auto response = TokenResponse(idToken);
        response["expires_in"] = c.value;
        const auto token = Validate(response);
        ASSERT_TRUE(token) << c.value;
        EXPECT_EQ(token->expiresIn, c.seconds) << c.value;
    }
}

TEST_F(VesmarJwt, RejectedTokens)
{
    const auto good = Sign(key, GoodHeader(), GoodPayload());
    // Signs after the change, as withPayload does below, so the signature is right and the changed
    // member is the only ground for refusal.
    auto withHeader = [](std::function<void(json&)> change) {
        auto header = GoodHeader();
        change(header);
        return Sign(key, header, GoodPayload());
    };
    auto withPayload = [](std::function<void(json&)> change) {
        auto payload = GoodPayload();
        change(payload);
        return Sign(key, GoodHeader(), payload);
    };
    auto flippedSignatureBit = [&] {
        auto token = good;
        // The tenth character of the signature, well away from its end: the last base64 character
        // of a 256-byte signature carries four unused bits, and a change there might leave the
        // bytes as they were.
        char& c = token[token.rfind('.') + 10];
        c = c == 'A' ? 'B' : 'A'; // one base64 character: a changed bit in the signature
        return token;
    };
    auto hmacHeader = GoodHeader();
    hmacHeader["alg"] = "HS256";
    auto noneHeader = GoodHeader();
    noneHeader["alg"] = "none";
    const auto noneSigned = Sign(key, noneHeader, GoodPayload());
    // Cuts the signature but keeps the dot before it, so the token still has three parts, the last
    // one empty.
    const auto unsignedToken = noneSigned.substr(0, noneSigned.rfind('.') + 1);
    auto rs384Header = GoodHeader();
    rs384Header["alg"] = "RS384";

    // Rows that spoil the token leave the response alone through the default function; rows that
    // spoil the response carry the good token. "BEARER" is refused although "Bearer" and "bearer"
    // pass, so the token type is not compared without regard to case.
    const struct {
        const char* what;
        std::string idToken;
        std::function<void(json&)> response = [](json&) {};
    } cases[] = {
        {"no dot", "abc"},
        {"one dot", good.substr(0, good.rfind('.'))},
        {"header not JSON", "bm90IGpzb24" + good.substr(good.find('.'))},
        {"typ lower case", withHeader([](json& h) { h["typ"] = "jwt"; })},
        {"typ not a string", withHeader([](json& h) { h["typ"] = 1; })},
        {"HS256 header, HMAC signature", SignHmac("secret", hmacHeader, GoodPayload())},
        {"alg none, no signature", unsignedToken},
        {"alg missing", withHeader([](json& h) { h.erase("alg"); })},
        {"alg does not match the digest", Sign(key, rs384Header, GoodPayload(), "sha256")},
        {"iss without the trailing slash", withPayload([](json& p) { p["iss"] = kIssuerBase; })},
        {"iss of another server", withPayload([](json& p) { p["iss"] = "https://evil.test/"; })},
        {"no iss", withPayload([](json& p) { p.erase("iss"); })},
        {"no sub", withPayload([](json& p) { p.erase("sub"); })},
        {"empty sub", withPayload([](json& p) { p["sub"] = ""; })},
        {"no exp", withPayload([](json& p) { p.erase("exp"); })},
        {"exp not a number", withPayload([](json& p) { p["exp"] = "soon"; })},
        {"no iat", withPayload([](json& p) { p.erase("iat"); })},
        {"expired", withPayload([](json& p) { p["exp"] = Now() - 3600; })},
        {"aud of another client", withPayload([](json& p) { p["aud"] = "other"; })},
        {"aud array without us", withPayload([](json& p) { p["aud"] = {"other"}; })},
        {"no aud", withPayload([](json& p) { p.erase("aud"); })},
        {"one flipped signature bit", flippedSignatureBit()},
        {"payload changed after signing",
         good.substr(0, good.find('.') + 1) + "eyJzdWIiOiJ4In0" + good.substr(good.rfind('.'))},
        {"signed by another key", Sign(otherKey, GoodHeader(), GoodPayload())},
        {"BEARER", good, [](json& r) { r["token_type"] = "BEARER"; }},
        {"token type mac", good, [](json& r) { r["token_type"] = "mac"; }},
        {"no access token", good, [](json& r) { r.erase("access_token"); }},
        {"empty refresh token", good, [](json& r) { r["refresh_token"] = ""; }},
        {"no expires_in", good, [](json& r) { r.erase("expires_in"); }},
        {"no creation date", good, [](json& r) { r.erase("access_token_creation_date"); }},
        {"id_token not a string", good, [](json& r) { r["id_token"] = 5; }},
    };
    for (const auto& c : cases) {
        auto response = TokenResponse(c.idToken);
        // Works on the whole response, unlike the overlay in AcceptedVariants, because several
        // rows erase a member.
        c.response(response);
        EXPECT_FALSE(Validate(response)) << c.what;
    }
    // Text that is not a JSON object must give null as well; an exception would fail the test.
    EXPECT_FALSE(validateTokenResponse("not json", key.modulus, key.exponent, kClientId));
    EXPECT_FALSE(validateTokenResponse("[]", key.modulus, key.exponent, kClientId));
    EXPECT_FALSE(validateTokenResponse("", key.modulus, key.exponent, kClientId));
}

TEST_F(VesmarJwt, WeakOrBrokenKeysVerifyNothing)
{
    // Signed by the very key it is checked with, so only the key's size can be the reason for
    // refusing it.
    const auto shortToken = Sign(shortKey, GoodHeader(), GoodPayload());
    EXPECT_TRUE(verifyJwtSignature(shortToken, shortKey.modulus, shortKey.exponent).is_null())
        << "a 1024-bit key is refused even when the signature is right";
    const auto good = Sign(key, GoodHeader(), GoodPayload());
    EXPECT_TRUE(verifyJwtSignature(good, "", "").is_null());
    // Raising to the power 1 changes nothing, so with this exponent a padded digest would count as
    // its own signature. The next line's 01 00 00 is 65536; no RSA key can have an even exponent.
    EXPECT_TRUE(verifyJwtSignature(good, key.modulus, std::string("\x01", 1)).is_null()) << "exponent 1";
    EXPECT_TRUE(verifyJwtSignature(good, key.modulus, std::string("\x01\x00\x00", 3)).is_null()) << "even exponent";
    EXPECT_TRUE(verifyJwtSignature(good, otherKey.modulus, otherKey.exponent).is_null());
    // The same token passes with its own key, which shows that the refusals above come from the
    // keys and not from the token.
    EXPECT_FALSE(verifyJwtSignature(good, key.modulus, key.exponent).is_null());
}

// The kid is read from the response text alone: no key is passed, so a result says nothing about
// whether the signature holds. Whatever cannot be read gives an empty string, not an error.
TEST_F(VesmarJwt, HeaderKid)
{
    const auto good = Sign(key, GoodHeader(), GoodPayload());
    EXPECT_EQ(jwtHeaderKid(TokenResponse(good).dump()), "key-1");
    const struct {
        const char* what;
        std::string text;
    } empty[] = {
        {"empty text", ""},
        {"not JSON", "{"},
        {"no id_token", R"({"access_token":"x"})"},
        {"id_token without a dot", R"({"id_token":"abc"})"},
        {"kid not a string", json{{"id_token", Sign(key, {{"alg", "RS256"}, {"kid", 1}}, GoodPayload())}}.dump()},
    };
    for (const auto& c : empty)
        EXPECT_EQ(jwtHeaderKid(c.text), "") << c.what;
}

TEST_F(VesmarJwt, ClaimsOfAHeldToken)
{
    // Built by hand in the shape verifyJwtSignature returns, an object with header and payload;
    // the claim readers look at this decoded part and need no valid raw token.
    IdToken idToken{
        "raw",
        {{"header", json::object()}, {"payload", {{"sub", "s"}, {"n", 1}, {"list", {"a", "", 3, "b"}}, {"one", "x"}}}}};
    EXPECT_EQ(getClaim(idToken, "sub"), "s");
    EXPECT_EQ(getClaim(idToken, "n"), "");
    EXPECT_EQ(getClaim(idToken, "missing"), "");
    // The empty string and the 3 are left out and the order is kept. A single string, as in the
    // next line, becomes a list of one.
    EXPECT_EQ(getAudience(idToken, "list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(getAudience(idToken, "one"), std::vector<std::string>{"x"});
    EXPECT_TRUE(getAudience(idToken, "n").empty());
    EXPECT_TRUE(getAudience(idToken, "missing").empty());
    // A token that was never decoded holds null, and the readers must answer with empty results
    // instead of throwing.
    const IdToken none{"", nullptr};
    EXPECT_EQ(getClaim(none, "sub"), "");
    EXPECT_TRUE(getAudience(none, "aud").empty());
}

} // namespace
