#include "gui/controls/buttons/CtrlPopupButton.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlPopupButton, Ctrl)

} // namespace VCtrl
