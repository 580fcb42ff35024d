#include "gui/controls/tables/CtrlTableViewPanel.h"

#include "gui/controls/tables/CtrlTableViewPanelStyle.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlTableViewPanel, CtrlAutoStackBox)

VObjectRef<CtrlStyle> CtrlTableViewPanel::MakeDefaultStyle()
{
    VObjectRef<CtrlTableViewPanelStyle> style = CtrlTableViewPanelStyle::Create();
    style->SetBool(CtrlTableViewPanelStyle::kOptDrawColDividers, true);
    style->SetColour(CtrlTableViewPanelStyle::kColColSelection, VColour::StandardControlHighlight());
    style->SetColour(CtrlTableViewPanelStyle::kColRowSelection, VColour::StandardControlHighlight());
    style->SetColour(CtrlTableViewPanelStyle::kColColDivider, VColour::StandardControlBorder());
    style->SetColour(CtrlTableViewPanelStyle::kColRowDivider, VColour::StandardControlBorder());
    style->SetColour(CtrlStyle::kColFill, VColour::White());
    style->SetColour(CtrlStyle::kColAltFill, VColour::LightGrey().WithAlpha(0.25f));
    style->SetColour(CtrlStyle::kColBorder, VColour::StandardControlBorder());
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    return style;
}

} // namespace VCtrl
