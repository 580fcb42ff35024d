#include "gui/special/plots/CtrlPlot.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlPlot, CtrlPanel)

} // namespace VCtrl
