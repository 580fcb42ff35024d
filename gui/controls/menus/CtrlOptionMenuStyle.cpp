#include "gui/controls/menus/CtrlOptionMenuStyle.h"

#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

using Type = CtrlStyleAttribute::eType;

V_IMPLEMENT_CREATABLE_CLASS(CtrlOptionMenuStyle, CtrlStyle)

namespace {

const StyleAttributeRow kOwnAttributes[] = {
    {"colSubMenuArrow", Type::kColour,
     [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::DarkGrey)); }},
    {"colDivider", Type::kColour, [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::DarkGrey)); }},
};

} // namespace

const char* CtrlOptionMenuStyle::GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const
{
    if (const char* name = AnswerAttributeInfo(kOwnAttributes, kBaseAttributeCount, index, type, defaultValue))
        return name;
    return CtrlStyle::GetAttributeInfo(index, type, defaultValue);
}

void CtrlOptionMenuStyle::GetAttributeRange(int& first, int& end) const
{
    first = kBaseAttributeCount;
    end = kBaseAttributeCount + static_cast<int>(std::size(kOwnAttributes));
}

} // namespace VCtrl
