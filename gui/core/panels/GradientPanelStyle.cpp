#include "gui/core/panels/GradientPanelStyle.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(GradientPanelStyle, CtrlStyle)

} // namespace VCtrl
