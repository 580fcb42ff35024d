#include "gui/core/containers/CtrlMatrix.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlMatrix, CtrlContainer)

} // namespace VCtrl
