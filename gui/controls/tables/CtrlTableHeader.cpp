#include "gui/controls/tables/CtrlTableHeader.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlTableHeader, CtrlAutoStackBox)

} // namespace VCtrl
