#include "gui/controls/buttons/CtrlPopupButtonStepper.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlPopupButtonStepper, CtrlPanel)

} // namespace VCtrl
