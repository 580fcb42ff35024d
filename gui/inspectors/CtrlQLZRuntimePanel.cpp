#include "gui/inspectors/CtrlQLZRuntimePanel.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlQLZRuntimePanel, CtrlPanel)

} // namespace VCtrl
