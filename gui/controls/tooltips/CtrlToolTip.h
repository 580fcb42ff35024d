#pragma once

#include <utility>

#include "foundation/text/VString.h"
#include "gui/controls/TextMeasurer.h"
#include "gui/core/Ctrl.h"
#include "gui/core/popups/RootPopups.h"
#include "gui/core/timer/CAutoTimerCallback.h"

namespace VCtrl {

// The small framed text that a window root shows beside the control under the mouse. The root
// asks the control's tooltip provider (or tooltip function) on mouse events and hands the answer
// to Show; the tooltip places itself as a child of the root and hides again on its own timer.
//
// Timing at the 30 Hz timer: a delayed show waits 50 ticks with the mouse within 4 pixels; a
// shown tooltip hides after 150 ticks, after a button release after 100 (at once with position
// 8). It never takes input: it is disabled, and drawn undimmed.
class CtrlToolTip : public Ctrl, public CAutoTimerCallback, public IToolTipControl {
    V_DECLARE_CLASS(CtrlToolTip)

    static constexpr int kShowDelayTicks = 50;
    static constexpr int kHideAfterTicks = 150;
    static constexpr int kHideAfterReleaseTicks = 100;
    // The child id the tooltip takes in its root.
    static constexpr int kChildId = -5000;
    // Placement codes around the owner; 4 (below, centred) is the default.
    enum ePosition : unsigned {
        kAboveCentred = 0,
        kAboveRight = 1,
        kRightCentred = 2,
        kBelowRight = 3,
        kBelowCentred = 4,
        kBelowLeft = 5,
        kLeftCentred = 6,
        kAboveLeft = 7,
        kBeside = 8,
    };

    explicit CtrlToolTip(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    // Hides itself (repainting its area) when it goes while shown.
    ~CtrlToolTip() override;

    // The size of a text of lines split at newlines, each measured: the first line's size, then
    // each further line adds its height and 5 and may widen the block.
    static TSize<int> MeasureLines(const VFoundation::SString& text, const VFont* font, const TextMeasurer& measure);
    // The tooltip's rectangle for a text of textSize beside owner (root coordinates) at
    // position, moved by the hint's corner and sized by the hint's size when it has one, kept
    // inside a root of rootSize (except that it may stick out at the top).
    static TRect<int> PlaceBox(const TRect<int>& owner, const TSize<int>& textSize, unsigned position,
                               const TRect<int>& hint, const TSize<int>& rootSize);

    // --- What the root calls (IToolTipControl) ---
    // The first call only remembers the root.
    void AttachToRoot(CtrlRoot* root) override;
    void Detach() override { m_attached = false; }
    // An empty text hides. Immediately, or for the owner already shown, it shows at once (an
    // unchanged text stays where it is); otherwise it waits for the show delay, restarted for a
    // new owner.
    void Show(const TRect<int>& ownerRect, const VString& text, Ctrl* owner, bool immediately, unsigned position,
              const TRect<int>& hint) override;
    // Forgets the owner and a pending show; a shown tooltip goes and its area is repainted.
    void Hide() override;
    void HideForControl(Ctrl* owner) override;
    // After a left release: at once with position 8, else 100 ticks later.
    void ScheduleHide() override;
    // Every pointer move in the root (its name in the root's interface); MouseMoved is the same.
    void OnRootMouseMove(const TPoint<int>& point, int flags) override { MouseMoved(point, flags); }
    Ctrl* GetOwner() const override { return m_owner; }
    bool IsShown() const override { return m_visible; }

    // While a show is pending and no mouse button is held, a move of more than 4 pixels from
    // where the wait began starts the wait again there.
    virtual bool MouseMoved(const TPoint<int>& point, int flags);
    // Shows text beside ownerRect now: nothing unless attached, for a blank text, or when the
    // same text is shown already.
    void ShowNow(const TRect<int>& ownerRect, const VString& text);
    // Every tick: counts a pending show and a pending hide down.
    void OnTimer() override;

    void Draw(GraphicsContext& gc) override;
    // Taken out of its root's tree (the root goes, or lets it go): shown nowhere, attached to
    // nothing, so it never reaches a root that is gone.
    void OnRemovingFromRoot() override;

    // Replaces how lines are measured (DefaultTextMeasurer when empty).
    void SetTextMeasurer(TextMeasurer measurer);
    const VString& GetText() const { return m_text; }
    const TRect<int>& GetBox() const { return m_rect; }
    bool IsAttached() const { return m_attached; }
    bool IsShowPending() const { return m_showPending; }
    int GetShowCountdown() const { return m_showCountdown; }
    bool IsHidePending() const { return m_hidePending; }
    int GetHideCountdown() const { return m_hideCountdown; }

private:
    // Leaves the screen: the area it covered (and 2 pixels around) is repainted.
    void TakeOffScreen();

    VString m_text;
    bool m_visible = false;
    bool m_attached = false;
    TRect<int> m_rect;
    bool m_showPending = false;
    int m_showCountdown = 0;
    TPoint<int> m_mouseAnchor;
    Ctrl* m_owner = nullptr;
    CtrlRoot* m_root = nullptr;
    int m_showDelay = kShowDelayTicks;
    unsigned m_position = kBelowCentred;
    TRect<int> m_hint;
    bool m_hidePending = false;
    int m_hideCountdown = 0;
    TextMeasurer m_measurer;
};

} // namespace VCtrl
