#include "gui/controls/buttons/CtrlPopupButton.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlPopupButton, Ctrl)

VObjectRef<CtrlStyle> CtrlPopupButton::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetEnum(CtrlStyle::kEnumTextHorizontalAlign, 0);
    return style;
}

} // namespace VCtrl
