#include "gui/controls/menus/CtrlOptionMenuDivider.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlOptionMenuDivider, CtrlOptionMenuItem)

} // namespace VCtrl
