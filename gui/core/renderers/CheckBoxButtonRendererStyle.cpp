#include "gui/core/renderers/CheckBoxButtonRendererStyle.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CheckBoxButtonRendererStyle, CtrlStyle)

} // namespace VCtrl
