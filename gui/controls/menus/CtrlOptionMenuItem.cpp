#include "gui/controls/menus/CtrlOptionMenuItem.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlOptionMenuItem, CtrlPanel)

VObjectRef<CtrlStyle> CtrlOptionMenuItem::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    return style;
}

} // namespace VCtrl
