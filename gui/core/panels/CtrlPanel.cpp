#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlPanel, Ctrl)

VObjectRef<CtrlPanel> CtrlPanel::New() { return VObjectRef<CtrlPanel>(new CtrlPanel()); }

VObjectRef<CtrlStyle> CtrlPanel::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawBorder, true);
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    return style;
}

} // namespace VCtrl
