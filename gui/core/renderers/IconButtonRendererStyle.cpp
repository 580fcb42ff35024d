#include "gui/core/renderers/IconButtonRendererStyle.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(IconButtonRendererStyle, CtrlStyle)

} // namespace VCtrl
