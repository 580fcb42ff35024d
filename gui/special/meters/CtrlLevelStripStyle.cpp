#include "gui/special/meters/CtrlLevelStripStyle.h"

#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

using Type = CtrlStyleAttribute::eType;

V_IMPLEMENT_CREATABLE_CLASS(CtrlLevelStripStyle, CtrlStyle)

namespace {

const StyleAttributeRow kOwnAttributes[] = {
    {"intInnerInset", Type::kInt, [](CtrlStyleAttribute& a) { a.SetInt(2); }},
    {"colPeak", Type::kColour, [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::Green)); }},
    {"colClip", Type::kColour, [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::Red)); }},
    {"colMinDB", Type::kColour, [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::Green)); }},
    {"colMidDB", Type::kColour, [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::Yellow)); }},
    {"colMaxDB", Type::kColour, [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::Red)); }},
    {"optDrawInsetMarkings", Type::kBool, [](CtrlStyleAttribute& a) { a.SetBool(true); }},
};

} // namespace

const char* CtrlLevelStripStyle::GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const
{
    if (const char* name = AnswerAttributeInfo(kOwnAttributes, kBaseAttributeCount, index, type, defaultValue))
        return name;
    return CtrlStyle::GetAttributeInfo(index, type, defaultValue);
}

void CtrlLevelStripStyle::GetAttributeRange(int& first, int& end) const
{
    first = kBaseAttributeCount;
    end = kBaseAttributeCount + static_cast<int>(std::size(kOwnAttributes));
}

} // namespace VCtrl
