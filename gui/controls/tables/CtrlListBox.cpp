#include "gui/controls/tables/CtrlListBox.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlListBox, CtrlScrollContainer)

VObjectRef<CtrlStyle> CtrlListBox::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetEnum(CtrlStyle::kEnumTextHorizontalAlign, 0);
    style->SetBool(CtrlStyle::kOptDrawBorder, true);
    return style;
}

} // namespace VCtrl
