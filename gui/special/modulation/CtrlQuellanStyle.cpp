/*
 * Defines the class registration and attribute table of the style from its header's list.
 */
#include "gui/special/modulation/CtrlQuellanStyle.h"

#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlQuellanStyle, CtrlStyle)

V_IMPLEMENT_STYLE_ATTRIBUTES(CtrlQuellanStyle, ZP_CTRL_QUELLAN_STYLE_ATTRIBUTES)

} // namespace VCtrl
