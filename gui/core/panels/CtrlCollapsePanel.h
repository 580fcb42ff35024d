#pragma once

#include <functional>
#include <utility>

#include "gui/core/CtrlAnchorNames.h"
#include "gui/core/animation/Animation.h"
#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// A panel with a header bar that folds down to its header (the iconic state) and unfolds again
// when the header is double-clicked, with an animated change of its bounds. The iconic target
// edge picks the axis: top or bottom change the height (the header is a bar across the top),
// left or right the width (when iconic the header is a bar down the left side, its title turned
// to run along it). The panel always keeps its top-left corner.
//
// The state becomes the new one when the animation ends; the will- notifications come when a
// change starts and the did- notifications when it ends.
class CtrlCollapsePanel : public CtrlPanel {
    V_DECLARE_CLASS(CtrlCollapsePanel)

    using Notification = std::function<void(CtrlCollapsePanel*)>;
    using Completion = AnimationNotifier::FinishedCallback;

    explicit CtrlCollapsePanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), ThisClassOr(cls))
    {}

    // Set by clients, called by the panel.
    Notification willCollapse;
    Notification didCollapse;
    Notification willExpand;
    Notification didExpand;

    // Starts the change to the iconic (true) or expanded state over durationMs through easing.
    // Collapsing remembers the current size for expanding; expanding with no size remembered
    // keeps the current size. The bounds animate through the window root's animations; outside a
    // window the change happens at once. completion runs after the panel's own end of the change
    // (with null for the animation outside a window).
    void SetIconicStateAnimated(bool iconic, float durationMs, EasingFunction easing, Completion completion);

    bool IsIconic() const { return m_iconic; }
    bool IsAnimatingToIconic() const { return m_animatingToIconic; }
    bool IsAnimatingToExpanded() const { return m_animatingToExpanded; }
    const TRect<int>& GetHeaderRect() const { return m_headerRect; }
    int GetIconicTarget() const { return m_iconicTarget; }
    int GetIconicDim() const { return m_iconicDim; }
    int GetNonIconicDim() const { return m_nonIconicDim; }

    using CtrlPanel::SetBounds;
    // The control's operation, then the header is placed for the new size.
    void SetBounds(int x, int y, int w, int h) override;
    // On the header (and not on a child): toggles the state over 375 ms.
    bool OnMouseLButtonDblClick(const TPoint<int>& point, int modifiers) override;
    // Layer 0: the body, the header and its title, the outline; any other layer the children.
    void DrawLayer(GraphicsContext& gc, int layer) override;
    // The control's attributes, then "intIconicDim", "intNonIconicDim" and "iconicTarget" (an
    // edge name; an edge without one is written "None").
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

private:
    bool HasTargetEdge() const { return IsAnchorEdge(m_iconicTarget); }
    bool ChangesWidth() const { return m_iconicTarget == kEdgeLeft || m_iconicTarget == kEdgeRight; }
    void UpdateHeaderRect();
    TRect<int> TargetRect(bool iconic) const;
    void FinishChange(bool iconic, const Animation* animation, const Completion& completion);
    void DrawBody(GraphicsContext& gc);
    void DrawTitle(GraphicsContext& gc);

    TRect<int> m_headerRect;
    bool m_iconic = false;
    bool m_animatingToIconic = false;
    bool m_animatingToExpanded = false;
    int m_iconicDim = 20;
    int m_nonIconicDim = -1;
    int m_iconicTarget = kEdgeLeft;
};

} // namespace VCtrl
