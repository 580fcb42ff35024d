#include "gui/core/panels/CtrlWindowSizer.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlWindowSizer, Ctrl)

} // namespace VCtrl
