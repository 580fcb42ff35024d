// The lenient base64 decoder must take any text without failing; encoding then decoding any
// bytes must give them back.

#include "lib/vesmar/internal/Base64.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vantrix::vesmar::internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string decoded;
    for (bool urlSafe : {true, false}) {
        base64Decode(decoded, input, urlSafe);
        if (decoded.size() > (size + 3) / 4 * 3)
            std::abort();
    }
    std::string encoded;
    base64UrlEncode(encoded, input, false);
    base64Decode(decoded, encoded, true);
    if (decoded != input)
        std::abort();
    return 0;
}
