#include "gui/inspectors/CtrlAttributeInspector.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlAttributeInspector, CtrlPanel)

} // namespace VCtrl
