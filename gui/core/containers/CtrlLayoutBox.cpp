#include "gui/core/containers/CtrlLayoutBox.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlLayoutBox, CtrlContainer)

} // namespace VCtrl
