#include "gui/controls/labels/CtrlLabel.h"

#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlLabel, Ctrl)

VObjectRef<CtrlStyle> CtrlLabel::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetEnum(CtrlStyle::kEnumTextHorizontalAlign, 1);
    style->SetColour(CtrlStyle::kColFill, VColour::Transparent());
    style->SetBool(CtrlStyle::kOptDrawBorder, false);
    return style;
}

} // namespace VCtrl
