#pragma once

#include "foundation/core/VObject.h"
#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// How a parent paints a child: a stateless strategy with one shared instance per renderer class
// (VClass::GetSharedInstance). The plain renderer lets the control paint itself.
class GraphicsRenderer : public VObject {
    V_DECLARE_CLASS(GraphicsRenderer)

    explicit GraphicsRenderer(VClass* cls = nullptr) : VObject(cls ? cls : GetStaticClass()) {}

    // Whether this renderer can paint controls of class cls: every control for the plain one.
    virtual bool CanRender(VClass* cls);
    // The style a control gets when it takes this renderer; null: the control's own default.
    virtual VObjectRef<CtrlStyle> CreateDefaultStyle() { return nullptr; }

    // The shared plain renderer that every new control starts with (borrowed).
    static GraphicsRenderer* GetPlainRenderer();
};

} // namespace VCtrl
