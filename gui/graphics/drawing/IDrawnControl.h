#pragma once

#include "gui/graphics/Geometry.h"
#include "gui/graphics/drawing/ShadowMap.h"

namespace VCtrl {

// What the drawing scopes need to know of a control. The control framework's controls
// implement it; the graphics layer itself knows no controls.
class IDrawnControl {
public:
    virtual ~IDrawnControl() = default;

    // The control's rectangle in its parent's coordinates.
    virtual TRect<int> GetDrawnBounds() const = 0;
    // The area it paints in its parent's coordinates: the bounds, grown by its style's shadow
    // when the control includes the shadow in its paint rectangle.
    virtual TRect<int> GetDrawnPaintRect() const = 0;
    virtual float GetDrawnAlpha() const = 0;
    // Whether the control clips its children to its own area (skin attribute "optClipChildren").
    virtual bool GetDrawnClipsChildren() const = 0;
    // The shadow attributes of the control's effective style.
    virtual ShadowAttributes GetDrawnShadow() const = 0;
};

} // namespace VCtrl
