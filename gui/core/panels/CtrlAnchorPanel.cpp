#include "gui/core/panels/CtrlAnchorPanel.h"

#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlAnchorPanel, CtrlPanel)

VObjectRef<CtrlStyle> CtrlAnchorPanel::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetColour(CtrlStyle::kColFill, VColour::StandardControlBackground().WithAlpha(0.75f));
    style->SetBool(CtrlStyle::kOptDrawBorder, true);
    style->SetReal(CtrlStyle::kRealShadowOpacity, 0.85f);
    return style;
}

} // namespace VCtrl
