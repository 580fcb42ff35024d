#pragma once

#include "app/dialogs/DialogBase.h"

#include <cstdint>

namespace VCtrl {
class CtrlButton;
class CtrlLabel;
class CtrlProgressBar;
} // namespace VCtrl

namespace vantrix::vesmar {
struct Response;
}

// Asks the user to sign in through the web browser. "Login via browser" starts the browser
// sign-in through the controller and shows a sweeping progress panel; the link below opens the
// account site for users without an account. A successful sign-in closes the dialog with 0; a
// failed one shows "Login Error" saying why (SignInFailureText) and the dialog stays up.
//
// One sign-in at a time: presses while one is pending are ignored (another browser flow would
// make the library end the first one with an error). Cancel, or the dialog going, gives the
// pending sign-in up, in the account library too: the next press opens the browser at once, a
// redirect the browser brings later is refused, and what the given-up sign-in answers is
// dropped, but for a success (its browser had answered before the cancel): the user has signed
// in then, and the dialog closes with 0.
class LoginDialog : public DialogBase {
    V_DECLARE_CLASS(LoginDialog)

    static constexpr int kSignedIn = 0;

    explicit LoginDialog(VFoundation::VClass* cls = nullptr);
    ~LoginDialog() override;

    void LoadSkin() override;
    // Keys are left to the parent: the dialog raises no key event of its own.
    bool OnKeyDown(int key, int modifiers) override { return false; }

    // Starts the browser sign-in, unless one is pending.
    void LoginFromBrowser();
    // Gives up the pending sign-in, if any, and hides the progress (the Cancel button).
    void CancelSignIn();
    void GiveUpRequest() override { CancelSignIn(); }
    bool IsSignInPending() const { return m_pendingSignIn != 0; }

    VCtrl::CtrlButton* GetLoginButton() const { return m_loginButton.Get(); }
    VCtrl::CtrlButton* GetNewAccountButton() const { return m_newAccountButton.Get(); }
    VCtrl::CtrlButton* GetCancelButton() const { return m_cancelButton.Get(); }
    VCtrl::CtrlPanel* GetProgressPanel() const { return m_progressPanel.Get(); }

private:
    // signIn: the number LoginFromBrowser gave the sign-in that answers.
    void SignInAnswered(uint64_t signIn, const vantrix::vesmar::Response& response);
    void ShowProgress(bool show);

    VFoundation::VObjectRef<VCtrl::CtrlButton> m_newAccountButton;
    VFoundation::VObjectRef<VCtrl::CtrlPanel> m_progressPanel;
    VFoundation::VObjectRef<VCtrl::CtrlProgressBar> m_progressBar;
    VFoundation::VObjectRef<VCtrl::CtrlButton> m_loginButton;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_titleLabel;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_noticeLabel;
    VFoundation::VObjectRef<VCtrl::CtrlButton> m_cancelButton;
    uint64_t m_signInsStarted = 0;
    uint64_t m_pendingSignIn = 0; // the number of the sign-in the dialog waits for; 0 for none
};

// Signs the user out as soon as it has slid in, with a sweeping bar meanwhile, and closes with
// 0 (signed out) or 1 (failed, after "Logout Error": what the server returned, or, where no
// server answered, that the sign-out could not be stored or the server reached). One sign-out
// per showing.
class LogoutDialog : public DialogBase {
    V_DECLARE_CLASS(LogoutDialog)

    static constexpr int kSignedOut = 0;
    static constexpr int kSignOutFailed = 1;

    explicit LogoutDialog(VFoundation::VClass* cls = nullptr);
    ~LogoutDialog() override;

    void LoadSkin() override;
    void AnimatingInFinished() override;

private:
    VFoundation::VObjectRef<VCtrl::CtrlProgressBar> m_progressBar;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_noticeLabel;
};
