/*
 * Turns a server's token response into an accepted Token, or null at the first failed test.
 * validateTokenResponse checks the response's shape, hands the ID token to verifyJwtSignature, and
 * reads claims from the decoded payload once the signature has held. The signature step cuts the
 * token at its dots, picks the hash from the header and passes the key's raw bytes to Crypto++.
 * The decoded header and payload stay in the Token, where getClaim and getAudience read them later
 * without further checks. No state is shared between calls.
 */
#include "lib/vesmar/internal/JwtValidation.h"

#include "lib/vesmar/internal/Base64.h"
#include "lib/vesmar/internal/Json.h"
#include "lib/vesmar/internal/Utils.h"

#include <cryptopp/filters.h>
#include <cryptopp/integer.h>
#include <cryptopp/pssr.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <limits>

namespace vantrix::vesmar::internal {

namespace {

// Shorter RSA keys are within reach of factoring; longer ones only cost time.
constexpr unsigned kMinKeyBits = 2048;
constexpr unsigned kMaxKeyBits = 16384;

enum class SignatureHash { Sha256, Sha384, Sha512 };

// The header's "alg" must name an RSA PKCS #1 v1.5 scheme: the keys are RSA keys, and
// accepting any other name (an HMAC or "none") would let the token pick a weaker check.
bool hashForAlgorithm(const std::string& alg, SignatureHash& hash)
{
    // The comparison is exact, so "rs256" is refused, as is the "" that stringMember gives for a
    // missing "alg".
    if (alg == "RS256")
        hash = SignatureHash::Sha256;
    else if (alg == "RS384")
        hash = SignatureHash::Sha384;
    else if (alg == "RS512")
        hash = SignatureHash::Sha512;
    else
        return false;
    return true;
}

// The decoder's return value is not used: bytes that are not JSON become null in parseJson, and
// callers catch that through is_object or through stringMember's empty answer.
nlohmann::json decodeJsonPart(std::string_view part)
{
    std::string bytes;
    base64Decode(bytes, part, true);
    return parseJson(bytes);
}

// BitCount ignores leading zero bits, so the number's real size counts and not its byte length:
// 256 bytes starting with 0x7F make 2047 bits and are refused. An empty modulus is zero, has 0
// bits and fails as well. The usual exponent 65537 passes; 1 is excluded because raising to it
// changes nothing.
bool usableKey(const CryptoPP::Integer& n, const CryptoPP::Integer& e)
{
    const unsigned bits = n.BitCount();
    return bits >= kMinKeyBits && bits <= kMaxKeyBits && n.IsOdd() && e.IsOdd() && e > CryptoPP::Integer::One() &&
           e < n;
}

template <typename Hash>
bool verifyWith(const CryptoPP::Integer& n, const CryptoPP::Integer& e, const std::string& signedText,
                const std::string& signature)
{
    using Verifier = typename CryptoPP::RSASS<CryptoPP::PKCS1v15, Hash>::Verifier;
    CryptoPP::RSAFunction publicKey;
    publicKey.Initialize(n, e);
    Verifier verifier(publicKey);
    // The filter below takes the last SignatureLength() bytes of its input as the signature, 256
    // for a 2048-bit key. With a signature of another size that cut would fall in the wrong place,
    // so the size is settled first.
    if (signature.size() != verifier.SignatureLength())
        return false;
    bool valid = false;
    // Passing true pumps all the input inside the constructor, so the result is in valid by the
    // next statement. PUT_RESULT without the throwing flag reports a mismatch as a zero byte. The
    // source owns the filter and the filter owns the sink, hence no delete.
    CryptoPP::StringSource source(signedText + signature, true,
                                  new CryptoPP::SignatureVerificationFilter(
                                      verifier,
                                      new CryptoPP::ArraySink(reinterpret_cast<CryptoPP::byte*>(&valid), sizeof valid),
                                      CryptoPP::SignatureVerificationFilter::SIGNATURE_AT_END |
                                          CryptoPP::SignatureVerificationFilter::PUT_RESULT));
    return valid;
}

bool signatureVerifies(SignatureHash hash, const std::string& modulus, const std::string& exponent,
                       const std::string& signedText, const std::string& signature)
{
    try {
        // Integer reads the bytes as one unsigned big-endian number: 01 00 01 gives 65537. The
        // caller must pass decoded bytes, not Base64 text.
        const CryptoPP::Integer n(reinterpret_cast<const CryptoPP::byte*>(modulus.data()), modulus.size());
        const CryptoPP::Integer e(reinterpret_cast<const CryptoPP::byte*>(exponent.data()), exponent.size());
        if (!usableKey(n, e))
            return false;
        switch (hash) {
        case SignatureHash::Sha256: return verifyWith<CryptoPP::SHA256>(n, e, signedText, signature);
        case SignatureHash::Sha384: return verifyWith<CryptoPP::SHA384>(n, e, signedText, signature);
        case SignatureHash::Sha512: return verifyWith<CryptoPP::SHA512>(n, e, signedText, signature);
        }
    } catch (...) {
    }
    return false;
}

// Compares whole strings, case included. An array passes as soon as one string element matches;
// elements of other types are skipped, and an empty array fails.
bool audienceHolds(const nlohmann::json& payload, const std::string& clientId)
{
    const auto it = payload.find("aud");
    if (it == payload.end())
        return false;
    if (it->is_string())
        return it->get_ref<const std::string&>() == clientId;
    if (!it->is_array())
        return false;
    return std::any_of(it->begin(), it->end(), [&](const nlohmann::json& element) {
        return element.is_string() && element.get_ref<const std::string&>() == clientId;
    });
}

bool expired(const nlohmann::json& payload)
{
    const auto it = payload.find("exp");
    // A token without a numeric "exp" counts as expired, so a missing limit cannot pass for an
    // endless one.
    if (it == payload.end() || !it->is_number())
        return true;
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // With "exp" at 1000 and the 120 seconds of tolerance, the token still holds at 1120 and is
    // expired at 1121.
    return intMember(payload, "exp") + kTokenClockSkew.count() < now;
}

// Reduces a JSON number to its low 32 bits read as signed: 3600 stays 3600, 4294967297 becomes 1
// and 4294967295 becomes -1. Booleans count as 1 or 0, and a string such as "3600" gives 0.
std::int64_t lowThirtyTwoBits(const nlohmann::json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (!value.is_number())
        return 0;
    // intMember reads named members, so the bare value is wrapped in an object to reuse its
    // handling of fractions and out-of-range numbers.
    nlohmann::json holder = {{"v", value}};
    const auto whole = static_cast<std::uint64_t>(intMember(holder, "v"));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(whole & 0xFFFFFFFFu));
}

} // namespace

