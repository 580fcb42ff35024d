#include "gui/core/renderers/CachedGraphicsRenderer.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CachedGraphicsRenderer, GraphicsRenderer)

} // namespace VCtrl
