// Ctrl: painting the children, the body painter and the drawing order.

#include <algorithm>
#include <cmath>

#include "gui/core/Ctrl.h"
#include "gui/core/renderers/GraphicsRenderer.h"
#include "gui/graphics/drawing/ChildDrawContext.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/GraphicsScopes.h"
#include "gui/graphics/drawing/ShadowMap.h"

namespace VCtrl {

namespace {

constexpr float kTolerance = 1e-6f;

// The dirty area covers the whole control, given in the control's own coordinates.
bool CoversControl(const TRect<int>& local, const TRect<int>& bounds)
{
    return local.x <= 0 && local.y <= 0 && local.x + local.w >= bounds.w && local.y + local.h >= bounds.h;
}

// The rectangle a border of width borderWidth is stroked on: inside the control's w x h, moved
// to pixel centres when the width is an odd number of pixels so that its edges stay crisp.
TRect<float> BorderRect(float w, float h, float borderWidth)
{
    TRect<float> rect(borderWidth / 2, borderWidth / 2, w - borderWidth, h - borderWidth);
    if (static_cast<int>(borderWidth) % 2 != 0)
        rect.AlignToHalfPixels();
    return rect;
}

// The shadow map of the body painter. Controls of one look share the same shadow, so one map
// that rebuilds only when the attributes change serves them all; drawing runs on the main
// thread only.
ShadowMap& BodyShadowMap()
{
    static ShadowMap map;
    return map;
}

} // namespace

void Ctrl::Draw(GraphicsContext& gc) { DrawChildren(gc); }

void Ctrl::DrawChildren(GraphicsContext& gc)
{
    if (!m_visible || GetChildCount() == 0)
        return;
    const TRect<int>& dirty = gc.GetDirtyRect();
    const bool drawAll = (dirty.w == 0 && dirty.h == 0) || CoversControl(gc.GetLocalDirtyRect(), m_bounds);
    ForEachChild([&](Ctrl* child) {
        if (!child->m_visible)
            return;
        ChildDrawContext scope(&gc, child, this);
        if (!scope.Begin(drawAll))
            return;
        GraphicsRenderer* renderer = child->m_renderer ? child->m_renderer.Get() : GraphicsRenderer::GetPlainRenderer();
        if (child->m_enabled)
            renderer->Render(gc, child);
        else
            renderer->RenderDisabled(gc, child);
    });
}

void Ctrl::DrawBackground(GraphicsContext& gc, int fillIndex, int borderIndex, bool shadow)
{
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    const SColour fill = style && fillIndex >= 0 ? style->GetColour(static_cast<unsigned>(fillIndex)) : SColour();
    const SColour border = style && borderIndex >= 0 ? style->GetColour(static_cast<unsigned>(borderIndex)) : SColour();
    DrawBackgroundWithColours(gc, fill, border, shadow);
}

void Ctrl::DrawBackgroundWithColours(GraphicsContext& gc, const SColour& fill, const SColour& border, bool shadow)
{
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    const float w = static_cast<float>(m_bounds.w);
    const float h = static_cast<float>(m_bounds.h);
    const float borderWidth = GetBorderWidth();
    // The attribute's table default is true, but a style has to ask for a border. A fully
    // transparent border would leave every pixel as it was (a pulsing highlight passes one 30
    // times a second), so it is not stroked.
    const bool drawBorder = border.GetAlpha() > 0 && style && style->HasAttribute(CtrlStyle::kOptDrawBorder) &&
                            style->GetBool(CtrlStyle::kOptDrawBorder) && std::fabs(borderWidth) >= kTolerance;
    bool corners[4];
    GetRoundedCorners(corners);
    const float radius = GetCornerRounding(0.0f);
    const bool allCorners = corners[0] && corners[1] && corners[2] && corners[3];
    const bool noCorners = !corners[0] && !corners[1] && !corners[2] && !corners[3];

    // Only the fill casts the shadow: the scope ends before the border is stroked.
    ShadowContext shadowScope(&gc, this, shadow ? &BodyShadowMap() : nullptr);
    const TRect<float> area(0.0f, 0.0f, w, h);

    if (std::fabs(radius) < kTolerance || noCorners) {
        gc.FillRect(area, fill);
        shadowScope.End();
        if (drawBorder)
            gc.StrokeRect(BorderRect(w, h, borderWidth), border, GraphicsContext::kDashSolid, borderWidth);
    } else if (allCorners && std::fabs(w - h) <= kTolerance && std::fabs(radius - w / 2) <= kTolerance) {
        gc.FillEllipse(area, fill);
        shadowScope.End();
        if (drawBorder)
            gc.StrokeEllipse(BorderRect(w, h, borderWidth), border, GraphicsContext::kDashSolid, borderWidth);
    } else if (allCorners) {
        gc.FillRoundedRect(area, fill, radius);
        shadowScope.End();
        if (drawBorder)
            gc.StrokeRoundedRect(BorderRect(w, h, borderWidth), border, GraphicsContext::kDashSolid, radius,
                                 borderWidth);
    } else {
        AutoGraphicsContextPath outline(&gc);
        if (auto path = outline.GetPath().lock())
            path->AddRoundedRectCornerFlags(area, corners, radius);
        gc.FillPath(outline.GetPath(), fill);
        shadowScope.End();
        if (!drawBorder)
            return;
        if (borderWidth <= 1.0f) {
            gc.StrokePath(outline.GetPath(), border, GraphicsContext::kDashSolid, borderWidth);
            return;
        }
        // A wide border goes on an outline inset by all but one pixel of its half width.
        const float inset = (borderWidth - 1.0f) / 2;
        AutoGraphicsContextPath insetOutline(&gc);
        if (auto path = insetOutline.GetPath().lock())
            path->AddRoundedRectCornerFlags(TRect<float>(inset, inset, w - 2 * inset, h - 2 * inset), corners, radius);
        gc.StrokePath(insetOutline.GetPath(), border, GraphicsContext::kDashSolid, borderWidth);
    }
}

void Ctrl::SortChildrenByZOrder(bool recursive)
{
    if (!m_children)
        return;
    auto& list = m_children->m_list;
    if (recursive) {
        for (const auto& child : list) {
            if (child)
                child->SortChildrenByZOrder(kRecursive);
        }
    }
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        if (!a || !b)
            return !a && b;
        return a->m_zorder < b->m_zorder;
    });
}

} // namespace VCtrl
