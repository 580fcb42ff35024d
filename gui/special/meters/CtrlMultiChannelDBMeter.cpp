#include "gui/special/meters/CtrlMultiChannelDBMeter.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlMultiChannelDBMeter, Ctrl)

} // namespace VCtrl
