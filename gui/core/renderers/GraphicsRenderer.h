#pragma once

#include "foundation/core/VObject.h"
#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

class Ctrl;
class GraphicsContext;

// How a parent paints a child: a stateless strategy with one shared instance per renderer class
// (VClass::GetSharedInstance). The plain renderer lets the control paint itself and shows a
// disabled control as its style says; the button renderers draw whole button faces.
class GraphicsRenderer : public VObject {
    V_DECLARE_CLASS(GraphicsRenderer)

    explicit GraphicsRenderer(VClass* cls = nullptr) : VObject(ThisClassOr(cls)) {}

    // Paints ctrl (in its own coordinates, the context already set up for it): here its Draw.
    // Nothing for null.
    virtual void Render(GraphicsContext& gc, Ctrl* ctrl);
    // Paints a disabled ctrl by its style's "enumDisabledDrawMode": 1 (the table default) draws
    // Render at "realDisabledAlpha" in a transparency layer, 2 draws Render and covers the
    // control's shape with "colDisabledOverlay", anything else draws Render as it is. Renderers
    // override Render only, so their faces are dimmed alike.
    virtual void RenderDisabled(GraphicsContext& gc, Ctrl* ctrl);
    // Whether this renderer can paint controls of class cls: every control for the plain one.
    virtual bool CanRender(VClass* cls);
    // The style a control gets when it takes this renderer; null: the control's own default.
    virtual VObjectRef<CtrlStyle> CreateDefaultStyle() { return nullptr; }

    // The shared plain renderer that every new control starts with (borrowed).
    static GraphicsRenderer* GetPlainRenderer();

    // Disabled drawing modes ("enumDisabledDrawMode").
    static constexpr int kNormalDrawing = 0;
    static constexpr int kAlphaOut = 1;
    static constexpr int kColourOverlay = 2;
};

} // namespace VCtrl
