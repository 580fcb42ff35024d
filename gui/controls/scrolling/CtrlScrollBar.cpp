/*
 * Converts between the scroll offset of a content rectangle and the place of a thumb on a track.
 * UpdateThumb sizes and places the thumb from the view and content rectangles. Dragging, paging,
 * the wheel and the step controls go through MoveThumbTo, which raises eAction, and a listener can
 * then read the new offset from GetScrolledContentRect. The bar does not store that offset, so the
 * owner has to pass it back through SetContentRect; otherwise the next UpdateThumb puts the thumb
 * back.
 */
#include "gui/controls/scrolling/CtrlScrollBar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gui/core/CtrlEvent.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlScrollBar, Ctrl)

namespace {

// The smallest share of the track a thumb keeps, however long the content.
constexpr double kMinimumThumbShare = 0.001;
// The thumb is drawn this far inside its rectangle.
constexpr float kThumbInset = 2.0f;
constexpr float kDarkerBorder = 0.4f;

} // namespace

CtrlScrollBar::CtrlScrollBar(VObjectRef<CtrlStyle> style, VClass* cls)
    : Ctrl(std::move(style), ThisClassOr(cls)),
      CAutoTimerCallback(1)
{
    m_stopwatch.Start();
}

// Takes the bar off both controls' listener lists, since other references may keep them alive
// after it.
CtrlScrollBar::~CtrlScrollBar() { SetStepControls(nullptr, nullptr); }

VObjectRef<CtrlStyle> CtrlScrollBar::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetColour(CtrlStyle::kColFill, VColour::Transparent());
    style->SetColour(CtrlStyle::kColBorder, VColour::Transparent());
    style->SetColour(CtrlStyle::kColAltFill, VColour::StandardControlBorderLighter());
    style->SetColour(CtrlStyle::kColAltBorder, VColour::StandardControlBorderLighter().Darker(kDarkerBorder));
    style->SetBool(CtrlStyle::kOptDrawBorder, false);
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    style->SetReal(CtrlStyle::kRealCornerRounding, 3.0f);
    return style;
}

// --- Geometry ---

void CtrlScrollBar::SetViewRect(const TRect<int>& rect)
{
    m_viewRect = rect;
    UpdateThumb();
}

void CtrlScrollBar::SetContentRect(const TRect<int>& rect)
{
    m_contentRect = rect;
    UpdateThumb();
}

// Raises no eAction, unlike MoveThumbTo, so an owner can call the rectangle setters while handling
// eAction without starting a loop.
void CtrlScrollBar::UpdateThumb()
{
    const bool vertical = IsVertical();
    const int track = Track();
    const double view = vertical ? m_viewRect.h : m_viewRect.w;
    const double content = vertical ? m_contentRect.h : m_contentRect.w;
    const double offset = std::fabs(static_cast<double>(vertical ? m_contentRect.y : m_contentRect.x));

    // A view of 200, a content of 800 and a track of 200 give a share of 0.25 and a length of 50;
    // content at y = -300 then gives position 75. Empty content makes the thumb fill the track and
    // avoids a division by zero.
    const double share = content == 0.0 ? 1.0 : std::max(std::min(view / content, 1.0), kMinimumThumbShare);
    const int length = static_cast<int>(track * share);
    const double fraction = content == 0.0 ? 0.0 : offset / content;
    int position = static_cast<int>(track * fraction);
    position = std::max(0, std::min(position, track - length));

    const TRect<int> thumb =
        vertical ? TRect<int>(0, position, GetWidth(), length) : TRect<int>(position, 0, length, GetHeight());
    // The thumb's bitmap is keyed without its size: a thumb of another size needs a new one.
    if (thumb.GetSize() != m_thumb.GetSize())
        ReleaseDrawingCache();
    m_thumb = thumb;
    Invalidate();
}

