/*
 * Supplies the style's class record and expands the header's attribute list, adding no behaviour
 * beyond CtrlStyle's.
 */
#include "gui/controls/menus/CtrlOptionMenuStyle.h"

#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlOptionMenuStyle, CtrlStyle)

V_IMPLEMENT_STYLE_ATTRIBUTES(CtrlOptionMenuStyle, ZP_CTRL_OPTION_MENU_STYLE_ATTRIBUTES)

} // namespace VCtrl
