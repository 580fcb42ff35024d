#include "gui/core/panels/CtrlAnchorPanel.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlAnchorPanel, CtrlPanel)

} // namespace VCtrl
