#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlPanel, Ctrl)

VObjectRef<CtrlPanel> CtrlPanel::New() { return VObjectRef<CtrlPanel>(new CtrlPanel()); }

} // namespace VCtrl
