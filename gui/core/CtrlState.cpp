// Ctrl: identity, flags, anchors preset, style and renderer.

#include "foundation/core/VClass.h"
#include "gui/core/Ctrl.h"
#include "gui/core/renderers/CachedGraphicsRenderer.h"
#include "gui/core/renderers/GraphicsRenderer.h"
#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

void Ctrl::SetName(const char* name) { m_name = name; }

void Ctrl::SetDisplayName(const char* text)
{
    if (m_displayName == text)
        return;
    m_displayName = text;
    Invalidate();
}

void Ctrl::SetEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Invalidate();
}

void Ctrl::SetVisible(bool visible)
{
    if (m_visible == visible)
        return;
    if (visible) {
        m_visible = true;
        Invalidate();
    } else {
        Invalidate(); // while still visible, so that the area it covered is repainted
        m_visible = false;
    }
}

void Ctrl::SetVisibleAndEnabled(bool value)
{
    SetVisible(value);
    SetEnabled(value);
}

// The control's own flag counts as well as those of all its parents, so a visible child of a
// hidden panel answers false.
bool Ctrl::IsVisibleInHierarchy() const
{
    for (const Ctrl* control = this; control; control = control->m_parent) {
        if (!control->m_visible)
            return false;
    }
    return true;
}

const TPoint<int>& Ctrl::GetLastMouseDownPoint(Ctrl* asker)
{
    static const TPoint<int> kNoPoint;
    // The request climbs to the topmost parent. The first control enters itself as the asker if
    // none was given, and the parents pass it on unchanged. The static point keeps the returned
    // reference valid for a control without a parent.
    return m_parent ? m_parent->GetLastMouseDownPoint(asker ? asker : this) : kNoPoint;
}

void Ctrl::SetAnchorStretch(const int& mode)
{
    constexpr int kNone = 0;
    constexpr int kFixedNear = 1;
    auto rule = [](bool stretched) { return AxisResizeInfo{stretched ? kFixedNear : kNone, 0.0f}; };
    // These are positions in m_anchors, the same indices by which the skin code looks up the edge
    // names, so their order must not change.
    enum { kTop, kLeft, kBottom, kRight };
    bool horizontal = false;
    bool vertical = false;
    // Mode 1 gives the left and right edges the near rule and clears top and bottom; mode 2 does
    // the reverse. An unknown mode leaves all four anchors as they are.
    switch (mode) {
    case 0: break;
    case 1: horizontal = true; break;
    case 2: vertical = true; break;
    case 3: horizontal = vertical = true; break;
    default: return;
    }
    m_anchors[kTop] = m_anchors[kBottom] = rule(vertical);
    m_anchors[kLeft] = m_anchors[kRight] = rule(horizontal);
}

// --- Style ---

void Ctrl::OnStyleChanged() { ReleaseDrawingCache(); }

VObjectRef<CtrlStyle> Ctrl::CreateDefaultStyle() { return VObjectRef<CtrlStyle>(new CtrlStyle()); }

void Ctrl::SetStyle(VObjectRef<CtrlStyle> style)
{
    // Dropping a local style changes the look even when the shared style stays the same, so the
    // change is announced in that case too.
    if (m_localStyle) {
        m_localStyle.Reset();
        if (style == m_style) {
            OnStyleChanged();
            return;
        }
    } else if (style == m_style) {
        return;
    }
    m_style = std::move(style);
    OnStyleChanged();
}

void Ctrl::UseSharedStyle()
{
    m_localStyle.Reset();
    OnStyleChanged();
}

// Most renderers replace the control's style here. ReadFromNode therefore sets the renderer before
// it reads the style, so that a style named in the skin wins.
void Ctrl::SetRenderer(VObjectRef<GraphicsRenderer> renderer)
{
    if (!renderer || renderer == m_renderer)
        return;
    m_renderer = renderer;
    if (renderer == GraphicsRenderer::GetPlainRenderer())
        return;
    // Compares with the one shared instance, not the class: a cached renderer created separately
    // would go on to replace the style.
    if (renderer.Get() == VClass::GetSharedInstance(CachedGraphicsRenderer::GetStaticClass()))
        return;
    // Any other renderer brings its own look: its default style, or this control's.
    VObjectRef<CtrlStyle> style = renderer->CreateDefaultStyle();
    m_localStyle.Reset();
    if (!style)
        style = CreateDefaultStyle();
    m_style = std::move(style);
}

} // namespace VCtrl
