/*
 * Supplies the default text measurer, and splits text by running it through the foundation's
 * splitter and converting each piece back to SString in order.
 */
#include "gui/controls/TextMeasurer.h"

#include "foundation/text/VString.h"
#include "gui/graphics/text/MeasureText.h"

namespace VCtrl {

TextMeasurer DefaultTextMeasurer() { return &MeasureText; }

std::vector<VFoundation::SString> SplitText(const VFoundation::SString& text, char separator)
{
    std::vector<VFoundation::SString> pieces;
    for (const std::string& piece : VFoundation::SplitString(text.c_str(), separator))
        pieces.emplace_back(piece.c_str());
    return pieces;
}

} // namespace VCtrl
