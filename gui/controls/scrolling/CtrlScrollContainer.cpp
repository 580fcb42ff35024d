#include "gui/controls/scrolling/CtrlScrollContainer.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlScrollContainer, CtrlPanel)

VObjectRef<CtrlStyle> CtrlScrollContainer::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    return style;
}

} // namespace VCtrl
