#include "gui/controls/menus/CtrlOptionMenu.h"

#include "gui/controls/menus/CtrlOptionMenuStyle.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlOptionMenu, CtrlPanel)

VObjectRef<CtrlStyle> CtrlOptionMenu::MakeDefaultStyle()
{
    VObjectRef<CtrlOptionMenuStyle> style = CtrlOptionMenuStyle::Create();
    style->SetColour(CtrlOptionMenuStyle::kColDivider, VColour::DarkGrey());
    style->SetColour(CtrlOptionMenuStyle::kColSubMenuArrow, VColour::DarkGrey());
    style->SetReal(CtrlStyle::kRealCornerRounding, 5.0f);
    style->SetReal(CtrlStyle::kRealShadowOpacity, 0.85f);
    style->SetBool(CtrlStyle::kOptDrawShadow, true);
    return style;
}

} // namespace VCtrl
