#include "gui/controls/text/CtrlTextBox.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlTextBox, Ctrl)

VObjectRef<CtrlStyle> CtrlTextBox::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawShadow, true);
    return style;
}

} // namespace VCtrl
