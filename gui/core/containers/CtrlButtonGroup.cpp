#include "gui/core/containers/CtrlButtonGroup.h"

#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlButtonGroup, CtrlLayoutBox)

VObjectRef<CtrlStyle> CtrlButtonGroup::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetColour(CtrlStyle::kColFill, VColour::Transparent());
    style->SetColour(CtrlStyle::kColAltFill, VColour::Transparent());
    style->SetBool(CtrlStyle::kOptDrawBorder, false);
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    return style;
}

} // namespace VCtrl
