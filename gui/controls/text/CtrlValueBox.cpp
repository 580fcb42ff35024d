#include "gui/controls/text/CtrlValueBox.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlValueBox, CtrlTextBox)

} // namespace VCtrl
