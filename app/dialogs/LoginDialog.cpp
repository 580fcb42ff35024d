#include "app/dialogs/LoginDialog.h"

#include "app/Language.h"
#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/ServiceSettings.h"
#include "app/dialogs/SignInFailureText.h"
#include "app/products/ShellServices.h"
#include "app/widgets/BindButton.h"
#include "foundation/internet/VURL.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/labels/CtrlProgressBar.h"
#include "lib/vesmar/Response.h"

using vantrix::vesmar::Response;
using VCtrl::Ctrl;
using VCtrl::CtrlEvent;
using VCtrl::CtrlLabel;
using VCtrl::CtrlPanel;
using VCtrl::CtrlProgressBar;
using VFoundation::SString;
using VFoundation::VObjectRef;
using VFoundation::VString;

namespace {

constexpr float kProgressSweepSeconds = 2.5f;

// The account site's sign-in page in the browser; an address that is not a plain web address
// (a mistyped or hostile setting) is not handed to the system.
void OpenAccountPage()
{
    const SString address = AccountPageUrl();
    if (IsBrowserAddress(address))
        VInternet::VURL::OpenURLWithDefaultBrowser(address.c_str(), nullptr);
}

// A failed sign-out's answer in words: the server's own, else its status, never nothing.
SString WhatTheServerReturned(const Response& response)
{
    if (!response.error.empty())
        return SString(response.error.c_str());
    if (response.statusCode != 0)
        return SString().Format("status %d", response.statusCode);
    return SString("no answer");
}

// A failed sign-out told as what it is. Only a server that answered "returned" anything; a
// sign-out that could not be stored (the keyring kept its key back, or the session file would not
// take it) leaves the session going on; any other has still ended the session on this computer
// (the account library ends it whatever the server says, SignOutEndedTheSession).
SString WhyTheSignOutFailed(const Response& response)
{
    if (!SignOutEndedTheSession(response))
        return SString(response.error.c_str()) + ". You are still logged in.";
    // The server was not reached, answered with an error, or the library said why: the session has
    // ended here all the same.
    const SString what = response.serverNotReached  ? ServerNotReachedText(response)
                         : response.statusCode != 0 ? SString("Server returned: ") + WhatTheServerReturned(response)
                                                    : WhatTheServerReturned(response);
    return what + ". You are logged out on this computer.";
}

} // namespace

// --- LoginDialog ---

V_IMPLEMENT_CREATABLE_CLASS(LoginDialog, DialogBase)

LoginDialog::LoginDialog(VFoundation::VClass* cls) : DialogBase(ThisClassOr(cls)) { LoadSkin(); }

LoginDialog::~LoginDialog() = default;

void LoginDialog::LoadSkin()
{
    LoadDialogSkin("LoginDialog.skin");
    BindStartingButton(this, m_newAccountButton, "NewAccountButton", [](const CtrlEvent&) { OpenAccountPage(); });
    BindStartingButton(this, m_loginButton, "LoginButton", [this](const CtrlEvent&) { LoginFromBrowser(); });
    m_progressPanel = VCtrl::FindNamedControl<CtrlPanel>(this, "ProgressPanel");
    m_progressBar = VCtrl::FindNamedControl<CtrlProgressBar>(this, "ProgressBar");
    m_titleLabel = VCtrl::FindNamedControl<CtrlLabel>(this, "Title");
    m_noticeLabel = VCtrl::FindNamedControl<CtrlLabel>(this, "LoginNotice");
    BindButton(this, m_cancelButton, "CancelButton", [this](const CtrlEvent&) { CancelSignIn(); });

    if (m_titleLabel)
        m_titleLabel->SetText(Translate("Please log in"));
    if (m_noticeLabel)
        m_noticeLabel->SetText(Translate("Logging in... please wait..."));
    if (m_loginButton)
        m_loginButton->SetText("Login via browser");
    if (m_newAccountButton)
        m_newAccountButton->SetText(Translate("I don't have an Vantrix Profile user account"));
    if (m_cancelButton)
        m_cancelButton->SetText(Translate("Cancel"));
    ShowProgress(false);
    SortChildrenByZOrder(true);
}

