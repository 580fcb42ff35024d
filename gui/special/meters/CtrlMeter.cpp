#include "gui/special/meters/CtrlMeter.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlMeter, Ctrl)

} // namespace VCtrl
