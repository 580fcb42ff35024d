/*
 * Fills in, posts and follows up one support request at a time. Send builds a percent-encoded
 * body, records the job in the shared request state and queues it on the connection server. The
 * worker thread's reports only set flags in that state; OnTimer polls them on the GUI thread,
 * forgets the ended request and then shows the outcome. The progress panel and the Send button
 * follow the same cycle through ShowSending.
 */
#include "app/dialogs/SupportRequestDialog.h"

#include <string>

#include "app/Language.h"
#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/ServiceSettings.h"
#include "app/widgets/BindButton.h"
#include "foundation/internet/CurlClient.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/tables/CtrlListBox.h"
#include "gui/controls/text/CtrlTextBox.h"

using VCtrl::Ctrl;
using VCtrl::CtrlEvent;
using VCtrl::CtrlLabel;
using VCtrl::CtrlListBox;
using VCtrl::CtrlPanel;
using VCtrl::CtrlTextBox;
using VFoundation::SString;
using VFoundation::VObjectRef;
using VFoundation::VString;
using VInternet::DataDownloadJob;

namespace {

// Everything but the unreserved characters as %XX, bytes of UTF-8 one by one.
std::string PercentEncoded(const std::string& text)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        // The unsigned cast matters where char is signed: a byte above 0x7F would otherwise be
        // negative and index kHex out of range. As an example, 0xC3 gives 0xC3 >> 4 = 12 and 0xC3
        // & 0x0f = 3, so it is written "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0f];
        }
    }
    return encoded;
}

} // namespace

V_IMPLEMENT_CREATABLE_CLASS(SupportRequestDialog, DialogBase)

SupportRequestDialog::SupportRequestDialog(VFoundation::VClass* cls)
    : DialogBase(ThisClassOr(cls)),
      CAutoTimerCallback(1),
      m_reports(new JobDelegateRelay(this, nullptr))
{
    LoadSkin();
}

// A job still running keeps the relay alive beyond this dialog, so the relay has to lose its
// pointer to the dialog here.
SupportRequestDialog::~SupportRequestDialog() { m_reports->Detach(); }

void SupportRequestDialog::LoadSkin()
{
    // The skin comes first, since the lookups below search this dialog's controls by name. The
    // other methods test each control for null before using it.
    LoadDialogSkin("SupportRequestDialog.skin");
    m_userNameBox = VCtrl::FindNamedControl<CtrlTextBox>(this, "UserNameBox");
    m_emailBox = VCtrl::FindNamedControl<CtrlTextBox>(this, "EmailBox");
    m_messageBox = VCtrl::FindNamedControl<CtrlListBox>(this, "MessageBox");
    m_detailsBox = VCtrl::FindNamedControl<CtrlListBox>(this, "DetailsBox");
    m_progressPanel = VCtrl::FindNamedControl<CtrlPanel>(this, "ProgressPanel");
    BindStartingButton(this, m_sendButton, "SendButton", [this](const CtrlEvent&) { Send(); });
    BindButton(this, m_cancelButton, "CancelButton", [this](const CtrlEvent&) {
        RaiseEvent(CtrlEvent::eAction);
        HideDialog();
    });
    SetKeyButtons(nullptr, m_cancelButton.Get()); // Return sends nothing unasked
    if (m_sendButton)
        m_sendButton->SetText(Translate("Send"));
    if (m_cancelButton)
        m_cancelButton->SetText(Translate("Cancel"));
    ShowSending(false);

    const struct {
        const char* control;
        const char* text;
    } texts[] = {
        {"UserNameLabel", "Vantrix profile user name"},
        {"EmailLabel", "Contact email address"},
        {"MessageLabel", "Message"},
        {"DetailsLabel", "Details"},
        {"SendingLabel", "Sending request... please wait..."},
        {"Title", "Support Request"},
    };
    // A label that is absent, or a control of that name with another type, gives null from the
    // cast and is passed over.
    for (const auto& entry : texts)
        if (auto* label = dynamic_cast<CtrlLabel*>(FindChildByName(entry.control, true)))
            label->SetText(Translate(entry.text));
    SortChildrenByZOrder(true);
}

void SupportRequestDialog::ShowDialog() { Show(VString(), VString()); }

void SupportRequestDialog::Show(const VString& message, const VString& details)
{
    // Qualified on purpose: this class's own ShowDialog calls Show, so an unqualified call would
    // recurse without end.
    DialogBase::ShowDialog();
    // Send posts these two members and does not read the list boxes, so they hold the texts of the
    // latest Show.
    m_message = message;
    m_details = details;
    const Pellucor* controller = Pellucor::HasInstance() ? Pellucor::GetInstance() : nullptr;
    // When the user is offline or has no email on record, both boxes keep the text they already
    // have.
    if (controller && controller->IsOnline() && !controller->GetUserDetails().email.empty()) {
        const auto& user = controller->GetUserDetails();
        if (m_userNameBox)
            m_userNameBox->SetText(VString((user.given_name + " " + user.family_name).c_str()));
        if (m_emailBox)
            m_emailBox->SetText(VString(user.email.c_str()));
    }
    if (m_messageBox)
        m_messageBox->AddLine(message);
    if (m_detailsBox)
        m_detailsBox->AddLine(details);
}

