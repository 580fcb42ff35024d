#include "gui/controls/tables/CtrlTableViewPanel.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlTableViewPanel, CtrlAutoStackBox)

} // namespace VCtrl