TRect<int> CtrlScrollBar::GetScrolledContentRect() const
{
    const bool vertical = IsVertical();
    // The thumb travels over the free part, not the whole track: position 75 of 150 is a ratio of
    // 0.5, which puts a content of 800 in a view of 200 at -300. A thumb as long as the track
    // gives offset 0.
    const int free = Track() - Length();
    const double ratio = free == 0 ? 0.0 : static_cast<double>(Position()) / free;
    const double view = vertical ? m_viewRect.h : m_viewRect.w;
    const double content = vertical ? m_contentRect.h : m_contentRect.w;
    const int offset = static_cast<int>(-(content - view) * ratio);
    return vertical ? TRect<int>(0, offset, m_contentRect.w, m_contentRect.h)
                    : TRect<int>(offset, 0, m_contentRect.w, m_contentRect.h);
}

void CtrlScrollBar::SetStepControls(VObjectRef<Ctrl> back, VObjectRef<Ctrl> forward)
{
    // The old controls are let go before the slots are overwritten, or they would go on reporting
    // to the bar. Either slot may be null.
    for (VObjectRef<Ctrl>* slot : {&m_backControl, &m_forwardControl}) {
        if (*slot)
            (*slot)->RemoveListener(this);
    }
    m_backControl = std::move(back);
    m_forwardControl = std::move(forward);
    for (VObjectRef<Ctrl>* slot : {&m_backControl, &m_forwardControl}) {
        if (*slot)
            (*slot)->AddListener(this, CtrlEvent::eAction);
    }
}

void CtrlScrollBar::SetBounds(int x, int y, int w, int h)
{
    Ctrl::SetBounds(x, y, w, h);
    UpdateThumb();
}

bool CtrlScrollBar::IsOnThumb(const TPoint<int>& point) const { return m_thumb.Contains(point); }

// Takes the position as given, so callers clamp it to between 0 and Track() - Length(). The thumb
// moves before the event is raised, so that listeners read the new place.
void CtrlScrollBar::MoveThumbTo(int position)
{
    if (IsVertical())
        m_thumb.y = position;
    else
        m_thumb.x = position;
    RaiseEvent(CtrlEvent::eAction);
    Invalidate();
}

void CtrlScrollBar::PageStep()
{
    const int position = Position();
    const int length = Length();
    // Steps toward the press by one thumb length: with a thumb of 50 at 0 and a press at 120, the
    // steps lead to 50 and then 100, where the thumb covers the press and the repeat ends.
    if (Along(m_pressPoint) >= position + length)
        MoveThumbTo(std::min(position + length, Track() - length));
    else
        MoveThumbTo(std::max(position - length, 0));

    if (!IsOnThumb(m_pressPoint)) {
        m_repeating = true;
    } else {
        // The thumb has reached the pointer: from here on a move drags it.
        m_repeating = false;
        m_stopwatch.Stop();
        CaptureMouse();
    }
    Invalidate();
}

// --- Input ---

bool CtrlScrollBar::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    m_pressPoint = point;
    if (IsOnThumb(point)) {
        CaptureMouse();
        // Keeps the grabbed spot under the pointer: a press at 90 on a thumb at 75 stores 15, and
        // a move to 100 puts the thumb at 85.
        m_dragOffset = IsVertical() ? TPoint<int>(0, point.y - m_thumb.y) : TPoint<int>(point.x - m_thumb.x, 0);
        return true;
    }
    PageStep();
    m_repeatDelay = 0.5f;
    m_stopwatch.Start();
    return Ctrl::OnMouseLButtonDown(point, modifiers);
}

bool CtrlScrollBar::OnMouseLButtonUp(const TPoint<int>& point, int modifiers)
{
    m_repeating = false;
    m_stopwatch.Stop();
    ReleaseMouse();
    return Ctrl::OnMouseLButtonUp(point, modifiers);
}

bool CtrlScrollBar::OnMouseMove(const TPoint<int>& point, int modifiers)
{
    if (HasMouseCapture()) {
        const int wanted = Along(point) - Along(m_dragOffset);
        MoveThumbTo(std::max(std::min(wanted, Track() - Length()), 0));
    }
    return Ctrl::OnMouseMove(point, modifiers);
}

