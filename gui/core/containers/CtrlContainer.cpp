#include "gui/core/containers/CtrlContainer.h"

#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlContainer, CtrlPanel)

VObjectRef<CtrlStyle> CtrlContainer::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawBorder, false);
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    style->SetColour(CtrlStyle::kColBorder, VColour::Transparent());
    return style;
}

} // namespace VCtrl
