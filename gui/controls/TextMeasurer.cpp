#include "gui/controls/TextMeasurer.h"

#include "gui/graphics/text/MeasureText.h"

namespace VCtrl {

TextMeasurer DefaultTextMeasurer() { return &MeasureText; }

} // namespace VCtrl
