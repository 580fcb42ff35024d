/*
 * Folds a panel down to its header bar and back by animating its bounds. A double click on the
 * header, or a client, calls SetIconicStateAnimated, which works out a target rectangle and hands
 * it to the animation; FinishChange then switches the state, places the header again and notifies.
 * Each change of bounds goes through SetBounds, so the header follows the panel while it moves.
 * Drawing and hit testing both read m_headerRect and m_iconic, which therefore have to agree
 * whenever a change ends.
 */
#include "gui/core/panels/CtrlCollapsePanel.h"

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/KeepAlive.h"
#include "gui/core/SkinAttributes.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/GraphicsScopes.h"
#include "gui/graphics/text/VFont.h"

namespace VCtrl {

using VFoundation::SerializationNode;

V_IMPLEMENT_CREATABLE_CLASS(CtrlCollapsePanel, CtrlPanel)

namespace {

constexpr float kToggleMs = 375.0f;
constexpr int kCentred = 1;

} // namespace

void CtrlCollapsePanel::SetBounds(int x, int y, int w, int h)
{
    CtrlPanel::SetBounds(x, y, w, h);
    // Has to follow the base call, because the header is measured from the panel's new width and
    // height.
    UpdateHeaderRect();
}

void CtrlCollapsePanel::UpdateHeaderRect()
{
    // Without an axis the header rectangle is left as it was.
    if (!HasTargetEdge())
        return;
    // With edge left, m_iconicDim 20 and a 300 by 200 panel, the expanded header is 300 by 20
    // across the top. Once iconic it is 20 wide and as high as the panel. m_iconic changes only at
    // the end of a change, so the header stays across the top while the panel folds.
    if (m_iconic && ChangesWidth())
        m_headerRect = TRect<int>(0, 0, m_iconicDim, GetHeight());
    else
        m_headerRect = TRect<int>(0, 0, GetWidth(), m_iconicDim);
}

TRect<int> CtrlCollapsePanel::TargetRect(bool iconic) const
{
    TRect<int> target = GetRect();
    if (!HasTargetEdge())
        return target; // no axis: nothing to fold
    // Only the length along the axis is replaced; x and y come from the current rectangle, which
    // keeps the top-left corner in place.
    int& length = ChangesWidth() ? target.w : target.h;
    if (iconic)
        length = m_iconicDim;
    else if (m_nonIconicDim >= 0)
        length = m_nonIconicDim; // never collapsed and no size given: the panel keeps its size
    return target;
}

void CtrlCollapsePanel::SetIconicStateAnimated(bool iconic, float durationMs, EasingFunction easing,
                                               Completion completion)
{
    // The notifications run client code that may drop the last outside reference to the panel, and
    // members are still used after them.
    KeepAlive hold(this);
    m_animatingToIconic = iconic;
    m_animatingToExpanded = !iconic;
    // Recorded before the bounds start to shrink; TargetRect reads it back when the panel expands.
    if (iconic && HasTargetEdge())
        m_nonIconicDim = ChangesWidth() ? GetWidth() : GetHeight();
    const Notification& starting = m_iconic ? willExpand : willCollapse;
    if (starting)
        starting(this);
    // Worked out after the notification, so a size changed by its handler is taken into account.
    const TRect<int> target = TargetRect(iconic);
    if (!GetRoot()) {
        // No window steps animations here: the change ends at once.
        SetBounds(target);
        // The null animation tells the completion that nothing was animated.
        FinishChange(iconic, nullptr, completion);
        return;
    }
    // The animation holds the panel until it ends.
    SetBoundsAnimated(
        target, std::move(easing),
        [this, iconic, completion](const Animation* animation) { FinishChange(iconic, animation, completion); },
        durationMs);
}

void CtrlCollapsePanel::FinishChange(bool iconic, const Animation* animation, const Completion& completion)
{
    KeepAlive hold(this);
    // The state is set before UpdateHeaderRect, which reads it. The last SetBounds placed the
    // header for the old state, so without this second placing a panel folded to the left would
    // keep a header across its top.
    m_iconic = iconic;
    m_animatingToIconic = false;
    m_animatingToExpanded = false;
    UpdateHeaderRect();
    // Both animating flags are already cleared here, so a handler sees a settled panel and can
    // start another change.
    const Notification& ended = iconic ? didCollapse : didExpand;
    if (ended)
        ended(this);
    Invalidate();
    if (completion)
        completion(animation);
}

bool CtrlCollapsePanel::OnMouseLButtonDblClick(const TPoint<int>& point, int modifiers)
{
    if (GetChildAtPoint(point))
        return CtrlPanel::OnMouseLButtonDblClick(point, modifiers);
    KeepAlive hold(this);
    // Read before the toggle: outside a window the change ends inside the call and m_iconic has
    // already flipped when it returns.
    const bool wasIconic = m_iconic;
    const bool onHeader = m_headerRect.Contains(point);
    if (onHeader)
        SetIconicStateAnimated(!m_iconic, kToggleMs, EasePower10, nullptr);
    // A panel that was iconic answers whether the header was hit and skips the base handling; an
    // expanded one goes on to the base even after it has started to fold.
    if (wasIconic)
        return onHeader;
    return CtrlPanel::OnMouseLButtonDblClick(point, modifiers);
}

void CtrlCollapsePanel::DrawLayer(GraphicsContext& gc, int layer)
{
    if (layer == 0)
        DrawBody(gc);
    else
        DrawChildren(gc);
}

// Paints from back to front: body, header, title, outline. The stroke comes last so that the
// header's fill can't cover the border.
void CtrlCollapsePanel::DrawBody(GraphicsContext& gc)
{
    const SColour fill = GetStyleColour(CtrlStyle::kColFill, StandardColourValue(&VColour::StandardControlBackground));
    const SColour headerFill =
        GetStyleColour(CtrlStyle::kColAltFill, StandardColourValue(&VColour::StandardControlHighlight));
    const SColour border = GetStyleColour(CtrlStyle::kColBorder, StandardColourValue(&VColour::StandardControlBorder));
    const float radius = GetCornerRounding(0.0f);
    bool corners[4];
    GetRoundedCorners(corners);

    AutoGraphicsContextPath body(&gc);
    if (auto path = body.GetPath().lock())
        path->AddRoundedRectCornerFlags(GetLocalRectF(kPixelAlign), corners, radius);
    // The header shares the body's corners; folded up, its lower corners meet nothing and stay square.
    bool headerCorners[4] = {corners[0], corners[1], corners[2] && !m_iconic, corners[3] && !m_iconic};
    AutoGraphicsContextPath header(&gc);
    if (auto path = header.GetPath().lock())
        path->AddRoundedRectCornerFlags(TRect<float>(m_headerRect), headerCorners, radius);

    gc.FillPath(body.GetPath(), fill);
    gc.FillPath(header.GetPath(), headerFill);
    DrawTitle(gc);
    gc.StrokePath(body.GetPath(), border, GraphicsContext::kDashSolid, GetBorderWidth());
}

void CtrlCollapsePanel::DrawTitle(GraphicsContext& gc)
{
    const VFoundation::SString title = GetDisplayName();
    if (title.IsEmpty())
        return;
    // Limits the rotation below to the title; DrawBody still strokes the outline in unturned
    // coordinates afterwards.
    GraphicsContextState state(&gc);
    TRect<float> box = ApplyTextOffset(TRect<float>(m_headerRect));
    if (m_iconic && ChangesWidth()) {
        // Along the vertical bar, reading upwards: the box laid out flat, then turned about its
        // lower-left corner.
        const float length = static_cast<float>(m_headerRect.h);
        // For a bar 20 wide and 200 high the box is 200 by 20 with its top-left at (0, 200). The
        // quarter turn about that point lays it over x 0 to 20 and y 0 to 200, exactly the bar.
        box = TRect<float>(0.0f, length, length, static_cast<float>(m_headerRect.w));
        gc.Rotate(TPoint<float>(0.0f, length), -90.0f);
    }
    gc.DrawText(box, title, GetStyleColour(CtrlStyle::kColText, StandardColourValue(&VColour::StandardControlText)),
                GetStyleFont(CtrlStyle::kFont), static_cast<uint8_t>(GetTextHorizontalAlign(kCentred)),
                static_cast<uint8_t>(GetTextVerticalAlign(kCentred)));
}

void CtrlCollapsePanel::Serialize(SerializationNode* node, int direction)
{
    CtrlPanel::Serialize(node, direction);
    SerializeAttribute(node, "intIconicDim", m_iconicDim, direction, 20);
    SerializeAttribute(node, "intNonIconicDim", m_nonIconicDim, direction, -1);
    if (VFoundation::IsSaving(direction)) {
        node->SetAttribute("iconicTarget", AnchorEdgeName(m_iconicTarget));
        return;
    }
    // A node without the attribute gives the left edge, whatever the panel had before.
    m_iconicTarget =
        node->HasAttribute("iconicTarget") ? AnchorEdgeFromName(node->GetAttribute("iconicTarget").c_str()) : kEdgeLeft;
}

} // namespace VCtrl
