#include "gui/controls/tables/CtrlCell.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlCell, CtrlPanel)

} // namespace VCtrl
