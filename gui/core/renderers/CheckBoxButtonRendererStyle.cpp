#include "gui/core/renderers/CheckBoxButtonRendererStyle.h"

#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

using Type = CtrlStyleAttribute::eType;

V_IMPLEMENT_CREATABLE_CLASS(CheckBoxButtonRendererStyle, CtrlStyle)

namespace {

const StyleAttributeRow kOwnAttributes[] = {
    {"realTickInset", Type::kReal, [](CtrlStyleAttribute& a) { a.SetReal(2.0f); }},
    {"realTickLineWidth", Type::kReal, [](CtrlStyleAttribute& a) { a.SetReal(2.0f); }},
    {"colTick", Type::kColour,
     [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::StandardControlBorder)); }},
};

} // namespace

const char* CheckBoxButtonRendererStyle::GetAttributeInfo(unsigned index, int* type,
                                                          CtrlStyleAttribute* defaultValue) const
{
    if (const char* name = AnswerAttributeInfo(kOwnAttributes, kBaseAttributeCount, index, type, defaultValue))
        return name;
    return CtrlStyle::GetAttributeInfo(index, type, defaultValue);
}

void CheckBoxButtonRendererStyle::GetAttributeRange(int& first, int& end) const
{
    first = kBaseAttributeCount;
    end = kBaseAttributeCount + static_cast<int>(std::size(kOwnAttributes));
}

} // namespace VCtrl
