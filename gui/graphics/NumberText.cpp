#include "gui/graphics/NumberText.h"

#include "foundation/text/SString.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace VCtrl {

int ReadLeadingInt(const char* text)
{
    if (!text)
        return 0;
    char* end = nullptr;
    // strtoll saturates at the long long limits, which the clamp then narrows to int.
    const long long value = std::strtoll(text, &end, 10);
    if (end == text)
        return 0;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

uint32_t ReadLeadingHex32(const char* text)
{
    if (!text)
        return 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 16);
    if (end == text)
        return 0;
    return static_cast<uint32_t>(std::min<unsigned long long>(value, UINT32_MAX));
}

float ReadLeadingFloat(const char* text)
{
    double value = 0.0;
    if (!text || !VFoundation::SString(text).TryToDouble(value) || std::isnan(value))
        return 0.0f;
    return static_cast<float>(std::clamp<double>(value, -FLT_MAX, FLT_MAX));
}

double ReadTypedNumber(const char* text)
{
    if (!text)
        return 0.0;
    std::string pointed(text);
    std::replace(pointed.begin(), pointed.end(), ',', '.');
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char* end = nullptr;
    // strtod_l gives the overflow its sign as HUGE_VAL, and an underflow a value near zero.
    const double value = strtod_l(pointed.c_str(), &end, classic);
    if (end == pointed.c_str() || std::isnan(value))
        return 0.0;
    return value;
}

} // namespace VCtrl
