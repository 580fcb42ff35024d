#pragma once

#include <utility>

#include "gui/special/knobs/CtrlKnob.h"
#include "gui/special/modulation/QuellanBase.h"

namespace VCtrl {

// A rotary knob that edits a value and a modulation range at once. Around the dial lies a
// modulation ring (realModDim of the width): with modulation on, a drag inside the dial moves
// value and depth end together, a drag on the ring the depth end alone, and a drag inside with
// Alt the value alone; with modulation off every drag moves both. Dragging one part onto the
// other holds it there for a while (QuellanBase::ApplyDetent) unless Shift alone is held. The
// wheel works without the focus, on the part under the pointer.
//
// Its events carry the parameter id of the drag as their int value: eMouseLButtonDown on a
// press (before the plain one) and eAction on every step that changes something.
//
// Six layers, each cached under a key that describes its state (all beginning with the
// control's drawing-cache key): 0 the modulation track, 1 the dial with its value arc, 2 the
// depth arc, 3 the modulation position, 4 the depth-end handle, 5 the pointer (only while
// enabled and not small; uncached, a disabled or small knob draws an outline ring there).
class CtrlQuellanKnob : public CtrlKnob, public QuellanBase {
    V_DECLARE_CLASS(CtrlQuellanKnob)

    explicit CtrlQuellanKnob(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlQuellanKnob() override;

    // The class's default style: the knob's colours with highlighted modulation colours.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
    VObjectRef<CtrlStyle> CreateDefaultStyle() override { return MakeDefaultStyle(); }

    // The cursors, realModDim, then the knob's attributes; the ring is laid out after a load.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    // --- Parameters ---
    void SetParameterValue(int parameter, float value) override;
    float GetParameterValue(int parameter) override;
    void SetModulationMode(int mode) override;
    void SetModulationPosition(float position) override;
    void ModulationModeChanged() override { Invalidate(); }

    using Ctrl::SetValue;
    // Accepted during a drag too; moves the modulation position with the value.
    void SetValue(float value) override { SetParameterValue(kValueParameter, value); }
    float GetFloatValue() override { return GetParameterValue(kValueParameter); }

    void SetBounds(int x, int y, int w, int h) override;
    using Ctrl::SetBounds;

    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLButtonUp(const TPoint<int>& point, int modifiers) override;
    bool OnMouseMove(const TPoint<int>& point, int modifiers) override;
    bool OnMouseWheel(const TPoint<int>& point, int modifiers, float delta) override;

    void Draw(GraphicsContext& gc) override;
    void DrawLayer(GraphicsContext& gc, int layer) override;
    CacheEntries GetCacheEntries() override;
    VFoundation::SString GetDrawingCacheKey() override { return MakeDrawingCacheKey(); }

    // The drag mode a press at point would start (see the class comment).
    int HitMode(const TPoint<int>& point, int modifiers) const;
    // The dial's area inside the ring, for the hit test.
    void LayoutRing();
    const TRect<int>& GetRingRect() const { return m_ringRect; }
    float GetModDim() const { return m_modDim; }
    void SetModDim(float modDim);

    void DrawModulationTrack(GraphicsContext& gc);
    void DrawDial(GraphicsContext& gc);
    void DrawDepthArc(GraphicsContext& gc);
    void DrawModulationPosition(GraphicsContext& gc);
    void DrawDepthHandle(GraphicsContext& gc);
    void DrawPointer(GraphicsContext& gc);

private:
    float Divisor(int modifiers) const
    {
        return LinearDrag::KnobDivisor(GetEffectiveStyleInherited().Get(), modifiers);
    }
    // The ring's and the dial's widths (mod dim and dial thickness times the width), within the
    // drawing's reach however far out a skin sets them.
    float ModulationWidth() const;
    float DialWidth() const;

    TRect<int> m_ringRect;
    float m_modDim = 0.3f;
};

} // namespace VCtrl
