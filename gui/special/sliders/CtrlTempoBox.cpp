#include "gui/special/sliders/CtrlTempoBox.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlTempoBox, Ctrl)

} // namespace VCtrl
