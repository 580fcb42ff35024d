#include "gui/core/containers/CtrlAutoSizeBox.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlAutoSizeBox, CtrlContainer)

} // namespace VCtrl
