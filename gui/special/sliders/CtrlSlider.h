#pragma once

#include <utility>

#include "gui/core/Ctrl.h"
#include "gui/special/LinearDrag.h"

namespace VCtrl {

// A linear value control: a track with a round handle, holding one value from 0 to 1. A click
// on the track jumps there, a drag moves the handle with the pointer, and Shift alone makes the
// drag finer (realMacroValueScalar x 0.1 times). It is vertical while narrower than tall (1 at
// the top), horizontal otherwise (1 at the right). Every user change raises eAction without a
// value; listeners read GetFloatValue. The wheel goes on to the parent.
//
// Layer 0 is the track (the part up to the handle's centre in colFillHighlight, the rest in
// colFill), layer 1 the handle (colAltBorder ring, colAltFill inside). With a drawing-cache UID
// the track is cached per value to three decimals ("<key>0.123") and the handle once per size
// ("<key>handle").
//
//     VObjectRef<CtrlSlider> gain(new CtrlSlider());
//     gain->Setup(kGainId, TRect<int>(10, 10, 20, 100), panel, listener);
class CtrlSlider : public Ctrl {
    V_DECLARE_CLASS(CtrlSlider)

    explicit CtrlSlider(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);

    // The class's default style: no border, a darker second fill.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    // Portion, inset and wheel delta; the handle is laid out again after a load.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    // --- Value: stored as given (NaN as 0, the infinities as 0 and 1); input keeps it in 0..1 ---
    using Ctrl::SetValue;
    void SetValue(float value) override;
    float GetFloatValue() override { return m_value; }

    void SetBounds(int x, int y, int w, int h) override;
    using Ctrl::SetBounds;

    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLButtonUp(const TPoint<int>& point, int modifiers) override;
    bool OnMouseMove(const TPoint<int>& point, int modifiers) override;
    bool OnMouseWheel(const TPoint<int>& point, int modifiers, float delta) override { return false; }

    void Draw(GraphicsContext& gc) override;
    // Layer 0 the track, any other the handle.
    void DrawLayer(GraphicsContext& gc, int layer) override;
    CacheEntries GetCacheEntries() override;

    virtual void DrawHandle(GraphicsContext& gc);
    // Lays the handle out for the value and the size (the value as stored, not clamped).
    virtual void UpdateHandleRect();
    void DrawTrack(GraphicsContext& gc);
    // The jump of a press outside the handle: the point's place along the whole length.
    void SetValueFromPoint(const TPoint<int>& point);

    bool IsVertical() const { return GetWidth() < GetHeight(); }
    const TRect<int>& GetHandleRect() const { return m_handleRect; }
    float GetSliderPortion() const { return m_sliderPortion; }
    float GetTrackInset() const { return m_trackInset; }
    float GetWheelDelta() const { return m_wheelDelta; }
    void SetSliderPortion(float portion);
    void SetTrackInset(float inset);

private:
    // The width across the travel: the width when vertical, the height when horizontal.
    int CrossSize() const { return IsVertical() ? GetWidth() : GetHeight(); }
    void Anchor(const TPoint<int>& point, int modifiers);

    float m_value = 0.0f;
    float m_sliderPortion = 1.0f;
    float m_trackInset = 0.3f;
    float m_wheelDelta = 0.05f;
    LinearDrag m_drag;
    float m_startValue = 0.0f;
    TRect<int> m_handleRect;
};

} // namespace VCtrl
