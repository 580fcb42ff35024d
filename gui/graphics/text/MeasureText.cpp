/*
 * Forwards to PangoText, so callers here need no Pango headers.
 */
#include "gui/graphics/text/MeasureText.h"

#include "gui/graphics/text/PangoText.h"

namespace VCtrl {

TSize<int> MeasureText(const VFoundation::SString& text, const VFont* font) { return PangoText::Measure(text, font); }

} // namespace VCtrl
