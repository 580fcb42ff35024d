#include "gui/special/pickers/CtrlFontPicker.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlFontPicker, CtrlAnchorPanel)

} // namespace VCtrl