namespace {

// Part `index` (0 header, 1 payload) of the response's "id_token", decoded; null when missing.
nlohmann::json idTokenPart(const std::string& tokenResponse, int index)
{
    if (tokenResponse.empty())
        return nullptr;
    const auto idToken = stringMember(parseJson(tokenResponse), "id_token");
    const auto first = idToken.find('.');
    if (first == std::string::npos)
        return nullptr;
    const std::string_view token(idToken);
    if (index == 0)
        return decodeJsonPart(token.substr(0, first));
    const auto second = idToken.find('.', first + 1);
    if (second == std::string::npos)
        return nullptr;
    // In "aaa.bbb.ccc" the dots are at 3 and 7, so the payload starts at 4 and is 7 - 3 - 1 = 3
    // characters long.
    return decodeJsonPart(token.substr(first + 1, second - first - 1));
}

} // namespace

std::string jwtHeaderKid(const std::string& tokenResponse)
{
    // No signature has been tested at this point, so the value is merely what the token says of
    // itself. A null part gives "" through stringMember.
    return stringMember(idTokenPart(tokenResponse, 0), "kid");
}

std::string idTokenSubject(const std::string& tokenResponse)
{
    return stringMember(idTokenPart(tokenResponse, 1), "sub");
}

nlohmann::json verifyJwtSignature(const std::string& compactToken, const std::string& modulus,
                                  const std::string& exponent)
{
    const auto p1 = compactToken.find('.');
    if (p1 == std::string::npos)
        return nullptr;
    const auto p2 = compactToken.find('.', p1 + 1);
    if (p2 == std::string::npos)
        return nullptr;
    const std::string_view token(compactToken);
    auto header = decodeJsonPart(token.substr(0, p1));
    auto payload = decodeJsonPart(token.substr(p1 + 1, p2 - p1 - 1));
    if (!header.is_object() || !payload.is_object())
        return nullptr;
    // A "typ" that is present but not a string reads as "" and is refused like a wrong one.
    if (header.contains("typ") && stringMember(header, "typ") != "JWT")
        return nullptr;
    SignatureHash hash{};
    if (!hashForAlgorithm(stringMember(header, "alg"), hash))
        return nullptr;
    std::string signature;
    base64Decode(signature, token.substr(p2 + 1), true);
    // The signature covers the encoded text as received, "aaa.bbb" in "aaa.bbb.ccc". It is cut
    // from the token and not rebuilt from the parsed JSON, whose bytes could differ.
    if (!signatureVerifies(hash, modulus, exponent, compactToken.substr(0, p2), signature))
        return nullptr;
    return nlohmann::json{{"header", std::move(header)}, {"payload", std::move(payload)}};
}

