#pragma once

// The tokens of one accepted token response and the RSA keys that sign ID tokens.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <string>

namespace vantrix::vesmar::internal {

// An RSA public key: modulus and exponent as unsigned big-endian byte strings.
struct JwtKey {
    std::string modulus;
    std::string exponent;
};

struct IdToken {
    std::string raw;        // the compact token as received
    nlohmann::json decoded; // {"header": {...}, "payload": {...}}
};

using TokenTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

struct Token {
    std::string accessToken;
    TokenTime accessTokenCreationDate{};
    std::int64_t expiresIn = 0; // seconds
    std::string refreshToken;
    IdToken idToken;
};

} // namespace vantrix::vesmar::internal
