#pragma once

#include <utility>

#include "foundation/text/SString.h"
#include "foundation/text/VString.h"
#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

class CtrlButton;
class CtrlPopupButton;

// A popup button with two small buttons beside it that step its selection to the previous or
// next entry, wrapping round at both ends. The popup button fills the left 80 %; the decrement
// button takes the upper and the increment button the lower half of the rest. The stepper raises
// eAction whenever its popup button does. Entries are added to the popup button itself.
class CtrlPopupButtonStepper : public CtrlPanel {
    V_DECLARE_CLASS(CtrlPopupButtonStepper)

    explicit CtrlPopupButtonStepper(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlPopupButtonStepper() override;

    // The class's default style: a border and a shadow.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    CtrlPopupButton* GetPopupButton() const { return m_popupButton.Get(); }
    CtrlButton* GetIncrementButton() const { return m_incrementButton.Get(); }
    CtrlButton* GetDecrementButton() const { return m_decrementButton.Get(); }

    using Ctrl::SetBounds;
    // Lays the three children out by their anchors, also when the stepper had no size before.
    void SetBounds(int x, int y, int w, int h) override;

    // --- Forwarded to the popup button ---
    using Ctrl::SetValue;
    void SetValue(int value) override;
    int GetIntValue() override;
    virtual void SelectText(const VFoundation::VString& text);
    virtual int FindItem(const char* text);
    virtual VFoundation::SString GetSelectedText();
    virtual VFoundation::SString GetItemText(int index);

private:
    VObjectRef<CtrlPopupButton> m_popupButton;
    VObjectRef<CtrlButton> m_incrementButton;
    VObjectRef<CtrlButton> m_decrementButton;
};

} // namespace VCtrl
