#include "gui/special/knobs/CtrlQuellanKnob.h"

#include "gui/graphics/VColour.h"
#include "gui/special/knobs/CtrlQuellanStyle.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlQuellanKnob, CtrlKnob)

VObjectRef<CtrlStyle> CtrlQuellanKnob::MakeDefaultStyle()
{
    VObjectRef<CtrlQuellanStyle> style = CtrlQuellanStyle::Create();
    SetKnobColours(*style);
    style->SetColour(CtrlStyle::kColAltBorder, VColour::StandardControlHighlight());
    style->SetColour(CtrlQuellanStyle::kColModulationPos, VColour::StandardControlHighlightDarker());
    style->SetColour(CtrlQuellanStyle::kColDepth, VColour::StandardControlHighlight());
    return style;
}

} // namespace VCtrl
