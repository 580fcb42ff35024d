#include "gui/controls/menus/CtrlOptionMenuCheckItem.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlOptionMenuCheckItem, CtrlOptionMenuItem)

} // namespace VCtrl
