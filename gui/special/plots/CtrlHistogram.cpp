#include "gui/special/plots/CtrlHistogram.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlHistogram, Ctrl)

} // namespace VCtrl
