#include "gui/controls/labels/CtrlProgressBar.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlProgressBar, Ctrl)

} // namespace VCtrl
