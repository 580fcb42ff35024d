#include "gui/core/panels/GradientPanelStyle.h"

#include "gui/core/styles/StyleAttributeTable.h"

namespace VCtrl {

using Type = CtrlStyleAttribute::eType;

V_IMPLEMENT_CREATABLE_CLASS(GradientPanelStyle, CtrlStyle)

namespace {

const StyleAttributeRow kOwnAttributes[] = {
    {"pntStart", Type::kPoint, [](CtrlStyleAttribute& a) { a.SetPoint(TPoint<int>(0, 0)); }},
    {"pntEnd", Type::kPoint, [](CtrlStyleAttribute& a) { a.SetPoint(TPoint<int>(0, 0)); }},
};

} // namespace

const char* GradientPanelStyle::GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const
{
    if (const char* name = AnswerAttributeInfo(kOwnAttributes, kBaseAttributeCount, index, type, defaultValue))
        return name;
    return CtrlStyle::GetAttributeInfo(index, type, defaultValue);
}

void GradientPanelStyle::GetAttributeRange(int& first, int& end) const
{
    first = kBaseAttributeCount;
    end = kBaseAttributeCount + static_cast<int>(std::size(kOwnAttributes));
}

} // namespace VCtrl
