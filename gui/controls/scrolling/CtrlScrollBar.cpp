#include "gui/controls/scrolling/CtrlScrollBar.h"

#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlScrollBar, Ctrl)

VObjectRef<CtrlStyle> CtrlScrollBar::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetColour(CtrlStyle::kColFill, VColour::Transparent());
    style->SetColour(CtrlStyle::kColBorder, VColour::Transparent());
    style->SetColour(CtrlStyle::kColAltFill, VColour::StandardControlBorderLighter());
    style->SetColour(CtrlStyle::kColAltBorder, VColour::StandardControlBorderLighter().Darker(0.4f));
    style->SetBool(CtrlStyle::kOptDrawBorder, false);
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    style->SetReal(CtrlStyle::kRealCornerRounding, 3.0f);
    return style;
}

} // namespace VCtrl
