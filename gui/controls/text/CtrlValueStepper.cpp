#include "gui/controls/text/CtrlValueStepper.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlValueStepper, CtrlPanel)

} // namespace VCtrl
