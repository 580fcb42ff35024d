#include "gui/special/meters/CtrlMultiChannelDBMeterStyle.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlMultiChannelDBMeterStyle, CtrlStyle)

} // namespace VCtrl
