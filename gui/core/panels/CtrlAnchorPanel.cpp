/*
 * Draws a panel with a triangular pointer on one edge and can show itself as a popup next to
 * another control. The anchor edge, point and dimension drive everything: GetContentRect keeps the
 * contents out of the pointer's strip, MakeOutline traces body and pointer as one path, and
 * DrawBody fills and strokes that path. The anchor setters release the drawing cache because the
 * pointer is part of what is drawn. Without a valid edge the outline stays empty and no body is
 * drawn.
 */
#include "gui/core/panels/CtrlAnchorPanel.h"

#include <cmath>
#include <numbers>

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/KeepAlive.h"
#include "gui/core/SkinAttributes.h"
#include "gui/core/panels/CtrlFocusPanel.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/GraphicsContextPath.h"
#include "gui/graphics/drawing/GraphicsScopes.h"
#include "gui/graphics/drawing/ShadowMap.h"

namespace VCtrl {

using VFoundation::SerializationNode;

V_IMPLEMENT_CREATABLE_CLASS(CtrlAnchorPanel, CtrlPanel)

namespace {

constexpr int kSkinAnchorPoint = 10;
constexpr int kSkinAnchorDimension = 20;
// Radii up to this size are treated as zero, which gives sharp corners.
constexpr float kFlatRadius = 1e-6f;
constexpr float kPi = std::numbers::pi_v<float>;

} // namespace

VObjectRef<CtrlStyle> CtrlAnchorPanel::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetColour(CtrlStyle::kColFill, VColour::StandardControlBackground().WithAlpha(0.75f));
    style->SetBool(CtrlStyle::kOptDrawBorder, true);
    style->SetReal(CtrlStyle::kRealShadowOpacity, 0.85f);
    return style;
}

void CtrlAnchorPanel::SetAnchorPoint(int anchorPoint)
{
    m_anchorPoint = anchorPoint;
    ReleaseDrawingCache();
}

void CtrlAnchorPanel::SetAnchorEdge(int anchorEdge)
{
    m_anchorEdge = anchorEdge;
    ReleaseDrawingCache();
}

void CtrlAnchorPanel::SetAnchorDimension(int anchorDimension)
{
    m_anchorDimension = anchorDimension;
    ReleaseDrawingCache();
}

void CtrlAnchorPanel::SetAnchor(int anchorPoint, int anchorEdge, int anchorDimension)
{
    // All three are stored before the single release, so nothing is drawn from a half-changed
    // anchor in between.
    m_anchorPoint = anchorPoint;
    m_anchorEdge = anchorEdge;
    m_anchorDimension = anchorDimension;
    ReleaseDrawingCache();
}

// Puts the panel into a new focus panel that takes the root's rectangle, then positions it
// relative to the owner. An owner that is null or has no root leaves everything unchanged.
void CtrlAnchorPanel::ShowPopup(const TRect<int>& offsetRect, Ctrl* owner, int anchorPoint, int anchorEdge,
                                int anchorDimension)
{
    CtrlRoot* root = owner ? owner->GetRoot() : nullptr;
    if (!root)
        return;
    // The panel changes parents below; the hold keeps it alive until the anchor is set.
    KeepAlive hold(this);
    VObjectRef<CtrlFocusPanel> modal = CtrlFocusPanel::Create();
    modal->SetPopup(VObjectRef<Ctrl>(this));
    modal->Setup(0, root->GetRect(), root, nullptr);
    SetParent(modal);
    const TPoint<int> origin = owner->GetAbsolutePosition();
    // The offset counts from the owner's absolute position: an owner at (100, 50) and an offset
    // rectangle (10, 20, 200, 150) give (110, 70, 200, 150).
    SetBounds(origin.x + offsetRect.x, origin.y + offsetRect.y, offsetRect.w, offsetRect.h);
    SetVisible(true);
    SetAnchor(anchorPoint, anchorEdge, anchorDimension);
}

// Takes the pointer's strip off the anchored side and the inset off all four. For a 200 x 100
// panel with dimension 20 and inset 5, the top edge gives (5, 25, 190, 70) and the left edge (25,
// 5, 170, 90).
TRect<int> CtrlAnchorPanel::GetContentRect(int inset) const
{
    const int w = GetWidth();
    const int h = GetHeight();
    const int d = m_anchorDimension;
    switch (m_anchorEdge) {
    case kEdgeTop: return TRect<int>(inset, d + inset, w - 2 * inset, h - 2 * inset - d);
    case kEdgeLeft: return TRect<int>(d + inset, inset, w - 2 * inset - d, h - 2 * inset);
    case kEdgeBottom: return TRect<int>(inset, inset, w - 2 * inset, h - 2 * inset - d);
    case kEdgeRight: return TRect<int>(inset, inset, w - 2 * inset - d, h - 2 * inset);
    default: return TRect<int>();
    }
}

