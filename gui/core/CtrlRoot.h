#pragma once

#include "gui/core/Ctrl.h"

namespace VCtrl {

// The top of a window's control tree. It holds the three controls that input routing follows:
// the one that has captured the mouse, the one with the keyboard focus and the one under the
// pointer. The tree tells it of every control that leaves it (OnChildRemoved), so that none of
// the three outlives its place in the tree.
class CtrlRoot : public Ctrl {
    V_DECLARE_CLASS(CtrlRoot)

    // The root's view of its window: the scale between framework units and view points.
    class IScalingFactorDelegate {
    public:
        virtual ~IScalingFactorDelegate() = default;
        float GetScalingFactor() const { return m_scalingFactor; }
        void SetScalingFactor(float factor) { m_scalingFactor = factor; }

    private:
        float m_scalingFactor = 1.0f;
    };

    explicit CtrlRoot(IScalingFactorDelegate* delegate = nullptr, const TRect<int>& bounds = TRect<int>(),
                      VClass* cls = nullptr);
    ~CtrlRoot() override;

    CtrlRoot* GetRoot() override { return this; }

    // Called by the tree for every control that leaves it: drops the hovered control when it is
    // that control and clears the capture and the focus when it holds them. Descendants are
    // reported one by one; only the control itself is compared.
    virtual void OnChildRemoved(Ctrl* control);

    virtual Ctrl* GetMouseCapture() const { return m_mouseCapture.Get(); }
    virtual Ctrl* GetFocus() const { return m_focus.Get(); }
    // Replaces the capture (null clears it); no event.
    virtual void SetMouseCapture(Ctrl* control);
    // Nothing when control already has the focus; otherwise it takes it and, when not null,
    // gets eFocusGained. The control that loses the focus gets no event.
    virtual void SetFocus(Ctrl* control);
    Ctrl* GetHoveredControl() const { return m_hovered.Get(); }

    bool BeginDrag(ICtrlDragSource* source, VObject* item) override;

    IScalingFactorDelegate* GetScalingDelegate() const { return m_delegate; }

    // --- The drawing cache's image store: controls' bitmaps by their cache keys ---
    // Forgets the bitmap stored under exactly key.
    virtual void RemoveCachedImage(const VFoundation::SString& key);
    // Forgets every bitmap whose key begins with prefix (case-sensitive).
    virtual void RemoveCachedImagesWithPrefix(const VFoundation::SString& prefix);

protected:
    // The move handler's: the control under the pointer.
    void SetHoveredControl(Ctrl* control) { m_hovered = control; }

private:
    IScalingFactorDelegate* m_delegate;
    VObjectRef<Ctrl> m_mouseCapture;
    VObjectRef<Ctrl> m_focus;
    VObjectRef<Ctrl> m_hovered;
};

} // namespace VCtrl
