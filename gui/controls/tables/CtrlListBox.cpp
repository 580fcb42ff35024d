#include "gui/controls/tables/CtrlListBox.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlListBox, CtrlScrollContainer)

} // namespace VCtrl
