#include "gui/controls/text/CtrlTextBox.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlTextBox, Ctrl)

} // namespace VCtrl
