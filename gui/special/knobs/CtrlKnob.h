#pragma once

#include <cstdint>
#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A rotary value control: a ring of 320 degrees with its gap at the bottom, a value arc over it
// and a pointer dot, holding one value from 0 to 1. A vertical drag changes it (up raises;
// realMacroValueScalar pixels cover the range, realMicroValueScaler with Shift alone), and so
// does the wheel while the knob has the focus; without the focus the wheel goes on to the
// parent, so a scrolling container still scrolls over it. Every user change raises eAction
// without a value; listeners read GetFloatValue. While the user drags, SetValue is ignored.
//
// Angles are degrees clockwise on screen from the positive x axis: the ring runs from 110
// through 320 degrees, the value arc from its start (or, with optCentered, from the top at 270).
// With a drawing-cache UID the whole knob is one image per value step: "<key>_frame_<n>" with
// n = floor(intNumberOfFrames x value). With 0 frames there would be one image for every value,
// so such a knob is drawn live.
//
//     <CtrlKnob name="cutoff" rect="10, 10, 48, 48" drawingCacheUID="knob" optCentered="false" />
class CtrlKnob : public Ctrl {
    V_DECLARE_CLASS(CtrlKnob)

    // The ring's start and length.
    static constexpr float kRingStart = 110.0f;
    static constexpr float kRingSweep = 320.0f;
    static constexpr float kTop = 270.0f;
    // Up to this width or height a knob counts as small and draws no pointer dot.
    static constexpr int kSmallSize = 32;

    explicit CtrlKnob(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);

    // The class's default style: a dark grey body with a light ring, no border, no shadow.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
    // Sets the knob's fills, border colour, no border and no shadow (the modulation-ring knob
    // starts from them too).
    static void SetKnobColours(CtrlStyle& style);

    // intNumberOfFrames, realDialThickness, realDialDim, optCentered after the base attributes.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    // --- Value: stored as given (NaN as 0, the infinities as 0 and 1), drawn clamped; the first
    // drag or wheel step clamps it ---
    using Ctrl::SetValue;
    void SetValue(float value) override;
    float GetFloatValue() override { return m_knobValue; }

    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLButtonUp(const TPoint<int>& point, int modifiers) override;
    bool OnMouseMove(const TPoint<int>& point, int modifiers) override;
    bool OnMouseWheel(const TPoint<int>& point, int modifiers, float delta) override;

    void Draw(GraphicsContext& gc) override;
    // The whole knob, whatever the layer.
    void DrawLayer(GraphicsContext& gc, int layer) override;
    CacheEntries GetCacheEntries() override;
    // "<uid>_<w>x<h>_frame": the prefix of every frame's key.
    VFoundation::SString GetDrawingCacheKey() override;

    bool IsSmall() const { return GetWidth() <= kSmallSize || GetHeight() <= kSmallSize; }
    // The value arc of a value v in 0..1 as (start, sweep, forward).
    struct Arc {
        float start;
        float sweep;
        bool forward;
    };
    static Arc ValueArc(float v, bool centred);

    unsigned GetNumberOfFrames() const { return m_numberOfFrames; }
    float GetDialThickness() const { return m_dialThickness; }
    float GetDialDim() const { return m_dialDim; }
    bool IsCentred() const { return m_centred; }
    void SetNumberOfFrames(unsigned frames) { m_numberOfFrames = frames; }
    void SetDialThickness(float thickness);
    void SetCentred(bool centred);

protected:
    float m_dialThickness = 0.2f;
    bool m_centred = false;

private:
    // The last point of a drag: the knob follows the pointer step by step.
    TPoint<int> m_lastPoint;
    float m_knobValue = 0.5f;
    uint32_t m_numberOfFrames = 64;
    float m_dialDim = 1.0f;
};

} // namespace VCtrl
