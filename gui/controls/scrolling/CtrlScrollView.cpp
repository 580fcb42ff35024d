#include "gui/controls/scrolling/CtrlScrollView.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlScrollView, CtrlPanel)

} // namespace VCtrl
