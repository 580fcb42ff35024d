#include "gui/controls/text/CtrlSearchBox.h"

#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlSearchBox, CtrlTextBox)

VObjectRef<CtrlStyle> CtrlSearchBox::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetColour(CtrlStyle::kColAltFill, VColour::LightGrey());
    style->SetEnum(CtrlStyle::kEnumTextHorizontalAlign, 0);
    return style;
}

} // namespace VCtrl
