#include "gui/controls/labels/CtrlLabel.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlLabel, Ctrl)

} // namespace VCtrl
