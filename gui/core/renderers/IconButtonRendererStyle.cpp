#include "gui/core/renderers/IconButtonRendererStyle.h"

#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/images/VImage.h"

namespace VCtrl {

using Type = CtrlStyleAttribute::eType;

V_IMPLEMENT_CREATABLE_CLASS(IconButtonRendererStyle, CtrlStyle)

namespace {

const StyleAttributeRow kOwnAttributes[] = {
    {"imgIconUp", Type::kImage, [](CtrlStyleAttribute& a) { a.SetImage(nullptr); }},
    {"imgIconDown", Type::kImage, [](CtrlStyleAttribute& a) { a.SetImage(nullptr); }},
    {"intIconOffsetX", Type::kInt, [](CtrlStyleAttribute& a) { a.SetInt(0); }},
    {"intIconOffsetY", Type::kInt, [](CtrlStyleAttribute& a) { a.SetInt(0); }},
};

} // namespace

const char* IconButtonRendererStyle::GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const
{
    if (const char* name = AnswerAttributeInfo(kOwnAttributes, kBaseAttributeCount, index, type, defaultValue))
        return name;
    return CtrlStyle::GetAttributeInfo(index, type, defaultValue);
}

void IconButtonRendererStyle::GetAttributeRange(int& first, int& end) const
{
    first = kBaseAttributeCount;
    end = kBaseAttributeCount + static_cast<int>(std::size(kOwnAttributes));
}

} // namespace VCtrl
