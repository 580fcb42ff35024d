#pragma once

// What a root needs of the popups its window shares: the tooltip, the context menu and the two
// native edit boxes. The standard controls implement them (CtrlToolTip, CtrlOptionMenu,
// CtrlPopupEditBox); the root makes the menu and the edit boxes by class name and reaches all
// three through these interfaces, so the core includes nothing of the standard controls.

#include "foundation/text/VString.h"
#include "gui/graphics/Geometry.h"

namespace VCtrl {

class Ctrl;
class CtrlRoot;

class IToolTipControl {
public:
    // Remembers the root that shows the tooltip; only the first call counts.
    virtual void AttachToRoot(CtrlRoot* root) = 0;
    virtual void Detach() = 0;
    // Shows text for owner, whose rectangle (root coordinates) it is placed by; unless
    // immediately, after a delay. An empty text hides.
    virtual void Show(const TRect<int>& ownerRect, const VFoundation::VString& text, Ctrl* owner, bool immediately,
                      unsigned position, const TRect<int>& hint) = 0;
    virtual void Hide() = 0;
    // Hide, when owner is the control the tooltip belongs to.
    virtual void HideForControl(Ctrl* owner) = 0;
    // After a left release: hides a little later.
    virtual void ScheduleHide() = 0;
    // Every pointer move in the root, raw window point first.
    virtual void OnRootMouseMove(const TPoint<int>& point, int flags) = 0;
    virtual Ctrl* GetOwner() const = 0;
    virtual bool IsShown() const = 0;

protected:
    ~IToolTipControl() = default;
};

class IOptionMenu {
public:
    // Closes open submenus, leaves the parent and repaints it.
    virtual void Close() = 0;
    virtual void RemoveAllItems() = 0;
    // Item texts split at "/" into submenus.
    virtual void SetHierarchical(bool hierarchical) = 0;
    virtual void SetRoundedFrame(bool rounded) = 0;

protected:
    ~IOptionMenu() = default;
};

class IPopupEditBox {
public:
    // Makes the native edit box (a password box when password) for root at rect.
    virtual bool CreateNativeEditBox(const TRect<int>& rect, CtrlRoot* root, bool password) = 0;
    virtual void EndEdit() = 0;
    virtual bool IsHidden() const = 0;
    virtual void SetRect(const TRect<int>& rect) = 0;
    // What the native box does when it loses the keyboard focus while editing: commit (true)
    // or abandon (false).
    virtual bool GetSendOnFocusLost() const { return true; }

protected:
    ~IPopupEditBox() = default;
};

// Class names by which the root makes its popups.
inline constexpr const char* kOptionMenuClassName = "CtrlOptionMenu";
inline constexpr const char* kPopupEditBoxClassName = "CtrlPopupEditBox";

} // namespace VCtrl
