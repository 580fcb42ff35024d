#include "gui/core/panels/CtrlTabPanel.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlTabPanel, CtrlPanel)

} // namespace VCtrl
