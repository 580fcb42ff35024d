#pragma once

#include <cstdint>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A range fader with two handles: two values from 0 to 1, each shown by a small triangle on its
// own strip at opposite sides of the control (top and bottom when wider than high, values left
// to right; left and right otherwise, values bottom to top), and the span between them as a
// block across the middle. A handle drags alone; the block drags both. The part under the
// pointer is highlighted. Every drag step and every release raises eAction without a value;
// listeners read GetValueA and GetValueB. The wheel is swallowed.
//
// "intClickZone" (8) is the strips' thickness and the handles' size; the control has to be
// longer than that along the handles' travel, or its handles stay where they are.
class CtrlSplitFader : public Ctrl {
    V_DECLARE_CLASS(CtrlSplitFader)

    enum ePart : int {
        kNoPart = 0,
        kHandleA = 1,
        kHandleB = 2,
        kMiddle = 3,
    };

    explicit CtrlSplitFader(VClass* cls = nullptr);

    // The class's default style: no border.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    // "intClickZone" and "optValIndependent" after the base attributes; lays out after a load.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    // Sets both values (as given, NaN as 0 and the infinities as 0 and 1) and places the
    // handles; raises nothing.
    void SetValues(float valueA, float valueB);
    float GetValueA() const { return m_valueA; }
    float GetValueB() const { return m_valueB; }

    void SetBounds(int x, int y, int w, int h) override;
    using Ctrl::SetBounds;

    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLButtonUp(const TPoint<int>& point, int modifiers) override;
    bool OnMouseMove(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLeave() override;
    bool OnMouseWheel(const TPoint<int>& point, int modifiers, float delta) override { return true; }

    void Draw(GraphicsContext& gc) override;

    // The strips for the size, then the handles.
    void Layout();
    // The handles and the block for the values, clamped into the strips.
    void UpdateHandles();
    // Handle A, else handle B, else the middle block, else none.
    int PartAt(const TPoint<int>& point) const;

    bool IsHorizontal() const { return GetWidth() > GetHeight(); }
    int GetClickZone() const { return m_clickZone; }
    bool GetValIndependent() const { return m_valIndependent; }
    int GetHoverPart() const { return m_hoverPart; }
    int GetDragPart() const { return m_dragPart; }
    const TRect<int>& GetHandleA() const { return m_handleA; }
    const TRect<int>& GetHandleB() const { return m_handleB; }
    const TRect<int>& GetMiddle() const { return m_middle; }
    const TRect<int>& GetTrackA() const { return m_trackA; }
    const TRect<int>& GetTrackB() const { return m_trackB; }

private:
    // The click zone as laid out.
    int Zone() const;
    void DragHandle(TRect<int>& handle, float& value, const TPoint<int>& point);
    void DragMiddle(const TPoint<int>& point);
    void FillTriangle(GraphicsContext& gc, const TRect<int>& handle, bool isA, const SColour& colour);

    float m_valueA = 0.0f;
    float m_valueB = 0.0f;
    int32_t m_dragPart = kNoPart;
    int32_t m_hoverPart = kNoPart;
    TPoint<int> m_lastPoint;
    TPoint<int> m_grabOffset;
    int32_t m_clickZone = 8;
    bool m_valIndependent = false;
    TRect<int> m_trackA;
    TRect<int> m_trackB;
    TRect<int> m_handleA;
    TRect<int> m_handleB;
    TRect<int> m_middle;
};

} // namespace VCtrl
