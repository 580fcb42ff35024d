#include "gui/controls/menus/CtrlOptionMenuItem.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlOptionMenuItem, CtrlPanel)

} // namespace VCtrl
