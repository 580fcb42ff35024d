#pragma once

#include <array>
#include <vector>

#include "app/dialogs/DialogBase.h"
#include "foundation/text/VString.h"

namespace VCtrl {
class CtrlButton;
class CtrlLabel;
class ICtrlListener;
} // namespace VCtrl

// The application's own message dialog: a title, up to five lines of text and up to three
// buttons, sliding into the main window ("DialogPanel.skin"). A button press is reported to the
// listener as the dialog's action event with the button's index (0, 1 or 2); the dialog never
// hides itself, its listener decides.
//
//     dialog->SetMessage(669, title, "First line~Second line", listener, Translate("Done"), "", "");
//     dialog->SetLabelStyle(PellucorDialog::GetLabelStyle(true, true));
//     dialog->ShowDialog();
class PellucorDialog : public DialogBase {
    V_DECLARE_CLASS(PellucorDialog)

    static constexpr int kButtonCount = 3;
    static constexpr int kLabelCount = 5;

    explicit PellucorDialog(VFoundation::VClass* cls = nullptr);
    ~PellucorDialog() override;

    // Reads "DialogPanel.skin" into the dialog and binds "Title", "Button1".."Button3" and
    // "Label1".."Label5".
    void LoadSkin() override;

    // Sets the id the listener tells messages apart by, attaches listener (replacing any other),
    // and fills the title, the five lines (text split at '~'; missing lines empty, lines after
    // the fifth dropped, every line in "LeftLabelStyle") and the buttons: the first always
    // shows, the second and third only with a text.
    void SetMessage(int id, const VFoundation::VString& title, const VFoundation::VString& text,
                    VCtrl::ICtrlListener* listener, const VFoundation::VString& button1,
                    const VFoundation::VString& button2, const VFoundation::VString& button3);
    // Gives all five lines the style; call it after SetMessage, which resets them.
    void SetLabelStyle(VFoundation::VObjectRef<VCtrl::CtrlStyle> style);
    // "LeftLabelStyle", "CenterLabelStyle", "BoldLeftLabelStyle" or "HeaderLabelStyle" of the
    // global style sheet; null when it is not registered.
    static VFoundation::VObjectRef<VCtrl::CtrlStyle> GetLabelStyle(bool centred, bool bold);

    // The lines of a message text: one per '~'-separated piece, empty ones included, so always
    // one more than the number of '~'.
    static std::vector<VFoundation::SString> SplitLines(const VFoundation::SString& text);

    // The process-wide message dialog: the main window's one instance, published while the
    // window lives, so that any code can slide a message into the window; null outside the run.
    static PellucorDialog* GetMessageDialog();
    static void SetMessageDialog(PellucorDialog* dialog);

    VCtrl::CtrlButton* GetButton(int index) const { return m_buttons.at(index).Get(); }
    // Return presses the first button; Escape the last one shown (the first when it is alone).
    VCtrl::Ctrl* GetReturnKeyButton() const override;
    VCtrl::Ctrl* GetEscapeKeyButton() const override;
    VCtrl::CtrlLabel* GetLabel(int index) const { return m_labels.at(index).Get(); }
    VCtrl::CtrlLabel* GetTitle() const { return m_title.Get(); }

private:
    std::array<VFoundation::VObjectRef<VCtrl::CtrlButton>, kButtonCount> m_buttons;
    std::array<VFoundation::VObjectRef<VCtrl::CtrlLabel>, kLabelCount> m_labels;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_title;
};
