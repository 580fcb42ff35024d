#pragma once

#include <utility>

#include "gui/core/ICtrlListener.h"
#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

class CtrlScrollBar;

// Holds one content control as its child and moves it when one of its scroll bars reports a
// thumb movement; tells the bars when the content or the view changes size. The bars belong to
// whoever made them (usually a scroll container); the view only listens to them.
class CtrlScrollView : public CtrlPanel, public ICtrlListener {
    V_DECLARE_CLASS(CtrlScrollView)

    explicit CtrlScrollView(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), ThisClassOr(cls))
    {}
    ~CtrlScrollView() override;

    // The class's default style: no shadow.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    void SetVerticalScrollBar(VObjectRef<CtrlScrollBar> bar);
    void SetHorizontalScrollBar(VObjectRef<CtrlScrollBar> bar);
    CtrlScrollBar* GetVerticalScrollBar() const { return m_verticalBar.Get(); }
    CtrlScrollBar* GetHorizontalScrollBar() const { return m_horizontalBar.Get(); }

    // The old content leaves the view; the new one (or none) becomes its child.
    void SetContent(VObjectRef<Ctrl> content);
    const VObjectRef<Ctrl>& GetContent() const { return m_content; }
    const TRect<int>& GetContentRect() const { return m_contentRect; }

    // Shows the content from (x, y) on, kept inside the view: a short content stays at the top
    // (left), a scroll past the end leaves the content's end on the view's end. A negative
    // argument keeps that axis.
    void ScrollTo(int x, int y);

    // Without Shift to the vertical bar, with Shift to the horizontal one (handled); without
    // that bar the plain control's behaviour.
    bool OnMouseWheel(const TPoint<int>& point, int modifiers, float delta) override;
    using Ctrl::SetBounds;
    void SetBounds(int x, int y, int w, int h) override;

    // A bar's eAction moves the content; the content's eResized updates the bars.
    void HandleControlEvent(const CtrlEvent& event) override;

private:
    void ReplaceBar(VObjectRef<CtrlScrollBar>& slot, VObjectRef<CtrlScrollBar> bar);
    // Both bars get the view rectangle.
    void GiveBarsViewRect();
    // Both bars get contentRect and repaint.
    void GiveBarsContentRect();

    TRect<int> m_contentRect;
    VObjectRef<CtrlScrollBar> m_verticalBar;
    VObjectRef<CtrlScrollBar> m_horizontalBar;
    VObjectRef<Ctrl> m_content;
};

} // namespace VCtrl
