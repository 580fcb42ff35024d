#include "gui/inspectors/CtrlStyleEditor.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlStyleEditor, CtrlPanel)

} // namespace VCtrl
