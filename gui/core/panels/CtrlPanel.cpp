#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlPanel, Ctrl)

} // namespace VCtrl
