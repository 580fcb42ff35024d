#include "gui/controls/scrolling/CtrlScrollView.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlScrollView, CtrlPanel)

VObjectRef<CtrlStyle> CtrlScrollView::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    return style;
}

} // namespace VCtrl
