#pragma once

#include <utility>

#include "gui/controls/ControlStopwatch.h"
#include "gui/controls/scrolling/CtrlScrollBar.h"
#include "gui/controls/scrolling/CtrlScrollView.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/timer/CAutoTimerCallback.h"

namespace VCtrl {

// The ready-made scrolling panel: a scroll view ("ScrollView") with a vertical ("DynVBar") and a
// horizontal ("DynHBar") bar as its transient children. It decides which bars the content
// needs and lays them out with anchors, either beside the content or floating over it
// (overlay). Overlay bars rest invisible and fade in while the pointer is over them or after a
// wheel event, fading out again one second after the last wheel event.
//
// The base of the list box and the table view, which override some of the operations below.
class CtrlScrollContainer : public CtrlPanel, public ICtrlListener, public CAutoTimerCallback {
    V_DECLARE_CLASS(CtrlScrollContainer)

    // Which bars the content needs.
    struct BarNeeds {
        bool vertical = false;
        bool horizontal = false;
        bool operator==(const BarNeeds&) const = default;
    };

    // Bars 12 pixels thick; a container loaded from a skin without "intScrollBarDim" has 15.
    static constexpr int kCodeBarDim = 12;
    static constexpr int kSkinBarDim = 15;

    explicit CtrlScrollContainer(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlScrollContainer() override;

    // The class's default style (also, as a separate object, the table view's): no shadow.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    void Serialize(VFoundation::SerializationNode* node, int direction) override;
    using Ctrl::SetBounds;
    void SetBounds(int x, int y, int w, int h) override;
    bool Setup(int id, const TRect<int>& rect, Ctrl* parent, ICtrlListener* listener) override;

    // The content's size changes relayout; the bars' enter, leave and wheel fade them.
    void HandleControlEvent(const CtrlEvent& event) override;
    // The scroll view's content becomes control (or none). No layout here: it follows the
    // content's next size change or the container's next SetBounds.
    virtual void SetContent(VObjectRef<Ctrl> content);
    // The area the content is shown in: the container less the bars beside it (none in overlay).
    virtual TRect<int> GetContentArea();
    // Starts the fade-out of a bar one second after its last wheel event.
    void OnTimer() override;
    // Shows the bars the content needs and places the view and the bars.
    virtual void UpdateLayout();

    CtrlScrollBar* GetVerticalScrollBar() const { return m_verticalBar.Get(); }
    CtrlScrollBar* GetHorizontalScrollBar() const { return m_horizontalBar.Get(); }
    CtrlScrollView* GetScrollView() const { return m_scrollView.Get(); }
    int GetScrollBarDim() const { return m_scrollBarDim; }
    // Judged against GetViewportSize: a bar is needed where the content is longer.
    BarNeeds ComputeBarNeeds() const;
    // The room the content is shown in before any bar takes a strip of it: the container's size.
    virtual TSize<int> GetViewportSize() const { return GetSize(); }

    void SetShowVBar(bool show);
    void SetShowHBar(bool show);
    void SetAutoHide(bool autoHide);
    void SetOverlay(bool overlay);
    bool IsOverlay() const { return m_overlay; }
    // The vertical bar's wheel step, rounded half away from zero; only with content and a bar
    // with a height.
    void SetVerticalWheelStep(float step);
    // The fade stopwatches, for the timing of the fade-out.
    bool IsFadeOutPending(bool vertical) const { return (vertical ? m_verticalFade : m_horizontalFade).IsRunning(); }

protected:
    // Gives child the style that the skin attribute names, when it names one that exists.
    static void ApplyStyleName(VFoundation::SerializationNode* node, const char* attribute, Ctrl* child);

private:
    // Fades bar to alpha over 250 ms in the root's animations (at once outside a root).
    void FadeBar(CtrlScrollBar* bar, float alpha);

    VObjectRef<CtrlScrollBar> m_verticalBar;
    VObjectRef<CtrlScrollBar> m_horizontalBar;
    VObjectRef<CtrlScrollView> m_scrollView;
    VObjectRef<Ctrl> m_listenedContent;
    int m_scrollBarDim = kCodeBarDim;
    bool m_showVBar = true;
    bool m_showHBar = true;
    bool m_autoHide = false;
    bool m_overlay = true;
    ControlStopwatch m_horizontalFade;
    ControlStopwatch m_verticalFade;
};

} // namespace VCtrl
