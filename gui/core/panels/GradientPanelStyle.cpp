/*
 * Registers the style class and generates its attribute code from the header's list.
 */
#include "gui/core/panels/GradientPanelStyle.h"

#include "gui/core/styles/StyleAttributeTable.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(GradientPanelStyle, CtrlStyle)

V_IMPLEMENT_STYLE_ATTRIBUTES(GradientPanelStyle, ZP_GRADIENT_PANEL_STYLE_ATTRIBUTES)

} // namespace VCtrl
