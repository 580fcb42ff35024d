/*
 * Registers the level strip's style class and defines its attribute handling from the list in the
 * header.
 */
#include "gui/special/meters/CtrlLevelStripStyle.h"

#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlLevelStripStyle, CtrlStyle)

V_IMPLEMENT_STYLE_ATTRIBUTES(CtrlLevelStripStyle, ZP_CTRL_LEVEL_STRIP_STYLE_ATTRIBUTES)

} // namespace VCtrl
