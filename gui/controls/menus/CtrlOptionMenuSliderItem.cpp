#include "gui/controls/menus/CtrlOptionMenuSliderItem.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlOptionMenuSliderItem, CtrlOptionMenuItem)

} // namespace VCtrl