// Traces the outline clockwise from the upper left, adding the pointer when it reaches the
// anchored side. The corners array is in the order top left, top right, bottom left, bottom right.
void CtrlAnchorPanel::MakeOutline(GraphicsContextPath& path, float cornerRadius, const bool corners[4]) const
{
    // Leaves the path empty, which DrawBody takes as nothing to draw.
    if (!IsAnchorEdge(m_anchorEdge))
        return;
    const TRect<float> p = GetLocalRectF(kPixelAlign);
    const float d = static_cast<float>(m_anchorDimension);
    const float a = static_cast<float>(m_anchorPoint);
    TRect<float> body = p;
    switch (m_anchorEdge) {
    case kEdgeTop: body = TRect<float>(p.x, p.y + d, p.w, p.h - d); break;
    case kEdgeLeft: body = TRect<float>(p.x + d, p.y, p.w - d, p.h); break;
    case kEdgeBottom: body = TRect<float>(p.x, p.y, p.w, p.h - d); break;
    default: body = TRect<float>(p.x, p.y, p.w - d, p.h); break;
    }
    // Only the body is aligned; the pointer's tip still uses p, the full local rectangle.
    body.AlignToHalfPixels();

    const float left = body.x;
    const float top = body.y;
    const float right = body.x + body.w;
    const float bottom = body.y + body.h;
    // The pointer is as wide at its base as it is deep, so half the dimension lies on each side of
    // the anchor point.
    const float halfBase = d / 2;
    const float r = cornerRadius;
    const bool topLeft = corners[0];
    const bool topRight = corners[1];
    const bool bottomLeft = corners[2];
    const bool bottomRight = corners[3];
    const bool sharp = std::fabs(r) <= kFlatRadius || !(topLeft || topRight || bottomLeft || bottomRight);
    auto line = [&path](float x, float y) { path.LineTo(TPoint<float>(x, y)); };
    // A corner: a quarter circle of radius r centred r inside it, reached by a straight line, or
    // a sharp corner.
    auto corner = [&](bool rounded, float x, float y, float lineX, float lineY, float centreX, float centreY,
                      float startAngle) {
        if (sharp || !rounded) {
            line(x, y);
            return;
        }
        // The line must end where the arc begins. Angles grow clockwise on screen from 0 at the
        // right, so each corner starts a quarter turn after the previous one.
        line(lineX, lineY);
        path.AddArc(TPoint<float>(centreX, centreY), true, r, startAngle, startAngle + kPi / 2);
    };

    if (sharp) {
        path.MoveTo(TPoint<float>(left, top));
    } else {
        // Starts below the corner to leave room for its arc; the last line before closing comes
        // back to this point.
        path.MoveTo(TPoint<float>(left, top + r));
        if (topLeft)
            path.AddArc(TPoint<float>(left + r, top + r), true, r, kPi, 3 * kPi / 2);
        else
            line(left, top);
    }
    if (m_anchorEdge == kEdgeTop) {
        // The anchor point is measured from the body's left side: with left 0, point 50 and
        // dimension 20, the base runs from 40 to 60 and the tip is at 50.
        line(left + a - halfBase, top);
        line(left + a, p.y);
        line(left + a + halfBase, top);
    }
    corner(topRight, right, top, right - r, top, right - r, top + r, 3 * kPi / 2);
    if (m_anchorEdge == kEdgeRight) {
        line(right, top + a - halfBase);
        line(p.x + p.w, top + a);
        line(right, top + a + halfBase);
    }
    corner(bottomRight, right, bottom, right, bottom - r, right - r, bottom - r, 0.0f);
    if (m_anchorEdge == kEdgeBottom) {
        // The bottom side is traced from right to left, so the base's right end comes first; on
        // the left side, traced upwards, the lower end does.
        line(left + a + halfBase, bottom);
        line(left + a, p.y + p.h);
        line(left + a - halfBase, bottom);
    }
    corner(bottomLeft, left, bottom, left + r, bottom, left + r, bottom - r, kPi / 2);
    if (m_anchorEdge == kEdgeLeft) {
        line(left, top + a + halfBase);
        line(p.x, top + a);
        line(left, top + a - halfBase);
    }
    if (!sharp)
        line(left, top + r);
    path.CloseSubpath();
    path.ClosePath();
}

void CtrlAnchorPanel::DrawLayer(GraphicsContext& gc, int layer)
{
    if (layer == 0)
        DrawBody(gc);
    else
        DrawChildren(gc);
}

void CtrlAnchorPanel::DrawBody(GraphicsContext& gc)
{
    const SColour fill = GetStyleColour(CtrlStyle::kColFill, StandardColourValue(&VColour::StandardControlBackground));
    const SColour border = GetStyleColour(CtrlStyle::kColBorder, StandardColourValue(&VColour::StandardControlBorder));
    bool corners[4];
    GetRoundedCorners(corners);
    AutoGraphicsContextPath outline(&gc);
    if (auto path = outline.GetPath().lock()) {
        MakeOutline(*path, GetCornerRounding(0.0f), corners);
        // True when the panel has no valid edge; fill, shadow and border are then all skipped.
        if (path->IsEmpty())
            return;
    }
    ShadowMap shadow;
    ShadowContext shadowScope(&gc, this, &shadow);
    gc.FillPath(outline.GetPath(), fill);
    // Ended before the stroke, so the shadow is cast by the filled shape and not again by the
    // border line.
    shadowScope.End();
    gc.StrokePath(outline.GetPath(), border, GraphicsContext::kDashSolid, GetBorderWidth());
}

void CtrlAnchorPanel::Serialize(SerializationNode* node, int direction)
{
    SerializeAttribute(node, "intAnchorPoint", m_anchorPoint, direction, kSkinAnchorPoint);
    SerializeAttribute(node, "intAnchorDimension", m_anchorDimension, direction, kSkinAnchorDimension);
    if (VFoundation::IsSaving(direction)) {
        // An edge without a name is written as "None", which reads back as no edge.
        node->SetAttribute("enumAnchorEdge", AnchorEdgeName(m_anchorEdge));
    } else {
        // A skin without the attribute gets the edge named "ARRight".
        m_anchorEdge =
            AnchorEdgeFromName(node->GetAttribute("enumAnchorEdge", VFoundation::SString("ARRight")).c_str());
    }
    CtrlPanel::Serialize(node, direction);
}

} // namespace VCtrl