void LoginDialog::ShowProgress(bool show)
{
    if (m_progressPanel)
        m_progressPanel->SetVisibleAndEnabled(show);
    // A hidden bar must not sweep: the window would redraw 30 times a second for nothing while
    // the dialog waits for its button. Showing it is followed by a start.
    if (!show && m_progressBar)
        m_progressBar->StopAnimation();
}

void LoginDialog::LoginFromBrowser()
{
    if (IsSignInPending() || !Pellucor::HasInstance())
        return;
    const uint64_t signIn = ++m_signInsStarted;
    m_pendingSignIn = signIn;
    ShowProgress(true);
    if (m_progressBar)
        m_progressBar->StartAnimation(kProgressSweepSeconds);
    Invalidate();
    // The answer comes on the GUI thread from the controller's timer; the dialog stays alive
    // for it.
    VObjectRef<LoginDialog> self(this);
    Pellucor::GetInstance()->LoginFromBrowser(
        [self, signIn](const Response& response) { self->SignInAnswered(signIn, response); });
}

void LoginDialog::CancelSignIn()
{
    ShowProgress(false);
    if (!IsSignInPending())
        return;
    m_pendingSignIn = 0;
    // The library stops waiting for the browser: a redirect the browser brings for this sign-in
    // is refused, and no time-out of it comes. Its answer (the cancel) still comes, and is dropped
    // below.
    if (Pellucor::HasInstance())
        Pellucor::GetInstance()->CancelLoginFromBrowser();
    Invalidate();
}

void LoginDialog::SignInAnswered(uint64_t signIn, const Response& response)
{
    if (signIn != m_pendingSignIn) {
        // A sign-in given up: its failure (the cancel itself, a time-out) is no news to the user,
        // and must not touch the progress of a newer one. A success is kept: the browser had
        // already brought the user's consent, and the controller holds the user now.
        if (response.isSuccess())
            CloseDialogWithResult(kSignedIn);
        return;
    }
    m_pendingSignIn = 0;
    if (response.isSuccess())
        CloseDialogWithResult(kSignedIn);
    else
        ShowMessageBox("Login Error", SignInFailureText(response));
    ShowProgress(false);
    Invalidate();
}

// --- LogoutDialog ---

V_IMPLEMENT_CREATABLE_CLASS(LogoutDialog, DialogBase)

LogoutDialog::LogoutDialog(VFoundation::VClass* cls) : DialogBase(ThisClassOr(cls)) { LoadSkin(); }

LogoutDialog::~LogoutDialog() = default;

void LogoutDialog::LoadSkin()
{
    LoadDialogSkin("LogoutDialog.skin");
    m_noticeLabel = VCtrl::FindNamedControl<CtrlLabel>(this, "LogoutNotice");
    m_progressBar = VCtrl::FindNamedControl<CtrlProgressBar>(this, "ProgressBar");
    if (m_noticeLabel)
        m_noticeLabel->SetText("Logging out... please wait...");
}

void LogoutDialog::AnimatingInFinished()
{
    DialogBase::AnimatingInFinished();
    if (m_progressBar)
        m_progressBar->StartAnimation(kProgressSweepSeconds);
    if (!Pellucor::HasInstance())
        return;
    VObjectRef<LogoutDialog> self(this);
    Pellucor::GetInstance()->Logout([self](const Response& response) {
        // A server that already ended the session answers that nobody is signed in: done too.
        const bool signedOut = response.isSuccess() || IsSignedOutAnswer(response);
        if (!signedOut)
            ShowMessageBox("Logout Error", WhyTheSignOutFailed(response));
        self->CloseDialogWithResult(signedOut ? kSignedOut : kSignOutFailed);
    });
}