std::unique_ptr<Token> validateTokenResponse(const std::string& tokenResponse, const std::string& modulus,
                                             const std::string& exponent, const std::string& clientId,
                                             ExpiryCheck expiry)
{
    const auto response = parseJson(tokenResponse);
    if (!hasMembers(response, {"access_token", "access_token_creation_date", "expires_in", "id_token", "refresh_token",
                               "token_type"}))
        return nullptr;
    const auto tokenType = stringMember(response, "token_type");
    if (tokenType != "Bearer" && tokenType != "bearer")
        return nullptr;
    auto token = std::make_unique<Token>();
    token->accessToken = stringMember(response, "access_token");
    token->refreshToken = stringMember(response, "refresh_token");
    token->idToken.raw = stringMember(response, "id_token");
    // hasMembers lets a number or an object through; those read as "" here, so an "access_token"
    // of 5 is refused at this point.
    if (token->accessToken.empty() || token->refreshToken.empty() || token->idToken.raw.empty())
        return nullptr;

    auto decoded = verifyJwtSignature(token->idToken.raw, modulus, exponent);
    if (!hasMembers(decoded, {"header", "payload"}))
        return nullptr;
    const auto& payload = decoded["payload"];
    if (!hasMembers(decoded["header"], {"alg"}) || !hasMembers(payload, {"exp", "iat", "iss", "sub"}))
        return nullptr;
    // A numeric "sub" also reads as "" and fails. The issuer must equal the base URL plus a slash;
    // the same address without it is refused.
    if (stringMember(payload, "sub").empty() || stringMember(payload, "iss") != authBaseUrl() + "/")
        return nullptr;
    if (!clientId.empty() && !audienceHolds(payload, clientId))
        return nullptr;
    // AcceptExpired drops just this time test: "exp" still had to be present above.
    if (expiry == ExpiryCheck::RefuseExpired && expired(payload))
        return nullptr;

    const auto creationSeconds = intMember(response, "access_token_creation_date");
    // Seconds are held within 9,223,372,036,854 either way, so multiplying them by a million still
    // fits a signed 64-bit count.
    constexpr auto kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1'000'000;
    token->accessTokenCreationDate =
        TokenTime(std::chrono::seconds(std::clamp<std::int64_t>(creationSeconds, -kMaxSeconds, kMaxSeconds)));
    // The const operator[] requires the member to exist, which hasMembers established at the top.
    token->expiresIn = lowThirtyTwoBits(response["expires_in"]);
    token->idToken.decoded = std::move(decoded);
    return token;
}

std::string getClaim(const IdToken& idToken, const std::string& name)
{
    // When decoded is not an object, end() stands in for "not found" and the claim reads as "".
    const auto it = idToken.decoded.is_object() ? idToken.decoded.find("payload") : idToken.decoded.end();
    if (it == idToken.decoded.end())
        return {};
    return stringMember(*it, name);
}

std::vector<std::string> getAudience(const IdToken& idToken, const std::string& name)
{
    std::vector<std::string> audience;
    if (!idToken.decoded.is_object() || !idToken.decoded.contains("payload"))
        return audience;
    const auto& payload = idToken.decoded["payload"];
    if (!payload.is_object() || !payload.contains(name))
        return audience;
    const auto& claim = payload[name];
    // Empty strings and non-string elements are left out: ["a", "", 5, "b"] gives "a" and "b", in
    // that order.
    if (claim.is_string() && !claim.get_ref<const std::string&>().empty())
        audience.push_back(claim.get<std::string>());
    if (claim.is_array())
        for (const auto& element : claim)
            if (element.is_string() && !element.get_ref<const std::string&>().empty())
                audience.push_back(element.get<std::string>());
    return audience;
}

} // namespace vantrix::vesmar::internal
