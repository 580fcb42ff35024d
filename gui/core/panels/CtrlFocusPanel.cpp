#include "gui/core/panels/CtrlFocusPanel.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlFocusPanel, CtrlPanel)

} // namespace VCtrl
