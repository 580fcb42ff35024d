#pragma once

#include "foundation/text/SString.h"

#include <functional>

namespace VCtrl {

// How a text too wide for its place is shortened (a style's "enumTextShortenAlgorithm": "none",
// "lessUsed", "middle", "end"). Any value other than these four shortens in the middle.
enum TextShortenAlgorithm : int {
    kShortenNone = 0,
    // White space removed, then less used lower-case letters in five passes.
    kShortenLessUsed = 1,
    // The middle replaced by "...".
    kShortenMiddle = 2,
    // Characters removed from the end, without ellipsis.
    kShortenEnd = 3,
};

// The width of a text in drawing units.
using TextWidthMeasure = std::function<int(const VFoundation::SString& text)>;

// The text shortened by the algorithm until it fits maxWidth (a candidate fits when maxWidth is
// at least its measured width). A text that fits, and an empty text, come back unchanged.
// "lessUsed" returns its last stage even when that is still too wide; "end" keeps at least one
// character; "middle" can end as "..." alone. Cuts fall between UTF-8 characters, so a valid
// text stays valid; lengths are counted in bytes.
VFoundation::SString FitText(const VFoundation::SString& text, float maxWidth, int algorithm,
                             const TextWidthMeasure& measureWidth);

} // namespace VCtrl