bool CtrlScrollBar::OnMouseLButtonDblClick(const TPoint<int>& point, int modifiers)
{
    // A quick second press arrives as a double click; off the thumb it must page like the first,
    // or fast clicking would lose steps.
    if (IsOnThumb(point))
        return Ctrl::OnMouseLButtonDblClick(point, modifiers);
    m_pressPoint = point;
    PageStep();
    return true;
}

bool CtrlScrollBar::OnMouseWheel(const TPoint<int>& point, int modifiers, float delta)
{
    if (Length() == Track())
        return true;
    // m_wheelStep counts track pixels, not content pixels: with 600 to scroll over a free track of
    // 150, a step of 10 moves the content by 40.
    if (delta > 0.0f)
        MoveThumbTo(std::max(Position() - m_wheelStep, 0));
    else
        MoveThumbTo(std::min(Position() + m_wheelStep, Track() - Length()));
    return Ctrl::OnMouseWheel(point, modifiers, delta);
}

void CtrlScrollBar::HandleControlEvent(const CtrlEvent& event)
{
    if (event.GetType() != CtrlEvent::eAction)
        return;
    // A thumb length scrolls by about one view: 50 of 150 free pixels moves the content by 200 of
    // 600. The null tests keep an event without a source from matching an empty slot.
    if (m_backControl && event.GetSource() == m_backControl.Get())
        MoveThumbTo(std::max(Position() - Length(), 0));
    else if (m_forwardControl && event.GetSource() == m_forwardControl.Get())
        MoveThumbTo(std::min(Position() + Length(), Track() - Length()));
}

void CtrlScrollBar::OnTimer()
{
    if (!m_repeating || m_stopwatch.GetElapsedSeconds() < m_repeatDelay)
        return;
    // Pages toward the place of the press, not the pointer's present one; PageStep clears
    // m_repeating once the thumb gets there.
    PageStep();
    // 0.5 s after the press, then 0.707 s, then the delay settles near 0.64 s while the time
    // since the press keeps growing: a step on every tick.
    m_repeatDelay = std::pow(2.0f, -m_repeatDelay);
}

// --- Drawing ---

void CtrlScrollBar::Draw(GraphicsContext& gc)
{
    DrawBackground(gc, CtrlStyle::kColFill, CtrlStyle::kColBorder, kNoShadow);
    DrawThumb(gc, false);
}

void CtrlScrollBar::DrawLayer(GraphicsContext& gc, int layer)
{
    if (layer == 0)
        DrawBackground(gc, CtrlStyle::kColFill, CtrlStyle::kColBorder, kNoShadow);
    else
        DrawThumb(gc, true);
}

void CtrlScrollBar::DrawThumb(GraphicsContext& gc, bool cached)
{
    const SColour fill = GetStyleColour(CtrlStyle::kColAltFill, VColour::StandardControlBorderLighter());
    const SColour border = GetStyleColour(CtrlStyle::kColAltBorder, fill.Darker(kDarkerBorder));
    const float radius = GetCornerRounding(0.0f);
    // A cached thumb is drawn in its own bitmap's coordinates: at y = 75 it starts at 77 when
    // drawn directly, but at 2 in the bitmap.
    const float x = cached ? kThumbInset : static_cast<float>(m_thumb.x) + kThumbInset;
    const float y = cached ? kThumbInset : static_cast<float>(m_thumb.y) + kThumbInset;
    TRect<float> rect(x, y, static_cast<float>(m_thumb.w) - 2 * kThumbInset,
                      static_cast<float>(m_thumb.h) - 2 * kThumbInset);
    rect.AlignToHalfPixels();
    gc.FillRoundedRect(rect, fill, radius);
    gc.StrokeRoundedRect(rect, border, GraphicsContext::kDashSolid, radius, 1.0f);
}

Ctrl::CacheEntries CtrlScrollBar::GetCacheEntries()
{
    const VFoundation::SString key = MakeDrawingCacheKey();
    if (key.IsEmpty())
        return {};
    // The entries follow DrawLayer's numbering, background first. MoveThumbTo changes only where
    // the thumb's rectangle lies, so its bitmap can be used again.
    return {{key, GetLocalRect()}, {key + "handle", m_thumb}};
}

} // namespace VCtrl
