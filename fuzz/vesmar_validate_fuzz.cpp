// Feeds arbitrary text to every entry point that reads a token response or a compact ID
// token. Whatever the bytes, nothing may throw, crash or read out of bounds; a token that
// verifies must carry what acceptance promises.

#include "lib/vesmar/internal/JwtValidation.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vantrix::vesmar::internal;

namespace {

// The public half of the key that signed the seed corpus (2048 bits, exponent 65537).
constexpr const char* kModulusHex =
    "ACCC11EE9370C9071805168D5856AF72DA338E7AF74BC9BEC1BD5BCD836C2DAE754CCA7B5D3547C476355EAD97C532A27224DA3452D9A8F20C9DD98105AEA129991D2A2AD89217C6823152DBB9B4C6EBA8F1A0F32E0CDD8E020090A0AEA3EC6B85D393D311507769A3C3F79C6AEF1A277687DBD413AB51B8FC3DE23029657F2BA78FD1E8F1A3CDFD98707582F4E91547CD4225933629131B35E773170390629702E1F5DBD608423987FB02FF9F85AFAC204D315B11A73AB5E97D1A94475B8B7883E46779F867300E24592A3D5A2DAC6B8558B1C7FA413A8C4FA806CFB1C0AD90A44C4CEC46D2728EB152FDA33103DFB5896045EA8811E5B6AB60519B28401BE9";

std::string Unhex(const char* hex)
{
    std::string bytes;
    for (const char* p = hex; p[0] && p[1]; p += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string modulus = Unhex(kModulusHex);
    static const std::string exponent("\x01\x00\x01", 3);
    const std::string text(reinterpret_cast<const char*>(data), size);

    jwtHeaderKid(text);
    const auto decoded = verifyJwtSignature(text, modulus, exponent);
    if (!decoded.is_null() && !(decoded.contains("header") && decoded.contains("payload")))
        std::abort();
    for (auto expiry : {ExpiryCheck::RefuseExpired, ExpiryCheck::AcceptExpired}) {
        const auto token = validateTokenResponse(text, modulus, exponent, "zp-client", expiry);
        if (token &&
            (token->accessToken.empty() || token->refreshToken.empty() || getClaim(token->idToken, "sub").empty()))
            std::abort();
        if (token)
            getAudience(token->idToken, "aud");
    }
    return 0;
}
