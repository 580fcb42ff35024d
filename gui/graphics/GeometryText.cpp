#include "gui/graphics/GeometryText.h"

#include "foundation/text/StringTokenizer.h"
#include "gui/graphics/NumberText.h"

#include <algorithm>
#include <array>
#include <cstring>

using VFoundation::SString;

namespace VCtrl {

namespace {

// Up to N non-negative integers from a coordinate text: each character of `ignored` becomes a
// blank and each of `separators` a comma, every blank goes, and the rest is read piece by
// piece between commas. Numbers that are missing, unreadable or negative are 0.
template <size_t N>
std::array<int, N> ReadCoordinates(const SString& text, const char* ignored, const char* separators)
{
    SString cleaned = text;
    for (char& c : cleaned.Str()) {
        if (c == '\0')
            continue;
        if (std::strchr(ignored, c))
            c = ' ';
        else if (std::strchr(separators, c))
            c = ',';
    }
    cleaned.Trim(SString::kTrimEveryWhitespace);

    std::array<int, N> values{};
    VFoundation::StringTokenizer tokens(cleaned, ',');
    SString token;
    for (size_t i = 0; i < N && tokens.NextToken(token); ++i)
        values[i] = std::max(ReadLeadingInt(token.c_str()), 0);
    return values;
}

} // namespace

SString FormatRect(const TRect<int>& rect)
{
    return VFoundation::FormatString("%d, %d, %d, %d", rect.x, rect.y, rect.w, rect.h);
}

SString FormatPoint(const TPoint<int>& point) { return VFoundation::FormatString("%d, %d", point.x, point.y); }

void ParseRect(TRect<int>& rect, const SString& text)
{
    const auto values = ReadCoordinates<4>(text, "[]{}()x:", "ywh");
    rect = TRect<int>(values[0], values[1], values[2], values[3]);
}

void ParsePoint(TPoint<int>& point, const SString& text)
{
    const auto values = ReadCoordinates<2>(text, "[]{}()x:", "y");
    point = TPoint<int>(values[0], values[1]);
}

} // namespace VCtrl
