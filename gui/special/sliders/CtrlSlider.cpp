#include "gui/special/sliders/CtrlSlider.h"

#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlSlider, Ctrl)

VObjectRef<CtrlStyle> CtrlSlider::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawBorder, false);
    style->SetColour(CtrlStyle::kColAltFill, VColour::StandardControlBackgroundDark());
    return style;
}

} // namespace VCtrl
