#include "gui/special/knobs/CtrlQuellanKnob.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlQuellanKnob, CtrlKnob)

} // namespace VCtrl
