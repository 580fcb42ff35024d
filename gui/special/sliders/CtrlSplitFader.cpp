#include "gui/special/sliders/CtrlSplitFader.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlSplitFader, Ctrl)

VObjectRef<CtrlStyle> CtrlSplitFader::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawBorder, false);
    return style;
}

} // namespace VCtrl
