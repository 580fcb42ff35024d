#include "gui/special/knobs/CtrlKnob.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlKnob, Ctrl)

} // namespace VCtrl
