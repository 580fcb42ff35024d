#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/text/SString.h"

namespace VCtrl {

// How much of one line of text its box can show. A line far longer than its box (a skin may hand
// a label megabytes of text) is laid out, measured and fitted only as far as it can be seen, so a
// draw costs what the box shows, not what the text holds. A text the box can show whole comes
// back unchanged. Cuts fall between UTF-8 characters, so a valid text stays valid.

// The most characters a box width units wide shows of a line in a font of fontSize.
size_t MostCharactersShown(float width, int fontSize);
// The part of text that such a box shows with the line aligned at its start (0), centre (1) or
// end (2; any other value counts as the start): the first, middle or last characters.
VFoundation::SString VisiblePartOfLine(const VFoundation::SString& text, float width, int fontSize, uint8_t alignment);
// The first and the last characters such a box shows, joined: what shortening in the middle
// keeps of a long line.
VFoundation::SString VisibleEndsOfLine(const VFoundation::SString& text, float width, int fontSize);

} // namespace VCtrl
