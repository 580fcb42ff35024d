/*
 * Builds the attribute table and the creatable class record of the table grid's style from its
 * attribute list.
 */
#include "gui/controls/tables/CtrlTableViewPanelStyle.h"

#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlTableViewPanelStyle, CtrlStyle)

V_IMPLEMENT_STYLE_ATTRIBUTES(CtrlTableViewPanelStyle, ZP_CTRL_TABLE_VIEW_PANEL_STYLE_ATTRIBUTES)

} // namespace VCtrl
