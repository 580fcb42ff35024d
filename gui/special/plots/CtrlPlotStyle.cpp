/*
 * Implements the plot style's class and the attributes listed in its header's macro.
 */
#include "gui/special/plots/CtrlPlotStyle.h"

#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlPlotStyle, CtrlStyle)

V_IMPLEMENT_STYLE_ATTRIBUTES(CtrlPlotStyle, ZP_CTRL_PLOT_STYLE_ATTRIBUTES)

} // namespace VCtrl
