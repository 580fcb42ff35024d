#include "gui/special/sliders/CtrlQuellanSlider.h"

#include "gui/graphics/VColour.h"
#include "gui/special/knobs/CtrlQuellanStyle.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlQuellanSlider, Ctrl)

VObjectRef<CtrlStyle> CtrlQuellanSlider::MakeDefaultStyle()
{
    VObjectRef<CtrlQuellanStyle> style = CtrlQuellanStyle::Create();
    style->SetColour(CtrlStyle::kColFill, VColour::Grey().Darker(0.75f));
    style->SetColour(CtrlStyle::kColAltFill, VColour::LightGrey());
    style->SetColour(CtrlStyle::kColBorder, VColour::LightGrey().Lighter(0.4f));
    style->SetColour(CtrlStyle::kColAltBorder, VColour::LightGrey().Lighter(0.4f));
    style->SetColour(CtrlQuellanStyle::kColModulationPos, VColour::StandardControlHighlight().WithHue(10.0f));
    style->SetColour(CtrlQuellanStyle::kColDepth, VColour::StandardControlHighlight());
    return style;
}

} // namespace VCtrl
