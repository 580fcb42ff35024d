#include "gui/controls/text/CtrlPopupEditBox.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlPopupEditBox, Ctrl)

} // namespace VCtrl
