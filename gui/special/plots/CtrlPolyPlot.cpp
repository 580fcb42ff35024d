#include "gui/special/plots/CtrlPolyPlot.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlPolyPlot, CtrlPanel)

} // namespace VCtrl
