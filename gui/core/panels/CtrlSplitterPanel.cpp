#include "gui/core/panels/CtrlSplitterPanel.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlSplitterPanel, CtrlPanel)

VObjectRef<CtrlStyle> CtrlSplitterPanel::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawBorder, true);
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    return style;
}

} // namespace VCtrl
