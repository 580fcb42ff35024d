/*
 * Adds six colours to the attributes every control style has and tells the style system where
 * their indices lie. A query by index goes to the table here first and then to CtrlStyle.
 */
#include "gui/special/knobs/CtrlQuellanStyle.h"

#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

using Type = CtrlStyleAttribute::eType;

V_IMPLEMENT_CREATABLE_CLASS(CtrlQuellanStyle, CtrlStyle)

namespace {

// The rows are found by position, so their order has to match eOwnAttribute: the fourth row,
// colDepth, answers index 32 + 3 = 35, which is kColDepth.
const StyleAttributeRow kOwnAttributes[] = {
    {"colHandleBorder", Type::kColour,
     [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::White)); }},
    {"colHandleFill", Type::kColour, [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::Black)); }},
    {"colModTrackFill", Type::kColour, [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::Grey)); }},
    {"colDepth", Type::kColour,
     [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::StandardControlHighlight)); }},
    {"colModulationPos", Type::kColour,
     [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::StandardControlHighlight)); }},
    {"colModulationIndication", Type::kColour,
     [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::StandardControlHighlight)); }},
};

} // namespace

const char* CtrlQuellanStyle::GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const
{
    // A null name means the index is not one of the six.
    if (const char* name = AnswerAttributeInfo(kOwnAttributes, kBaseAttributeCount, index, type, defaultValue))
        return name;
    return CtrlStyle::GetAttributeInfo(index, type, defaultValue);
}

void CtrlQuellanStyle::GetAttributeRange(int& first, int& end) const
{
    // The range is half open: 32 base attributes and six rows give 32 to 38.
    first = kBaseAttributeCount;
    end = kBaseAttributeCount + static_cast<int>(std::size(kOwnAttributes));
}

} // namespace VCtrl
