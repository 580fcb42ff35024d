#include "gui/special/meters/CtrlLevelStrip.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlLevelStrip, Ctrl)

} // namespace VCtrl
