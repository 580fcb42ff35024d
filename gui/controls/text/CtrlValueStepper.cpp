#include "gui/controls/text/CtrlValueStepper.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlValueStepper, CtrlPanel)

VObjectRef<CtrlStyle> CtrlValueStepper::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawBorder, true);
    style->SetBool(CtrlStyle::kOptDrawShadow, true);
    return style;
}

} // namespace VCtrl
