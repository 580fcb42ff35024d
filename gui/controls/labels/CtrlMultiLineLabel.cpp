#include "gui/controls/labels/CtrlMultiLineLabel.h"

#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlMultiLineLabel, Ctrl)

VObjectRef<CtrlStyle> CtrlMultiLineLabel::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetEnum(CtrlStyle::kEnumTextHorizontalAlign, 0);
    style->SetColour(CtrlStyle::kColFill, VColour::Transparent());
    style->SetBool(CtrlStyle::kOptDrawBorder, false);
    return style;
}

} // namespace VCtrl
