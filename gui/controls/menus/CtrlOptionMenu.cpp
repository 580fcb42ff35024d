#include "gui/controls/menus/CtrlOptionMenu.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlOptionMenu, CtrlPanel)

} // namespace VCtrl
