#include "gui/controls/tables/CtrlCellHost.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlCellHost, CtrlCell)

} // namespace VCtrl
