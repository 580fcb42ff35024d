#include "gui/special/sliders/CtrlSlider.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlSlider, Ctrl)

} // namespace VCtrl
