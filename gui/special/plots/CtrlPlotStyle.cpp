#include "gui/special/plots/CtrlPlotStyle.h"

#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

using Type = CtrlStyleAttribute::eType;

V_IMPLEMENT_CREATABLE_CLASS(CtrlPlotStyle, CtrlStyle)

namespace {

const StyleAttributeRow kOwnAttributes[] = {
    {"realLineWidth", Type::kReal, [](CtrlStyleAttribute& a) { a.SetReal(1.0f); }},
    {"colLine", Type::kColour, [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::Blue)); }},
    {"intInset", Type::kInt, [](CtrlStyleAttribute& a) { a.SetInt(0); }},
    {"optShowXCursorPos", Type::kBool, [](CtrlStyleAttribute& a) { a.SetBool(false); }},
};

} // namespace

const char* CtrlPlotStyle::GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const
{
    if (const char* name = AnswerAttributeInfo(kOwnAttributes, kBaseAttributeCount, index, type, defaultValue))
        return name;
    return CtrlStyle::GetAttributeInfo(index, type, defaultValue);
}

void CtrlPlotStyle::GetAttributeRange(int& first, int& end) const
{
    first = kBaseAttributeCount;
    end = kBaseAttributeCount + static_cast<int>(std::size(kOwnAttributes));
}

} // namespace VCtrl
