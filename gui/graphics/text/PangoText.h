#pragma once

#include "foundation/text/SString.h"
#include "gui/graphics/Geometry.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace VCtrl {

class VFont;

// Cap height and x-height of a font, in drawing units.
struct FontMetrics {
    double capHeight = 0.0;
    double xHeight = 0.0;
};

// Ascent and descent of a laid-out line, in drawing units: the ascent is the line's baseline
// below its top, the descent the rest of its logical height.
struct LineMetrics {
    double ascent = 0.0;
    double descent = 0.0;
};

// The graphics layer's text on Pango: every line of text is laid out in one process-wide Pango
// context of the font map, set up once over a scratch image surface (identity matrix, 72 dpi,
// unhinted metrics, glyphs at fractional positions), so a line measures the same whatever
// target and scale it is later drawn on. A new font map (FontLibrary::Configure) gets a new
// context. GUI thread only.
namespace PangoText {

// The shared context (borrowed).
PangoContext* GetContext();

// A new single-line layout of the text in the font, or null when the text is not UTF-8 (a cut
// inside a character, say) or the font has no platform font. The caller owns it.
PangoLayout* CreateLine(const VFoundation::SString& text, const VFont& font);

// Width and height of the line, each rounded up to whole units; (0, 0) for an empty line. The
// logical width already holds any trailing white space.
TSize<int> MeasureLine(PangoLayout* line);
LineMetrics ReadLineMetrics(PangoLayout* line);

// The text set in one line in the font, measured as MeasureLine does, on one scratch layout.
// An empty text, a null font, a font without platform font and a text that is not UTF-8 all
// measure (0, 0).
TSize<int> Measure(const VFoundation::SString& text, const VFont* font);

// The font's cap height and x-height from its OpenType metrics; a face without them gives the
// ink heights of "H" and "x" above the baseline. Zero for a font without platform font.
FontMetrics ReadFontMetrics(const VFont& font);

} // namespace PangoText

} // namespace VCtrl
