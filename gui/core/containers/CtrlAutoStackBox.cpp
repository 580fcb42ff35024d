#include "gui/core/containers/CtrlAutoStackBox.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlAutoStackBox, CtrlContainer)

} // namespace VCtrl
