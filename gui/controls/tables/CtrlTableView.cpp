#include "gui/controls/tables/CtrlTableView.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlTableView, CtrlScrollContainer)

} // namespace VCtrl
