#include "gui/controls/text/CtrlSearchBox.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlSearchBox, CtrlTextBox)

} // namespace VCtrl
