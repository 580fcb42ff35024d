#include "gui/controls/tables/CtrlTableColumn.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlTableColumn, CtrlAutoSizeBox)

} // namespace VCtrl
