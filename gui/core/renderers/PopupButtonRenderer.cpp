#include "gui/core/renderers/PopupButtonRenderer.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(PopupButtonRenderer, GraphicsRenderer)

} // namespace VCtrl
