#include "gui/controls/buttons/CtrlPopupButtonStepper.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlPopupButtonStepper, CtrlPanel)

VObjectRef<CtrlStyle> CtrlPopupButtonStepper::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawBorder, true);
    style->SetBool(CtrlStyle::kOptDrawShadow, true);
    return style;
}

} // namespace VCtrl
