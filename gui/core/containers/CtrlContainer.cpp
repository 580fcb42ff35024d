#include "gui/core/containers/CtrlContainer.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlContainer, CtrlPanel)

} // namespace VCtrl
