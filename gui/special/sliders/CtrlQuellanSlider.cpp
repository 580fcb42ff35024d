#include "gui/special/sliders/CtrlQuellanSlider.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlQuellanSlider, Ctrl)

} // namespace VCtrl
