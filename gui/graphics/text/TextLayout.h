#pragma once

#include "gui/graphics/Geometry.h"
#include "gui/graphics/SColour.h"
#include "gui/graphics/drawing/CachedGraphicsPrimitive.h"

#include <cstdint>

typedef struct _PangoLayout PangoLayout;

namespace VCtrl {

class VFont;

// One laid-out line of text that a drawing context caches for a LayoutString while the request
// is unchanged: the Pango line in the request's font, the colour it is drawn in, its measured
// size (the width made even, so centring never lands on a half unit) and the metrics that
// place it in its box. The context builds it when it is dirty and only draws it otherwise.
class TextLayout : public CachedGraphicsPrimitive {
public:
    TextLayout() = default;
    ~TextLayout() override;

    // Takes over the line (null: none) and reads its ascent and descent from it.
    void SetLine(PangoLayout* line);
    PangoLayout* GetLine() const { return m_line; }

    // The line's ascent (its baseline below its top) and descent (its height below the
    // baseline), in drawing units.
    void SetLineMetrics(double ascent, double descent);
    double GetAscent() const { return m_ascent; }
    double GetDescent() const { return m_descent; }

    // Cap height and x-height of the font; returns the x-height. Remembers which version of
    // the font the line was made in (see IsMadeIn).
    double SetFontMetrics(const VFont& font);
    double GetCapHeight() const { return m_capHeight; }
    double GetXHeight() const { return m_xHeight; }
    // False once the font has been set to another face or size since SetFontMetrics: a font
    // that a registry or an editor changes in place changes every line made in it.
    bool IsMadeIn(const VFont& font) const;

    void SetColour(const SColour& colour) { m_colour = colour; }
    const SColour& GetColour() const { return m_colour; }
    void SetSize(const TSize<int>& size) { m_size = size; }
    const TSize<int>& GetSize() const { return m_size; }

private:
    PangoLayout* m_line = nullptr;
    SColour m_colour;
    TSize<int> m_size;
    double m_ascent = 0.0;
    double m_descent = 0.0;
    double m_capHeight = 0.0;
    double m_xHeight = 0.0;
    uint64_t m_fontRevision = 0;
};

} // namespace VCtrl
