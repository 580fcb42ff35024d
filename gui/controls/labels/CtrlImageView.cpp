#include "gui/controls/labels/CtrlImageView.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlImageView, Ctrl)

} // namespace VCtrl
