#pragma once

#include "app/dialogs/DialogBase.h"
#include "app/dialogs/RelayedDataJob.h"
#include "foundation/jobs/IVJobDelegate.h"
#include "gui/core/timer/CAutoTimerCallback.h"

namespace VCtrl {
class CtrlButton;
class CtrlListBox;
class CtrlTextBox;
} // namespace VCtrl

// The form with which the user asks the vendor's support for help: name and contact address
// (filled in from the signed-in user, and editable), the message and the technical details the
// opening code supplies. Send posts the four fields, the two boxes' texts as they stand,
// as a form ("name", "email", "message", "details") over https to the support service
// ("SupportRequestUrl"), on the controller's "ConnectionServer", with a progress panel and Send
// disabled meanwhile. The service answers "OK\n\n" (accepted: the form closes) or
// "ERROR:has open tickets" (refused: the form closes); anything else, or a failed transfer,
// shows the general error and keeps the form open for another try or Cancel. Cancel, or the form
// going, gives up a request in flight: its reply shows nothing, and Send works at once when the
// form is shown again.
class SupportRequestDialog : public DialogBase, public VFoundation::IVJobDelegate, public VCtrl::CAutoTimerCallback {
    V_DECLARE_CLASS(SupportRequestDialog)

    static constexpr const char* kAccepted = "OK\n\n";
    static constexpr const char* kOpenTickets = "ERROR:has open tickets";

    explicit SupportRequestDialog(VFoundation::VClass* cls = nullptr);
    ~SupportRequestDialog() override;

    void LoadSkin() override;
    // Opens the form with two empty texts.
    void ShowDialog() override;
    // Opens the form: the signed-in user's name and address, and one more line in each list.
    void Show(const VFoundation::VString& message, const VFoundation::VString& details);
    // Sends the form, unless a request is in flight.
    void Send();
    void GiveUpRequest() override;
    // The reply of the request in flight, when it has come.
    void OnTimer() override;

    void JobQueued(VFoundation::VJobServer*, VFoundation::VJob*) override {}
    void JobStarted(VFoundation::VJobServer*, VFoundation::VJob*) override {}
    void JobSucceeded(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobFailed(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobFinished(VFoundation::VJobServer*, VFoundation::VJob*) override {}

    // The form's body: each field percent-encoded, so no text of the user's can add or split
    // fields.
    static VFoundation::SString EncodeForm(const VFoundation::SString& name, const VFoundation::SString& email,
                                           const VFoundation::SString& message, const VFoundation::SString& details);

    VCtrl::CtrlTextBox* GetUserNameBox() const { return m_userNameBox.Get(); }
    VCtrl::CtrlTextBox* GetEmailBox() const { return m_emailBox.Get(); }
    bool IsSending() const;
    VCtrl::CtrlButton* GetSendButton() const { return m_sendButton.Get(); }
    VCtrl::CtrlButton* GetCancelButton() const { return m_cancelButton.Get(); }
    VCtrl::CtrlListBox* GetMessageBox() const { return m_messageBox.Get(); }
    VCtrl::CtrlListBox* GetDetailsBox() const { return m_detailsBox.Get(); }
    VCtrl::CtrlPanel* GetProgressPanel() const { return m_progressPanel.Get(); }

private:
    void ShowSending(bool sending);
    void HandleReply(const VFoundation::SString& reply);
    void ShowGeneralError();

    VFoundation::VObjectRef<JobDelegateRelay> m_reports;
    CurrentRequest m_request;

    VFoundation::VObjectRef<VCtrl::CtrlTextBox> m_userNameBox;
    VFoundation::VObjectRef<VCtrl::CtrlTextBox> m_emailBox;
    VFoundation::VObjectRef<VCtrl::CtrlListBox> m_messageBox;
    VFoundation::VObjectRef<VCtrl::CtrlListBox> m_detailsBox;
    VFoundation::VObjectRef<VCtrl::CtrlButton> m_sendButton;
    VFoundation::VObjectRef<VCtrl::CtrlButton> m_cancelButton;
    VFoundation::VString m_message;
    VFoundation::VString m_details;
    VFoundation::VObjectRef<VCtrl::CtrlPanel> m_progressPanel;
};
