#include "gui/special/meters/CtrlLevelStripStyle.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlLevelStripStyle, CtrlStyle)

} // namespace VCtrl
