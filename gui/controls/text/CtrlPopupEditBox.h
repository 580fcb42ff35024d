#pragma once

#include <utility>

#include "foundation/text/SString.h"
#include "gui/core/Ctrl.h"
#include "gui/core/popups/RootPopups.h"

namespace VCtrl {

// The control side of a window root's native edit box. The root keeps two, one for plain text
// and one for passwords, made on first use; a text box borrows one to edit. It draws nothing
// and is never in a control tree: it is the source of the native field's events and holds
// their handlers, which the borrowing text box installs.
class CtrlPopupEditBox : public Ctrl, public IPopupEditBox {
    V_DECLARE_CLASS(CtrlPopupEditBox)

    explicit CtrlPopupEditBox(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), ThisClassOr(cls))
    {}
    ~CtrlPopupEditBox() override;

    // Makes the native field for root at rect (a password field when password); true when one
    // was made.
    bool CreateNativeEditBox(const TRect<int>& rect, CtrlRoot* root, bool password) override;
    void DestroyNativeEditBox();

    // Shows the native field over rect (root coordinates, after AdjustEditRect) with text,
    // style and the focus rule; listener hears the edit's events after this box's handlers.
    void BeginEdit(const TRect<int>& rect, const VFoundation::SString& text, const VObjectRef<CtrlStyle>& style,
                   ICtrlListener* listener, bool sendOnFocusLost);
    // Hides the native field.
    void EndEdit() override;
    bool IsHidden() const override;
    // Moves the native field as it is (no adjustment).
    void SetRect(const TRect<int>& rect) override;

    void SetSendOnFocusLost(bool send) { m_sendOnFocusLost = send; }
    bool GetSendOnFocusLost() const override { return m_sendOnFocusLost; }
    bool IsPassword() const { return m_password; }
    void* GetNativeEditBox() const { return m_nativeBox; }

    // Where a control's rectangle is edited: a box lower than 14 gets a 14-high field centred
    // on it, and one reaching left of the window starts at x = 0.
    static TRect<int> AdjustEditRect(const TRect<int>& rect);

private:
    CtrlRoot* m_root = nullptr;
    bool m_sendOnFocusLost = true;
    bool m_password = false;
    void* m_nativeBox = nullptr;
};

} // namespace VCtrl
