#pragma once

#include "foundation/text/SString.h"
#include "gui/graphics/Geometry.h"

namespace VCtrl {

class VFont;

// Width and height of the text set in one line in the font, in drawing units rounded up, for
// code that has no drawing context (multi-line labels, tool tips, menu rows). It measures
// exactly as every drawing context does. An empty text, a null font and a text that is not
// UTF-8 measure (0, 0).
TSize<int> MeasureText(const VFoundation::SString& text, const VFont* font);

} // namespace VCtrl
