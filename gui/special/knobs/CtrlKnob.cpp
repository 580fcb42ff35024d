#include "gui/special/knobs/CtrlKnob.h"

#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlKnob, Ctrl)

void CtrlKnob::SetKnobColours(CtrlStyle& style)
{
    style.SetColour(CtrlStyle::kColFill, VColour::Grey().Darker(0.75f));
    style.SetColour(CtrlStyle::kColAltFill, SColour(41, 48, 51).Lighter(0.75f));
    style.SetColour(CtrlStyle::kColBorder, VColour::DarkGrey());
    style.SetBool(CtrlStyle::kOptDrawBorder, false);
    style.SetBool(CtrlStyle::kOptDrawShadow, false);
}

VObjectRef<CtrlStyle> CtrlKnob::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    SetKnobColours(*style);
    return style;
}

} // namespace VCtrl
