#include "gui/controls/scrolling/CtrlScrollContainer.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlScrollContainer, CtrlPanel)

} // namespace VCtrl
