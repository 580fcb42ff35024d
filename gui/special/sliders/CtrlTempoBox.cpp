#include "gui/special/sliders/CtrlTempoBox.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlTempoBox, Ctrl)

VObjectRef<CtrlStyle> CtrlTempoBox::MakeDefaultStyle() { return CtrlStyle::Create(); }

} // namespace VCtrl
