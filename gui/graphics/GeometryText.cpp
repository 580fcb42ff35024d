#include "gui/graphics/GeometryText.h"

#include "gui/graphics/NumberText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

using VFoundation::SString;

namespace VCtrl {

namespace {

// The white space SString's trimming removes.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int ReadCoordinate(const std::string& piece) { return std::clamp(ReadLeadingInt(piece.c_str()), 0, kMaxGeometry); }

// Up to N non-negative integers from a coordinate text: each character of `ignored` becomes a
// blank and each of `separators` a comma, every blank goes, and the rest is read piece by
// piece between commas, up to the first NUL. Numbers that are missing, unreadable or negative
// are 0; larger ones than kMaxGeometry are kMaxGeometry. One pass, without a cleaned copy and a tokenizer: skins hold thousands of rectangles.
template <size_t N>
std::array<int, N> ReadCoordinates(const SString& text, const char* ignored, const char* separators)
{
    std::array<int, N> values{};
    std::string piece;
    size_t index = 0;
    for (const char* p = text.c_str(); *p && index < N; ++p) {
        const char c = *p;
        if (std::strchr(ignored, c) || IsBlank(c))
            continue;
        if (c == ',' || std::strchr(separators, c)) {
            values[index++] = ReadCoordinate(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (index < N)
        values[index] = ReadCoordinate(piece);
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
