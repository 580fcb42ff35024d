#pragma once

#include <functional>
#include <vector>

#include "foundation/text/SString.h"
#include "gui/graphics/Geometry.h"

namespace VCtrl {

class VFont;

// How controls that lay text out without a drawing context (multi-line labels, tooltips)
// measure a line: whole pixels, trailing white space included. MeasureText by default; tests
// put a fixed-width measurer in its place to check the layout rules exactly.
using TextMeasurer = std::function<TSize<int>(const VFoundation::SString& text, const VFont* font)>;

// The process's own measurement (MeasureText).
TextMeasurer DefaultTextMeasurer();

// Every piece of text between separators, empty pieces kept.
std::vector<VFoundation::SString> SplitText(const VFoundation::SString& text, char separator);

} // namespace VCtrl
