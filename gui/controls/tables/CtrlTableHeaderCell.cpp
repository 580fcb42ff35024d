#include "gui/controls/tables/CtrlTableHeaderCell.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlTableHeaderCell, CtrlCell)

} // namespace VCtrl
