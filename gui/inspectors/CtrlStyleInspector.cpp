#include "gui/inspectors/CtrlStyleInspector.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlStyleInspector, CtrlPanel)

} // namespace VCtrl
