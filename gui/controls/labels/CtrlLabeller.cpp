#include "gui/controls/labels/CtrlLabeller.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlLabeller, Ctrl)

} // namespace VCtrl
