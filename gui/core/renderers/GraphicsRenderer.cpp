#include "gui/core/renderers/GraphicsRenderer.h"

#include "gui/core/Ctrl.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(GraphicsRenderer, VObject)

bool GraphicsRenderer::CanRender(VClass* cls) { return VClass::IsKindOf(cls, Ctrl::GetStaticClass()); }

GraphicsRenderer* GraphicsRenderer::GetPlainRenderer()
{
    return static_cast<GraphicsRenderer*>(VClass::GetSharedInstance(GetStaticClass()));
}

} // namespace VCtrl
