#pragma once

// Acceptance of token responses: structure, Bearer type, and an ID token whose RSA signature
// verifies with the key it names, issued by our authorisation server for our client and not
// expired. Every outcome is a value; nothing throws and nothing is logged.

#include "lib/vesmar/internal/Token.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vantrix::vesmar::internal {

// Clock difference tolerated between us and the authorisation server.
inline constexpr std::chrono::seconds kTokenClockSkew{120};

// Whether an ID token past its "exp" is refused. Fresh responses (code exchange, refresh)
// must not be expired; a restored token may be, since the refresh rule renews it.
enum class ExpiryCheck { RefuseExpired, AcceptExpired };

// The "kid" of the header of the response's "id_token"; "" when there is none.
std::string jwtHeaderKid(const std::string& tokenResponse);
// The "sub" of the payload of the response's "id_token", unverified: for a response that was
// verified when it was stored. "" when there is none.
std::string idTokenSubject(const std::string& tokenResponse);

// {"header", "payload"} when the compact token's RS256/RS384/RS512 signature verifies with
// the key (at least 2048 bits), else null. A "typ" other than "JWT" fails; a missing one passes.
nlohmann::json verifyJwtSignature(const std::string& compactToken, const std::string& modulus,
                                  const std::string& exponent);

// The accepted token, or empty. An empty client id skips the audience test; when given,
// "aud" must be that id or an array holding it.
std::unique_ptr<Token> validateTokenResponse(const std::string& tokenResponse, const std::string& modulus,
                                             const std::string& exponent, const std::string& clientId,
                                             ExpiryCheck expiry = ExpiryCheck::RefuseExpired);

// A string claim of the payload, or "".
std::string getClaim(const IdToken& idToken, const std::string& name);

// The claim's non-empty string elements when it is an array, the claim itself when it is a
// non-empty string (a single audience is commonly sent that way); else an empty list.
std::vector<std::string> getAudience(const IdToken& idToken, const std::string& name);

} // namespace vantrix::vesmar::internal
