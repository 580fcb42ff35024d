#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// The resize grip of a window. Dragging it announces the window size the drag asks for, in view
// points, as its eAction event with a VSize value; the window that owns the tree resizes itself
// in response.
class CtrlWindowSizer : public Ctrl {
    V_DECLARE_CLASS(CtrlWindowSizer)

    explicit CtrlWindowSizer(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), ThisClassOr(cls))
    {}

    // The smallest root size (framework units) a drag may ask for; a part below 1 in either
    // direction means no minimum.
    void SetMinimumSize(const TSize<int>& size) { m_minimumSize = size; }
    const TSize<int>& GetMinimumSize() const { return m_minimumSize; }

    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLButtonUp(const TPoint<int>& point, int modifiers) override;
    bool OnMouseMove(const TPoint<int>& point, int modifiers) override;
    bool OnMouseEnter() override;
    bool OnMouseLeave() override;
    // Three diagonal lines in the corner.
    void Draw(GraphicsContext& gc) override;

private:
    void Drag(int modifiers);

    bool m_drawGrip = true;
    // Screen coordinates (points) of the pointer where the drag last took effect.
    TPoint<int> m_pressPoint;
    TSize<int> m_minimumSize{-1, -1};
};

} // namespace VCtrl
