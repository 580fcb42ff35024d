#pragma once

#include <cstdint>
#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// The base of every container that places its children itself instead of leaving them where
// their rectangles and anchors put them. It holds the settings its subclasses share (stacking
// axis and direction, the gap between children, four margins, a lock) and runs LayoutContents,
// which subclasses give their arithmetic, whenever one of them or the set of children changes.
//
// Layout is immediate and never coalesced: every trigger lays out at once. Callers that add many
// children lock the container around the batch (SetChildPositionsLocked) and unlock it once.
class CtrlContainer : public CtrlPanel {
    V_DECLARE_CLASS(CtrlContainer)

    explicit CtrlContainer(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), ThisClassOr(cls))
    {}

    // The default style of the containers: no border, no shadow, a transparent border colour.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    // SetIsVertical's values.
    static constexpr bool kVertical = true;
    static constexpr bool kHorizontal = false;

    // Places the children; nothing here. Subclasses do nothing while locked or childless.
    virtual void LayoutContents() {}

    // Stores the gap, then the top, bottom, left and right margins, then the axis, laying out
    // after each store.
    void SetLayout(int intraSpacing, int topSpacing, int bottomSpacing, int leftSpacing, int rightSpacing,
                   bool isVertical);
    void SetIsVertical(bool isVertical);
    bool IsVertical() const { return m_isVertical; }
    // true: the first child against the top (or left) margin, the others after it; false: the
    // first child against the bottom (or right) margin, the others before it.
    void SetLayoutFromTop(bool fromTop);
    bool IsLayoutFromTop() const { return m_layoutFromTop; }
    // Locking never lays out; unlocking a locked container lays out once.
    void SetChildPositionsLocked(bool locked);
    bool AreChildPositionsLocked() const { return m_childPositionsLocked; }
    int GetIntraSpacing() const { return m_intraSpacing; }
    int GetTopSpacing() const { return m_topSpacing; }
    int GetBottomSpacing() const { return m_bottomSpacing; }
    int GetLeftSpacing() const { return m_leftSpacing; }
    int GetRightSpacing() const { return m_rightSpacing; }

    // The layout settings, then the control's attributes; a read lays out afterwards.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    // Each runs the control's operation and lays out when it succeeded. Removing all children
    // at once does not lay out.
    bool Setup(int id, const TRect<int>& rect, Ctrl* parent, ICtrlListener* listener) override;
    bool InsertChild(Ctrl* child) override;
    bool DetachChild(Ctrl* child) override;

protected:
    // What every LayoutContents checks first: locked or without children, nothing is placed.
    bool CanLayOut() const { return !m_childPositionsLocked && GetChildCount() > 0; }

    // A slot worked out in 64 bits, its edges kept within the geometry bound: spacings and
    // lengths, each within the bound, still add up past int over enough children.
    static TRect<int> BoundedRect(int64_t x, int64_t y, int64_t w, int64_t h)
    {
        return TRect<int>(ClampGeometry(x), ClampGeometry(y), ClampGeometry(w), ClampGeometry(h));
    }

    // Calls f(child) for each child in array order, skipping empty entries; the count is read
    // again at every step and the child held while f runs, so f may change the array.
    template <class F>
    void ForEachChildInOrder(F&& f)
    {
        for (int i = 0; i < GetChildCount(); ++i) {
            VObjectRef<Ctrl> child(GetChildAt(i));
            if (child)
                f(*child);
        }
    }

private:
    bool m_isVertical = true;
    int m_intraSpacing = 2;
    int m_topSpacing = 2;
    int m_bottomSpacing = 2;
    int m_leftSpacing = 2;
    int m_rightSpacing = 2;
    bool m_layoutFromTop = true;
    bool m_childPositionsLocked = false;
};

} // namespace VCtrl
