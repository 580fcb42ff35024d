#include "gui/special/meters/CtrlMultiChannelDBMeterStyle.h"

#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

using Type = CtrlStyleAttribute::eType;

V_IMPLEMENT_CREATABLE_CLASS(CtrlMultiChannelDBMeterStyle, CtrlStyle)

namespace {

const StyleAttributeRow kOwnAttributes[] = {
    {"intMarkingSize", Type::kInt, [](CtrlStyleAttribute& a) { a.SetInt(12); }},
    {"intClipDimension", Type::kInt, [](CtrlStyleAttribute& a) { a.SetInt(10); }},
    {"intChannelSpacing", Type::kInt, [](CtrlStyleAttribute& a) { a.SetInt(2); }},
    {"colChannelBack", Type::kColour,
     [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::StandardControlBackground)); }},
    {"colPeak", Type::kColour,
     [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::StandardControlHighlight)); }},
    {"colClip", Type::kColour, [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::Red)); }},
    {"colClipArea", Type::kColour,
     [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::Red).Darker(0.4f)); }},
    {"colMinDB", Type::kColour, [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::Green)); }},
    {"colMidDB", Type::kColour, [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::Yellow)); }},
    {"colMaxDB", Type::kColour, [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::Orange)); }},
    {"colMarkingText", Type::kColour,
     [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::StandardControlBorder)); }},
    {"colMarkingLines", Type::kColour,
     [](CtrlStyleAttribute& a) { a.SetColour(StandardColourValue(&VColour::StandardControlBorder).WithAlpha(0.25f)); }},
    {"optHideMarkingText", Type::kBool, [](CtrlStyleAttribute& a) { a.SetBool(false); }},
};

} // namespace

const char* CtrlMultiChannelDBMeterStyle::GetAttributeInfo(unsigned index, int* type,
                                                           CtrlStyleAttribute* defaultValue) const
{
    if (const char* name = AnswerAttributeInfo(kOwnAttributes, kBaseAttributeCount, index, type, defaultValue))
        return name;
    return CtrlStyle::GetAttributeInfo(index, type, defaultValue);
}

void CtrlMultiChannelDBMeterStyle::GetAttributeRange(int& first, int& end) const
{
    first = kBaseAttributeCount;
    end = kBaseAttributeCount + static_cast<int>(std::size(kOwnAttributes));
}

} // namespace VCtrl
