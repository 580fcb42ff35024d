/*
 * Turns text, packed integers, floats and hues into four colour components. Integers pass through
 * ClampComponent and floats through ComponentFromFloat before they are stored, which keeps the
 * 0..255 range. Text is looked up as a registered name first, then read as hexadecimal or decimal.
 * The const variants such as Lighter copy the colour and run the modifying method on the copy.
 */
#include "gui/graphics/SColour.h"

#include "foundation/text/StringTokenizer.h"
#include "gui/graphics/NumberText.h"
#include "gui/graphics/VColour.h"

#include <algorithm>
#include <cstdint>

using VFoundation::SString;

namespace VCtrl {

namespace {

int ClampComponent(int value) { return std::clamp(value, 0, 255); }

// A scaled float component truncated toward zero and clamped; done in float first so that
// huge, infinite or NaN values (a lighter amount of -1, a wild float argument) give a valid
// component instead of an undefined conversion. NaN gives 0.
int ComponentFromFloat(float value)
{
    // Negated on purpose: comparisons with NaN are false, so NaN leaves here as well and never
    // reaches the cast.
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    return static_cast<int>(value);
}

float ClampUnit(float value) { return value > 0.0f ? std::min(value, 1.0f) : 0.0f; }

// "255, 128, 0, 255", "(255,128,0)", "r:255 g:128 b:0 a:255", ...: up to four decimal
// components red, green, blue, alpha with defaults 0, 0, 0, 255.
SColour ReadDecimalComponents(const SString& text)
{
    SString cleaned = text;
    // This test must come before the label letters are blanked, which would remove the marker.
    // "r:255 g:128" becomes "r:255,g:128" and then two numbers with leading blanks, which
    // ReadLeadingInt skips.
    if (cleaned.Find(" g:") >= 0)
        cleaned.ReplaceChar(' ', ','); // the labelled form separates its parts by blanks
    for (const char* c = "[]{}()rgba:"; *c; ++c)
        cleaned.ReplaceChar(*c, ' ');
    cleaned.Trim(SString::kTrimEveryWhitespace);

    int components[4] = {0, 0, 0, 255};
    VFoundation::StringTokenizer tokens(cleaned, ',');
    SString token;
    // Parts after the fourth are not read, and missing ones keep their default: "255, 128" gives
    // (255, 128, 0, 255).
    for (int i = 0; i < 4 && tokens.NextToken(token); ++i)
        components[i] = std::max(ReadLeadingInt(token.c_str()), 0);
    return SColour(components[0], components[1], components[2], components[3]);
}

// "#RRGGBB" or "0xRRGGBB" (note: RRGGBB, unlike the packed 0xBBGGRR of the constructor).
SColour ReadHexadecimal(const SString& text)
{
    // Only "#" is removed here, since the reader accepts "0x" itself. Short forms are not
    // expanded: "#F80" is 0x000F80 and gives (0, 15, 128).
    const uint32_t value = ReadLeadingHex32(text.WithoutPrefix("#").c_str());
    return SColour(static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                   static_cast<int>(value & 0xFF), 255);
}

} // namespace

SColour::SColour(int red, int green, int blue, int alpha) { Set(red, green, blue, alpha); }

// 0x0080FF gives (255, 128, 0) here, while the text "0x0080FF" gives (0, 128, 255). Bits above the
// low 24 are ignored.
SColour::SColour(int packed) : SColour(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF, 255) {}

SColour::SColour(float red, float green, float blue, float alpha)
    : m_red(ComponentFromFloat(red * 255.0f)),
      m_green(ComponentFromFloat(green * 255.0f)),
      m_blue(ComponentFromFloat(blue * 255.0f)),
      m_alpha(ComponentFromFloat(alpha * 255.0f))
{}

SColour::SColour(const SString& text) : m_alpha(0) { SetFromString(text); }

void SColour::SetFromString(const SString& text)
{
    if (!text.IsEmpty()) {
        // Names win over every number form. The registry has no lock, so colour texts must be read
        // on the GUI thread.
        if (const VColour* named = NamedObject<VColour>::Find(text)) {
            // A copy of the registered values, not a link to them.
            Set(named->GetRed(), named->GetGreen(), named->GetBlue(), named->GetAlpha());
            return;
        }
    }
    if (text.StartsWith("0x") || text.StartsWith("#"))
        *this = ReadHexadecimal(text);
    else
        *this = ReadDecimalComponents(text);
}

SString SColour::ToString() const
{
    return VFoundation::FormatString("%d, %d, %d, %d", m_red, m_green, m_blue, m_alpha);
}

void SColour::Set(int red, int green, int blue, int alpha)
{
    m_red = ClampComponent(red);
    m_green = ClampComponent(green);
    m_blue = ClampComponent(blue);
    m_alpha = ClampComponent(alpha);
}

void SColour::SetAlpha(int alpha) { m_alpha = ClampComponent(alpha); }

void SColour::SetAlphaF(float alpha) { m_alpha = ComponentFromFloat(alpha * 255.0f); }

SColour SColour::Lighter(float amount) const
{
    SColour colour = *this;
    colour.Lighten(amount);
    return colour;
}

void SColour::Lighten(float amount)
{
    // Amount 1 gives k = 0.5: a component of 55 is 200 away from white, keeps 100 of that and
    // becomes 155.
    const float k = 1.0f / (1.0f + amount);
    auto lighten = [k](int c) { return ComponentFromFloat(255.0f - static_cast<float>(255 - c) * k); };
    m_red = lighten(m_red);
    m_green = lighten(m_green);
    m_blue = lighten(m_blue);
}

SColour SColour::Darker(float amount) const
{
    SColour colour = *this;
    colour.Darken(amount);
    return colour;
}

void SColour::Darken(float amount)
{
    // Amount 1 takes 201 to 100.5, stored as 100. At amount -1 k is infinite: 0 x k is NaN and
    // stays 0, while other components become 255.
    const float k = 1.0f / (1.0f + amount);
    auto darken = [k](int c) { return ComponentFromFloat(static_cast<float>(c) * k); };
    m_red = darken(m_red);
    m_green = darken(m_green);
    m_blue = darken(m_blue);
}

SColour SColour::WithAlpha(float alpha) const
{
    SColour colour = *this;
    colour.SetAlphaF(alpha);
    return colour;
}

void SColour::SetHue(float fraction)
{
    const float r = GetRedF();
    const float g = GetGreenF();
    const float b = GetBlueF();
    const float value = std::max({r, g, b});
    // The test avoids dividing by zero for black. Greys have saturation 0, so p, q and t are all 1
    // and the hue changes nothing but alpha.
    const float saturation = value > 0.0f ? (value - std::min({r, g, b})) / value : 0.0f;

    // 359, not 360: a full circle stays in the last sector instead of wrapping to a seventh.
    const float h = ClampUnit(fraction) * 359.0f / 60.0f;
    // h is at most about 5.98, so the sector is 0..5. Pure red turned to 120 degrees has h =
    // 1.994, sector 1 and q = 0.0056, which gives (1, 255, 0).
    const int sector = static_cast<int>(h);
    const float f = h - static_cast<float>(sector);
    const float p = 1.0f - saturation;
    const float q = 1.0f - f * saturation;
    const float t = 1.0f - (1.0f - f) * saturation;

    // In each sector one factor is 1 and another is p, so the largest component stays at value and
    // the smallest at its old level, apart from truncation; q falls and t rises across the sector.
    float factors[3];
    switch (sector) {
    case 0: factors[0] = 1, factors[1] = t, factors[2] = p; break;
    case 1: factors[0] = q, factors[1] = 1, factors[2] = p; break;
    case 2: factors[0] = p, factors[1] = 1, factors[2] = t; break;
    case 3: factors[0] = p, factors[1] = q, factors[2] = 1; break;
    case 4: factors[0] = t, factors[1] = p, factors[2] = 1; break;
    default: factors[0] = 1, factors[1] = p, factors[2] = q; break;
    }
    m_red = ComponentFromFloat(factors[0] * value * 255.0f);
    m_green = ComponentFromFloat(factors[1] * value * 255.0f);
    m_blue = ComponentFromFloat(factors[2] * value * 255.0f);
    // A caller that wants to keep its old alpha has to set it again afterwards.
    m_alpha = 255;
}

// Angles do not wrap: SetHue clamps the fraction, so 400 acts like 360 and -30 like 0.
void SColour::SetHueDegrees(float degrees) { SetHue(degrees / 360.0f); }

SColour SColour::WithHue(float degrees) const
{
    SColour colour = *this;
    colour.SetHueDegrees(degrees);
    return colour;
}

} // namespace VCtrl
