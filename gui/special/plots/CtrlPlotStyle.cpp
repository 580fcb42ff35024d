#include "gui/special/plots/CtrlPlotStyle.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlPlotStyle, CtrlStyle)

} // namespace VCtrl
