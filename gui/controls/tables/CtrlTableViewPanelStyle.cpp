#include "gui/controls/tables/CtrlTableViewPanelStyle.h"

#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

using Type = CtrlStyleAttribute::eType;

V_IMPLEMENT_CREATABLE_CLASS(CtrlTableViewPanelStyle, CtrlStyle)

namespace {

const StyleAttributeRow kOwnAttributes[] = {
    {"optDrawColDividers", Type::kBool, [](CtrlStyleAttribute& a) { a.SetBool(true); }},
    {"optDrawRowDividers", Type::kBool, [](CtrlStyleAttribute& a) { a.SetBool(true); }},
    {"colColSelection", Type::kColour,
     [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::StandardControlHighlight)); }},
    {"colRowSelection", Type::kColour,
     [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::StandardControlHighlight)); }},
    {"colSecRowSelection", Type::kColour,
     [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::StandardControlHighlightDarker)); }},
    {"colColDivider", Type::kColour,
     [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::StandardControlBorderLighter)); }},
    {"colRowDivider", Type::kColour,
     [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::StandardControlBorderLighter)); }},
    {"colSelectedRowDivider", Type::kColour,
     [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::StandardControlBorderLighter)); }},
    {"optColourAlternate", Type::kBool, [](CtrlStyleAttribute& a) { a.SetBool(true); }},
    {"realRowDividerThickness", Type::kReal, [](CtrlStyleAttribute& a) { a.SetReal(1.0f); }},
    {"realColDividerThickness", Type::kReal, [](CtrlStyleAttribute& a) { a.SetReal(1.0f); }},
};

} // namespace

const char* CtrlTableViewPanelStyle::GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const
{
    if (const char* name = AnswerAttributeInfo(kOwnAttributes, kBaseAttributeCount, index, type, defaultValue))
        return name;
    return CtrlStyle::GetAttributeInfo(index, type, defaultValue);
}

void CtrlTableViewPanelStyle::GetAttributeRange(int& first, int& end) const
{
    first = kBaseAttributeCount;
    end = kBaseAttributeCount + static_cast<int>(std::size(kOwnAttributes));
}

} // namespace VCtrl
