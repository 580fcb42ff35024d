#include "gui/controls/labels/CtrlMultiLineLabel.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlMultiLineLabel, Ctrl)

} // namespace VCtrl
