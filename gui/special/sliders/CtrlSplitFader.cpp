#include "gui/special/sliders/CtrlSplitFader.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlSplitFader, Ctrl)

} // namespace VCtrl
