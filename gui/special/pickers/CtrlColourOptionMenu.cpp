/*
 * Registers the colour option menu as a creatable class derived from CtrlOptionMenu.
 */
#include "gui/special/pickers/CtrlColourOptionMenu.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlColourOptionMenu, CtrlOptionMenu)

} // namespace VCtrl
