#include "gui/core/containers/CtrlButtonGroup.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlButtonGroup, CtrlLayoutBox)

} // namespace VCtrl
