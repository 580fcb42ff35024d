/*
 * Keeps the content control's place inside the view and the scroll bars in step, with
 * m_contentRect as the shared record of the content's offset and size. Control runs both ways: a
 * bar's action changes one coordinate of that rectangle and moves the content, while a resize of
 * the content or a call to ScrollTo refreshes the rectangle and passes it on to the bars. A change
 * of the view's own size reaches the bars as a new view rectangle.
 */
#include "gui/controls/scrolling/CtrlScrollView.h"

#include <algorithm>

#include "gui/controls/scrolling/CtrlScrollBar.h"
#include "gui/core/CtrlEvent.h"
#include "gui/core/KeyFlags.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlScrollView, CtrlPanel)

namespace {

// ScrollTo along one axis: offset is the content's position (0 or negative), viewSize and
// contentSize the lengths.
int ClampAxis(int wanted, int offset, int viewSize, int contentSize)
{
    // The wanted distance is positive and the offset its negative, limited so that the content's
    // end meets the view's end. With a view of 100 and content of 300, 50 gives -50 and 500 gives
    // -200.
    if (wanted >= 0)
        offset = std::max(-wanted, viewSize - contentSize);
    // Matters when a negative argument kept an offset that has become too low: -250 with the
    // lengths 100 and 300 would leave 50 pixels empty, so it becomes -200. ScrollTo(-1, -1)
    // therefore just brings the present position back into range.
    if (offset + contentSize < viewSize && viewSize < contentSize)
        offset = viewSize - contentSize;
    // Content that fits the view, exactly or with room, has one place only.
    if (contentSize <= viewSize)
        offset = 0;
    return offset;
}

} // namespace

CtrlScrollView::~CtrlScrollView()
{
    for (VObjectRef<CtrlScrollBar>* bar : {&m_verticalBar, &m_horizontalBar}) {
        if (*bar)
            (*bar)->RemoveListener(this);
    }
    if (m_content)
        m_content->RemoveListener(this);
}

VObjectRef<CtrlStyle> CtrlScrollView::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    return style;
}

void CtrlScrollView::SetVerticalScrollBar(VObjectRef<CtrlScrollBar> bar) { ReplaceBar(m_verticalBar, std::move(bar)); }

void CtrlScrollView::SetHorizontalScrollBar(VObjectRef<CtrlScrollBar> bar)
{
    ReplaceBar(m_horizontalBar, std::move(bar));
}

void CtrlScrollView::ReplaceBar(VObjectRef<CtrlScrollBar>& slot, VObjectRef<CtrlScrollBar> bar)
{
    if (slot)
        slot->RemoveListener(this);
    slot = std::move(bar);
    if (slot)
        slot->AddListener(this);
    // A new bar knows neither rectangle yet, so it gets both here instead of waiting for the next
    // resize.
    GiveBarsViewRect();
    if (m_content) {
        m_contentRect = m_content->GetRect();
        GiveBarsContentRect();
    }
    Invalidate();
}

void CtrlScrollView::SetContent(VObjectRef<Ctrl> content)
{
    if (m_content) {
        m_content->RemoveListener(this);
        m_content->SetParent(nullptr);
    }
    m_content = std::move(content);
    if (m_content) {
        m_content->SetParent(this);
        m_content->AddListener(this, CtrlEvent::eResized);
        // The content's own position is taken over, so a control that arrives at y = -40 starts
        // out scrolled by 40.
        m_contentRect = m_content->GetRect();
        GiveBarsContentRect();
    }
    Invalidate();
}

void CtrlScrollView::ScrollTo(int x, int y)
{
    const int contentW = m_content ? m_content->GetWidth() : m_contentRect.w;
    const int contentH = m_content ? m_content->GetHeight() : m_contentRect.h;
    m_contentRect.x = ClampAxis(x, m_contentRect.x, GetWidth(), contentW);
    m_contentRect.y = ClampAxis(y, m_contentRect.y, GetHeight(), contentH);
    if (m_content) {
        m_content->SetBounds(m_contentRect);
        // Read back because the content may override SetBounds and settle on another rectangle;
        // the bars must show the real one.
        m_contentRect = m_content->GetRect();
        GiveBarsContentRect();
    }
    Invalidate();
}

bool CtrlScrollView::OnMouseWheel(const TPoint<int>& point, int modifiers, float delta)
{
    const bool shift = (modifiers & kKeyFlagShift) != 0;
    if (!shift && m_verticalBar) {
        // The bar's own result is dropped, so the wheel counts as handled even when the bar has
        // nowhere left to go.
        m_verticalBar->OnMouseWheel(point, modifiers, delta);
        return true;
    }
    if (shift && m_horizontalBar) {
        m_horizontalBar->OnMouseWheel(point, modifiers, delta);
        return true;
    }
    return Ctrl::OnMouseWheel(point, modifiers, delta);
}

void CtrlScrollView::SetBounds(int x, int y, int w, int h)
{
    Ctrl::SetBounds(x, y, w, h);
    GiveBarsViewRect();
    Invalidate();
}

void CtrlScrollView::HandleControlEvent(const CtrlEvent& event)
{
    if (!m_content)
        return;
    Ctrl* source = event.GetSource();
    // Only the coordinate along the reporting bar's axis is copied, since the other one in its
    // rectangle has no meaning; the other axis and the size stay as they were.
    if (event.GetType() == CtrlEvent::eAction) {
        if (m_horizontalBar && source == m_horizontalBar.Get())
            m_contentRect.x = m_horizontalBar->GetScrolledContentRect().x;
        else if (m_verticalBar && source == m_verticalBar.Get())
            m_contentRect.y = m_verticalBar->GetScrolledContentRect().y;
        else
            return;
        m_content->SetBounds(m_contentRect);
        Invalidate();
    } else if (event.GetType() == CtrlEvent::eResized && source == m_content.Get()) {
        m_contentRect = m_content->GetRect();
        GiveBarsContentRect();
        Invalidate();
    }
}

void CtrlScrollView::GiveBarsViewRect()
{
    // In the view's own coordinates, hence the origin at 0, 0 wherever the view stands in its
    // parent.
    const TRect<int> view(0, 0, GetWidth(), GetHeight());
    for (VObjectRef<CtrlScrollBar>* bar : {&m_verticalBar, &m_horizontalBar}) {
        if (*bar)
            (*bar)->SetViewRect(view);
    }
}

void CtrlScrollView::GiveBarsContentRect()
{
    for (VObjectRef<CtrlScrollBar>* bar : {&m_verticalBar, &m_horizontalBar}) {
        if (*bar) {
            (*bar)->SetContentRect(m_contentRect);
            (*bar)->Invalidate();
        }
    }
}

} // namespace VCtrl
