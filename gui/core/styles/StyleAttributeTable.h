#pragma once

#include <span>

#include "gui/core/styles/CtrlStyleAttribute.h"
#include "gui/graphics/SColour.h"

namespace VCtrl {

class VColour;

// One row of a style class's attribute table: the skin name, the type code and how the default
// is made.
struct StyleAttributeRow {
    const char* name;
    int type;
    void (*fillDefault)(CtrlStyleAttribute& attribute);
};

// Answers a class's GetAttributeInfo for the rows that start at index first: the row's name,
// type and default; null when index lies outside the rows.
const char* AnswerAttributeInfo(std::span<const StyleAttributeRow> rows, unsigned first, unsigned index, int* type,
                                CtrlStyleAttribute* defaultValue);

// The current value of a standard colour (VColour::Grey and its companions). The standard
// colours exist from the framework's start-up to its shut-down; outside that, transparent black.
SColour StandardColourValue(VColour& (*standardColour)());

} // namespace VCtrl
