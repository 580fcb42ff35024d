#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlStyle, VObject)

} // namespace VCtrl
