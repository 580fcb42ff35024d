#pragma once

// The framework's colour value: red, green, blue and alpha, each an int kept in 0..255
// (alpha 255 is opaque). Every constructor and setter clamps.

#include "foundation/text/SString.h"

namespace VCtrl {

class SColour {
public:
    // Opaque black.
    SColour() = default;
    SColour(int red, int green, int blue, int alpha = 255);
    // A packed 0xBBGGRR value: red in the low byte, then green, then blue; alpha 255.
    explicit SColour(int packed);
    // Components in 0..1.
    SColour(float red, float green, float blue, float alpha);
    // Reads a colour text (SetFromString), starting from transparent black.
    explicit SColour(const VFoundation::SString& text);
    SColour(const SColour&) = default;
    SColour& operator=(const SColour&) = default;
    virtual ~SColour() = default;

    // Reads a colour text: a registered colour name, "#RRGGBB" or "0xRRGGBB", or up to four
    // decimal components red, green, blue, alpha (defaults 0, 0, 0, 255) in forms such as
    // "255, 128, 0", "(255,128,0,255)" and "r:255 g:128 b:0 a:255". Nothing is rejected:
    // unreadable parts fall back to the defaults, and text that matches nothing is opaque black.
    void SetFromString(const VFoundation::SString& text);
    // "%d, %d, %d, %d" of red, green, blue, alpha: the form every writer of colours uses.
    VFoundation::SString ToString() const;

    void Set(int red, int green, int blue, int alpha);
    void SetAlpha(int alpha);
    void SetAlphaF(float alpha);

    int GetRed() const { return m_red; }
    int GetGreen() const { return m_green; }
    int GetBlue() const { return m_blue; }
    int GetAlpha() const { return m_alpha; }
    float GetRedF() const { return static_cast<float>(m_red) / 255.0f; }
    float GetGreenF() const { return static_cast<float>(m_green) / 255.0f; }
    float GetBlueF() const { return static_cast<float>(m_blue) / 255.0f; }
    float GetAlphaF() const { return static_cast<float>(m_alpha) / 255.0f; }

    // Towards white: amount 0 keeps the colour, 1 halves the distance to white. Alpha stays.
    SColour Lighter(float amount) const;
    void Lighten(float amount);
    // Towards black: amount 1 halves each of red, green and blue. Alpha stays.
    SColour Darker(float amount) const;
    void Darken(float amount);

    // The same red, green and blue with alpha = alpha x 255 (alpha in 0..1).
    SColour WithAlpha(float alpha) const;

    // Rebuilds the colour in HSV with its own saturation and value and the given hue, as a
    // fraction of the full circle (0..1; values outside are taken as the nearest end). The
    // result is opaque.
    void SetHue(float fraction);
    void SetHueDegrees(float degrees);
    SColour WithHue(float degrees) const;

private:
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    int m_alpha = 255;
};

} // namespace VCtrl
