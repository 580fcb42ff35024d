#pragma once

#include "gui/graphics/Geometry.h"
#include "gui/graphics/drawing/GraphicsContext.h"

namespace VCtrl {

class IDrawnControl;
class ShadowMap;

// Scope objects: each makes one paired change to a drawing context when it is made and undoes
// it when it goes, so the pairing holds on every way out of a drawing function. The context must
// outlive the scope. Each undoes at most once: the clip and shadow scopes can end early, and
// their destructor then does nothing.

// Saves the context's state, origin and local dirty rectangle; restores all three.
class GraphicsContextState {
public:
    explicit GraphicsContextState(GraphicsContext* context);
    GraphicsContextState(const GraphicsContextState&) = delete;
    GraphicsContextState& operator=(const GraphicsContextState&) = delete;
    virtual ~GraphicsContextState();

private:
    GraphicsContext* m_context;
    bool m_active = false;
    TPoint<int> m_savedOrigin;
    TRect<int> m_savedLocalDirtyRect;
};

// Draws what follows into a transparency layer painted with the alpha; an alpha within 1e-6 of 1
// opens none.
class GraphicsLayerContext {
public:
    GraphicsLayerContext(GraphicsContext* context, float alpha);
    GraphicsLayerContext(const GraphicsLayerContext&) = delete;
    GraphicsLayerContext& operator=(const GraphicsLayerContext&) = delete;
    virtual ~GraphicsLayerContext();

private:
    GraphicsContext* m_context;
    bool m_active = false;
    float m_alpha;
};

// Clips to a rectangle until End or the end of the scope.
class ClipRectContext {
public:
    ClipRectContext(GraphicsContext* context, const TRect<int>& rect);
    ClipRectContext(GraphicsContext* context, const TRect<float>& rect);
    ClipRectContext(const ClipRectContext&) = delete;
    ClipRectContext& operator=(const ClipRectContext&) = delete;
    virtual ~ClipRectContext();

    void End();

private:
    GraphicsContext* m_context;
    bool m_active = false;
    TRect<float> m_clipRect;
};

// Clips to a control's own area, in its own coordinates.
class ControlClipContext : public ClipRectContext {
public:
    ControlClipContext(GraphicsContext* context, const IDrawnControl* control);
};

// A path from the context for building one shape. The path stays usable after the scope ends,
// until the context's next EndDraw, which drops it.
class AutoGraphicsContextPath {
public:
    explicit AutoGraphicsContextPath(GraphicsContext* context);
    // A new path holding the other scope's path through the transform.
    AutoGraphicsContextPath(GraphicsContext* context, const AutoGraphicsContextPath& other,
                            const GraphicsTransform& transform);
    AutoGraphicsContextPath(GraphicsContext* context, const PathRef& path, const GraphicsTransform& transform);
    AutoGraphicsContextPath(const AutoGraphicsContextPath&) = delete;
    AutoGraphicsContextPath& operator=(const AutoGraphicsContextPath&) = delete;
    virtual ~AutoGraphicsContextPath();

    const PathRef& GetPath() const { return m_path; }

private:
    PathRef m_path;
    bool m_active = true;
};

// Makes the control's style shadow the context's current shadow, when the style draws one and a
// map is given (the map is brought up to date with the style first).
class ShadowContext {
public:
    ShadowContext(GraphicsContext* context, const IDrawnControl* control, ShadowMap* map);
    ShadowContext(const ShadowContext&) = delete;
    ShadowContext& operator=(const ShadowContext&) = delete;
    virtual ~ShadowContext();

    void End();

private:
    GraphicsContext* m_context;
    bool m_active = false;
};

} // namespace VCtrl
