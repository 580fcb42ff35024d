/*
 * Pairs changes to a drawing context: a constructor makes the change, and the destructor or End
 * undoes it in reverse order and clears m_active, so a second call does nothing. A scope that had
 * nothing to change leaves the flag false, and its end leaves the context alone. The path scope
 * differs: it holds a path from the context and, on leaving, marks it used and lets go.
 */
#include "gui/graphics/drawing/GraphicsScopes.h"

#include "gui/graphics/drawing/IDrawnControl.h"
#include "gui/graphics/drawing/ShadowMap.h"

#include <cmath>

namespace VCtrl {

namespace {

constexpr float kOpaqueTolerance = 1e-6f;

} // namespace

GraphicsContextState::GraphicsContextState(GraphicsContext* context)
    : m_context(context),
      m_active(true),
      m_savedOrigin(context->GetOrigin()),
      m_savedLocalDirtyRect(context->GetLocalDirtyRect())
{
    m_context->SaveState();
}

GraphicsContextState::~GraphicsContextState()
{
    if (!m_active)
        return;
    m_context->RestoreState();
    m_active = false;
    // Set after RestoreState, so that the origin and dirty rectangle saved here are the ones left
    // in force.
    m_context->SetOrigin(m_savedOrigin);
    m_context->SetLocalDirtyRect(m_savedLocalDirtyRect);
}

GraphicsLayerContext::GraphicsLayerContext(GraphicsContext* context, float alpha) : m_context(context), m_alpha(alpha)
{
    // The negated test also keeps a NaN alpha from opening a layer, because a >= comparison with
    // NaN is false.
    if (!(std::fabs(alpha - 1.0f) >= kOpaqueTolerance))
        return;
    m_active = true;
    m_context->SaveState();
    m_context->BeginTransparencyLayer(alpha);
}

GraphicsLayerContext::~GraphicsLayerContext()
{
    if (!m_active)
        return;
    // The layer was opened inside the saved state, so it has to end before that state is restored.
    m_context->EndTransparencyLayer(m_alpha);
    m_context->RestoreState();
    m_active = false;
}

ClipRectContext::ClipRectContext(GraphicsContext* context, const TRect<int>& rect)
    : ClipRectContext(context, TRect<float>(rect))
{}

ClipRectContext::ClipRectContext(GraphicsContext* context, const TRect<float>& rect)
    : m_context(context),
      m_active(true),
      m_clipRect(rect)
{
    m_context->SaveState();
    m_context->ClipRect(m_clipRect);
}

ClipRectContext::~ClipRectContext() { End(); }

void ClipRectContext::End()
{
    if (!m_active)
        return;
    m_context->EndClipRect();
    m_context->RestoreState();
    m_active = false;
}

namespace {

TRect<float> OwnArea(const IDrawnControl* control)
{
    // Only the size is used: bounds of (30, 40, 100, 20) give (0, 0, 100, 20). A null control
    // gives an empty area, so the clip is still set rather than skipped.
    const TRect<int> bounds = control ? control->GetDrawnBounds() : TRect<int>();
    return TRect<float>(0.0f, 0.0f, static_cast<float>(bounds.w), static_cast<float>(bounds.h));
}

} // namespace

ControlClipContext::ControlClipContext(GraphicsContext* context, const IDrawnControl* control)
    : ClipRectContext(context, OwnArea(control))
{}

AutoGraphicsContextPath::AutoGraphicsContextPath(GraphicsContext* context) : m_path(context->CreatePath()) {}

AutoGraphicsContextPath::AutoGraphicsContextPath(GraphicsContext* context, const AutoGraphicsContextPath& other,
                                                 const GraphicsTransform& transform)
    : AutoGraphicsContextPath(context, other.m_path, transform)
{}

AutoGraphicsContextPath::AutoGraphicsContextPath(GraphicsContext* context, const PathRef& path,
                                                 const GraphicsTransform& transform)
    : m_path(context->CreateTransformedPath(path, transform))
{}

AutoGraphicsContextPath::~AutoGraphicsContextPath()
{
    if (!m_active)
        return;
    m_active = false;
    // The reference is weak: if the path is already gone, lock gives null and there is nothing to
    // mark.
    if (auto path = m_path.lock())
        path->MarkUsed();
    m_path.reset();
}

ShadowContext::ShadowContext(GraphicsContext* context, const IDrawnControl* control, ShadowMap* map)
    : m_context(context)
{
    if (!control || !map)
        return;
    const ShadowAttributes attributes = control->GetDrawnShadow();
    if (!attributes.drawShadow)
        return;
    map->UpdateFromStyle(attributes);
    // Set only past both early returns, so a scope that made no shadow does not clear one set
    // elsewhere.
    m_active = true;
    m_context->SetShadow(*map);
}

ShadowContext::~ShadowContext() { End(); }

void ShadowContext::End()
{
    if (!m_active)
        return;
    m_context->ClearShadow();
    m_active = false;
}

} // namespace VCtrl
