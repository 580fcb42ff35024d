#pragma once

#include <cstdint>
#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A single-value bar: a framed box in which a rounded, filled block shows one value from 0 to 1.
// The value runs from the bottom of a vertical box (narrower than tall) or from the left of a
// horizontal one; "LockEdge" chooses the edge the block is attached to, so the block is the part
// below (or left of) the value boundary or the part above (or right of) it. A click sets the
// value absolutely, a drag relatively (realMacroValueScalar pixels for the range, with Shift alone
// realMicroValueScaler) and the wheel by "WheelDelta" a step; each raises eAction without a value.
//
// The class registers no default style: a bar without a style of its own takes the application
// style's colours and drag scalars. Layer 0 is the box (colFill, colBorder), layer 1 the
// block (colAltFill, outlined in colAltBorder); with a drawing-cache UID the block is cached per
// value to three decimals.
class CtrlHistogram : public Ctrl {
    V_DECLARE_CLASS(CtrlHistogram)

    explicit CtrlHistogram(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);

    // "WheelDelta" and "LockEdge" after the base attributes. An edge without a name is saved as
    // the edge it draws like: "ARBottom" when vertical, "ARRight" when horizontal.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    using Ctrl::SetValue;
    // Stored as given (a value outside 0..1 gives a block beyond the box; NaN is stored as 0, the
    // infinities as 0 and 1); raises nothing.
    void SetValue(float value) override;
    float GetFloatValue() override { return m_value; }

    // Carries the lock edge across a change of orientation, so the block stays on its side of
    // the value boundary.
    void SetBounds(int x, int y, int w, int h) override;
    using Ctrl::SetBounds;

    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLButtonUp(const TPoint<int>& point, int modifiers) override;
    bool OnMouseMove(const TPoint<int>& point, int modifiers) override;
    bool OnMouseWheel(const TPoint<int>& point, int modifiers, float delta) override;

    void Draw(GraphicsContext& gc) override;
    void DrawLayer(GraphicsContext& gc, int layer) override;
    CacheEntries GetCacheEntries() override;

    // The block before its inset, in the control's coordinates.
    TRect<float> GetFillRect() const;
    void DrawFill(GraphicsContext& gc);

    bool IsVertical() const { return GetWidth() < GetHeight(); }
    int GetLockEdge() const { return m_lockEdge; }
    void SetLockEdge(int edge);
    float GetWheelDelta() const { return m_wheelDelta; }

private:
    int32_t m_lockEdge = 2;
    float m_wheelDelta = 0.05f;
    float m_value = 1.0f;
    TPoint<int> m_lastPoint;
};

} // namespace VCtrl
