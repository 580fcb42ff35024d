#include "gui/core/panels/CtrlCollapsePanel.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlCollapsePanel, CtrlPanel)

} // namespace VCtrl
