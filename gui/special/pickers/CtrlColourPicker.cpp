#include "gui/special/pickers/CtrlColourPicker.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlColourPicker, CtrlAnchorPanel)

} // namespace VCtrl
