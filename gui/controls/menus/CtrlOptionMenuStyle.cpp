#include "gui/controls/menus/CtrlOptionMenuStyle.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlOptionMenuStyle, CtrlStyle)

} // namespace VCtrl
