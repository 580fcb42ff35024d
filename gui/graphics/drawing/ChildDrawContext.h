#pragma once

#include "gui/graphics/Geometry.h"

namespace VCtrl {

class GraphicsContext;
class IDrawnControl;

// Sets a context up for drawing one child of a control: decides whether the child needs drawing
// at all (its paint rectangle, within the parent, meets the dirty rectangle), then moves the
// origin to the child's corner, clips to the part to redraw and, for a translucent child, opens
// a transparency layer. The destructor undoes it all in reverse order.
class ChildDrawContext {
public:
    // Touches nothing yet.
    ChildDrawContext(GraphicsContext* context, const IDrawnControl* child, const IDrawnControl* parent);
    ChildDrawContext(const ChildDrawContext&) = delete;
    ChildDrawContext& operator=(const ChildDrawContext&) = delete;
    virtual ~ChildDrawContext();

    // False, with the context unchanged, when the child or parent is missing, the scope is
    // active already, or (unless drawAll) nothing of the child needs redrawing; the caller then
    // skips the child. Otherwise the child draws in its own coordinates until the scope ends.
    bool Begin(bool drawAll);

private:
    GraphicsContext* m_context;
    bool m_active = false;
    TPoint<int> m_savedOrigin;
    TRect<int> m_savedLocalDirtyRect;
    const IDrawnControl* m_child;
    const IDrawnControl* m_parent;
    bool m_layerOpened = false;
    TPoint<int> m_savedRootOffset;
};

} // namespace VCtrl
