#include "gui/controls/scrolling/CtrlScrollBar.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlScrollBar, Ctrl)

} // namespace VCtrl