// Only the separators written here appear as bare "&" and "=". A name of "A&B" becomes
// "name=A%26B", and a space becomes "%20", not "+". An empty field still sends its key.
SString SupportRequestDialog::EncodeForm(const SString& name, const SString& email, const SString& message,
                                         const SString& details)
{
    const std::string body = "name=" + PercentEncoded(name.Str()) + "&email=" + PercentEncoded(email.Str()) +
                             "&message=" + PercentEncoded(message.Str()) + "&details=" + PercentEncoded(details.Str());
    return SString(body.c_str());
}

// Stays true after the worker thread has reported the end, until OnTimer or GiveUpRequest forgets
// the request.
bool SupportRequestDialog::IsSending() const { return m_request.Has(); }

void SupportRequestDialog::ShowSending(bool sending)
{
    if (m_progressPanel)
        m_progressPanel->SetVisibleAndEnabled(sending);
    if (m_sendButton)
        m_sendButton->SetEnabled(!sending);
    Invalidate();
}

void SupportRequestDialog::Send()
{
    // The state has room for one request: starting a second would replace the first, whose reports
    // would then be dropped.
    if (IsSending())
        return;
    const SString address = SupportRequestUrl();
    VFoundation::VJobServer* server =
        Pellucor::HasInstance() ? Pellucor::GetInstance()->GetConnectionServer() : nullptr;
    // Checked before any state changes, so a missing server or an address that is not https leaves
    // the form ready for another try.
    if (!IsHttpsAddress(address) || !server) {
        ShowGeneralError();
        return;
    }
    VInternet::SetCertificateAuthorityFile(CertificateAuthorityFile());
    VObjectRef<DataDownloadJob> request(new RelayedDataJob(m_reports));
    request->SetURL(address);
    // The boxes' texts as they stand: the user may have corrected the name or the address.
    const SString name = m_userNameBox ? SString(m_userNameBox->GetText()) : SString();
    const SString email = m_emailBox ? SString(m_emailBox->GetText()) : SString();
    request->SetRequestBody(EncodeForm(name, email, m_message, m_details));
    // Must come before AddJob. The worker thread may report the end before AddJob returns, and a
    // report for a job that is not yet current is ignored, which would leave the form showing its
    // progress panel.
    m_request.Start(request);
    ShowSending(true);
    VObjectRef<VFoundation::VJob> job(request.Get());
    // A refused job is only marked here; the next OnTimer shows the error and restores the form,
    // the same path a failed transfer takes.
    if (!server->AddJob(job, VFoundation::VJobServer::kStartIfIdle))
        m_request.MarkFailed();
}

// Without a request in flight this changes nothing, so it may be called at any time on the GUI
// thread.
void SupportRequestDialog::GiveUpRequest()
{
    if (m_request.Abandon())
        ShowSending(false);
}

void SupportRequestDialog::OnTimer()
{
    // Only this thread starts or forgets the request: one that has ended stays the one forgotten.
    const CurrentRequest::State state = m_request.Get();
    if (!state.job || !(state.succeeded || state.failed))
        return;
    // Forgotten before anything is shown, so a later tick cannot handle the same reply again and
    // Send is open once more.
    const CurrentRequest::State request = m_request.Forget();
    ShowSending(false);
    if (request.succeeded) {
        const VFoundation::VData& body = request.job->GetData();
        // Copying by length puts a terminating zero behind the body, which the conversion through
        // c_str() relies on.
        HandleReply(SString(std::string(reinterpret_cast<const char*>(body.GetData()), body.GetLength()).c_str()));
    } else {
        // The transfer failed (network, or an error status): the form stays up for another try.
        ShowGeneralError();
    }
}

// The whole reply must match, line ends included: "OK" without its two newlines counts as an error
// and keeps the form open.
void SupportRequestDialog::HandleReply(const SString& reply)
{
    if (reply == kAccepted) {
        ShowMessageBox(Translate("Success!"),
                       Translate("Your support request has been submitted and will be handled shortly"));
        CloseDialog();
    } else if (reply == kOpenTickets) {
        ShowMessageBox(Translate("Something went wrong!"),
                       Translate("You have an existing ticket in our support system. We will contact you soon"));
        CloseDialog();
    } else {
        ShowGeneralError();
    }
}

void SupportRequestDialog::ShowGeneralError()
{
    ShowMessageBox(Translate("Something went wrong!"),
                   Translate("An error was encounted. Please try again later, or via our website"));
}

// Runs on the worker thread, so it touches only the locked request state and leaves the controls
// to OnTimer.
void SupportRequestDialog::JobSucceeded(VFoundation::VJobServer*, VFoundation::VJob* job) { m_request.Succeeded(job); }

void SupportRequestDialog::JobFailed(VFoundation::VJobServer*, VFoundation::VJob* job) { m_request.Failed(job); }
