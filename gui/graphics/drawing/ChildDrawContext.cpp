/*
 * Prepares a drawing context for one child and puts it back afterwards. Begin works out the
 * child's visible part in root coordinates, and only when there is something to draw does it save
 * and change the context; the destructor then restores what Begin changed. The context, child and
 * parent are held as plain pointers and must outlive the scope.
 */
#include "gui/graphics/drawing/ChildDrawContext.h"

#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/IDrawnControl.h"

#include <cmath>

namespace VCtrl {

namespace {

constexpr float kOpaqueTolerance = 1e-6f;

bool IsTranslucent(float alpha) { return std::fabs(alpha - 1.0f) >= kOpaqueTolerance; }

} // namespace

ChildDrawContext::ChildDrawContext(GraphicsContext* context, const IDrawnControl* child, const IDrawnControl* parent)
    : m_context(context),
      m_child(child),
      m_parent(parent)
{}

bool ChildDrawContext::Begin(bool drawAll)
{
    if (m_active || !m_context || !m_child || !m_parent)
        return false;
    m_savedRootOffset = m_context->GetRootOffset();

    const TRect<int> parentBounds = m_parent->GetDrawnBounds();
    const TRect<int> parentArea(m_savedRootOffset.x, m_savedRootOffset.y, parentBounds.w, parentBounds.h);
    const TRect<int> paint = m_child->GetDrawnPaintRect();
    const TPoint<int> childRootOrigin(m_savedRootOffset.x + paint.x, m_savedRootOffset.y + paint.y);

    // The parent's area always limits the child here, whatever its clip options.
    TRect<int> visible = parentArea.Intersect(TRect<int>(childRootOrigin, paint.GetSize()));
    visible = visible.Intersect(m_context->GetDirtyRect());
    // Moves the visible part into coordinates of the paint rectangle's corner: with that corner at
    // root (110, 55), a visible part (120, 60, 30, 15) becomes (10, 5, 30, 15).
    const TRect<int> localDirty(visible.x - childRootOrigin.x, visible.y - childRootOrigin.y, visible.w, visible.h);
    if (visible.IsEmpty() && !drawAll)
        return false;

    m_active = true;
    m_savedOrigin = m_context->GetOrigin();
    m_savedLocalDirtyRect = m_context->GetLocalDirtyRect();
    m_context->SaveState();

    // The clip is set while the origin is at the paint rectangle's corner.
    m_context->OffsetOrigin(paint.GetOrigin());
    m_context->SetLocalDirtyRect(localDirty);
    m_context->SetRootOffset(childRootOrigin);

    // The choice is remembered, so the destructor closes a layer exactly when one was opened, even
    // if the child's alpha changes while it draws.
    m_layerOpened = IsTranslucent(m_child->GetDrawnAlpha());
    if (m_layerOpened)
        m_context->BeginTransparencyLayer(m_child->GetDrawnAlpha());

    const TRect<int> clip =
        m_parent->GetDrawnClipsChildren() ? localDirty.Intersect(TRect<int>(0, 0, paint.w, paint.h)) : localDirty;
    m_context->ClipRect(TRect<float>(clip));

    // The child draws in its own coordinates, even when its paint rectangle is larger.
    m_context->SetOrigin(m_savedOrigin);
    m_context->OffsetOrigin(m_child->GetDrawnBounds().GetOrigin());
    return true;
}

ChildDrawContext::~ChildDrawContext()
{
    // A scope whose Begin returned false changed nothing, so there is nothing to undo.
    if (!m_active || !m_child || !m_parent)
        return;
    m_active = false;
    m_context->EndClipRect();
    if (m_layerOpened)
        m_context->EndTransparencyLayer(m_child->GetDrawnAlpha());
    m_context->SetRootOffset(m_savedRootOffset);
    m_context->SetLocalDirtyRect(m_savedLocalDirtyRect);
    m_context->SetOrigin(m_savedOrigin);
    m_context->RestoreState();
}

} // namespace VCtrl
