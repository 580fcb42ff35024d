#pragma once

#include <utility>

#include "gui/controls/ControlStopwatch.h"
#include "gui/core/Ctrl.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/timer/CAutoTimerCallback.h"

namespace VCtrl {

// A track with one thumb. The owner gives it the visible area (the view rectangle) and the
// scrolled content (the content rectangle, whose x or y is the content's offset, 0 or negative);
// the thumb's length and position follow from them. The user drags the thumb, pages by pressing
// on the track (repeated while the button is held) or turns the wheel; after every move the bar
// raises eAction and the owner reads the matching content position from GetScrolledContentRect.
//
// The bar is vertical when narrower than high, otherwise horizontal (a square bar is
// horizontal). Layer 0 is the body, layer 1 the thumb.
class CtrlScrollBar : public Ctrl, public CAutoTimerCallback, public ICtrlListener {
    V_DECLARE_CLASS(CtrlScrollBar)

    explicit CtrlScrollBar(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlScrollBar() override;

    // The class's default style: a light grey rounded thumb on a transparent track.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    // --- Geometry ---
    void SetViewRect(const TRect<int>& rect);
    void SetContentRect(const TRect<int>& rect);
    const TRect<int>& GetViewRect() const { return m_viewRect; }
    const TRect<int>& GetContentRect() const { return m_contentRect; }
    // Recomputes the thumb from the two rectangles and repaints.
    void UpdateThumb();
    const TRect<int>& GetThumb() const { return m_thumb; }
    // The content rectangle the thumb's position stands for; only the coordinate along the
    // bar's axis is meaningful.
    TRect<int> GetScrolledContentRect() const;
    bool IsVertical() const { return GetWidth() < GetHeight(); }
    void SetWheelStep(int pixels) { m_wheelStep = pixels; }
    int GetWheelStep() const { return m_wheelStep; }
    // Optional step controls: an eAction of either moves the thumb one length back or forward.
    void SetStepControls(VObjectRef<Ctrl> back, VObjectRef<Ctrl> forward);

    using Ctrl::SetBounds;
    void SetBounds(int x, int y, int w, int h) override;

    // --- Input ---
    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLButtonUp(const TPoint<int>& point, int modifiers) override;
    bool OnMouseMove(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const TPoint<int>& point, int modifiers) override;
    bool OnMouseWheel(const TPoint<int>& point, int modifiers, float delta) override;
    bool IsRepeating() const { return m_repeating; }

    // --- Drawing ---
    void Draw(GraphicsContext& gc) override;
    void DrawLayer(GraphicsContext& gc, int layer) override;
    // With a drawing-cache UID: the body under the control's key over the whole bar, the thumb
    // under the key followed by "handle" over the thumb.
    CacheEntries GetCacheEntries() override;

    void HandleControlEvent(const CtrlEvent& event) override;
    // While paging: the next step once the time since the press reaches the repeat delay.
    void OnTimer() override;

private:
    // Along the bar's axis: the thumb's start and length, the track's length, a point's
    // coordinate, the lengths of the two rectangles.
    int Position() const { return IsVertical() ? m_thumb.y : m_thumb.x; }
    int Length() const { return IsVertical() ? m_thumb.h : m_thumb.w; }
    int Track() const { return IsVertical() ? GetHeight() : GetWidth(); }
    int Along(const TPoint<int>& point) const { return IsVertical() ? point.y : point.x; }
    bool IsOnThumb(const TPoint<int>& point) const;
    // Moves the thumb to position (no clamping), raises eAction and repaints.
    void MoveThumbTo(int position);
    // One thumb length towards the press point.
    void PageStep();
    void DrawThumb(GraphicsContext& gc, bool cached);

    bool m_repeating = false;
    float m_repeatDelay = 1.0f;
    ControlStopwatch m_stopwatch;
    TPoint<int> m_pressPoint;
    TPoint<int> m_dragOffset;
    TRect<int> m_thumb;
    TRect<int> m_viewRect;
    TRect<int> m_contentRect;
    VObjectRef<Ctrl> m_backControl;
    VObjectRef<Ctrl> m_forwardControl;
    int m_wheelStep = 1;
};

} // namespace VCtrl
