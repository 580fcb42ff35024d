// The support form against the loopback HTTPS rig: the form it posts, and what each reply of
// the service does to it.

#include "app/ApplicationPreferences.h"
#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/dialogs/SupportRequestDialog.h"
#include "foundation/system/Preferences.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/tables/CtrlListBox.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/core/timer/CStaticTimer.h"
#include "tests/app/shell/FakeAccountClient.h"
#include "tests/app/shell/ShellGuiSupport.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/gui/controls/EditTestSupport.h"
#include "tests/support/HttpsRig.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using ShellGuiTest::ResultLog;
using ShellGuiTest::SteppedRoot;
using VCtrl::CtrlEvent;
using VFoundation::SString;
using VFoundation::VObjectRef;
using VFoundation::VString;
using ZpTest::HttpsRig;

namespace {

// Sends the support form to a local HTTPS rig and checks both ends: the body and requests the rig
// recorded, and the boxes, results and control states the dialog is left with. The SupportForm
// fixture builds the dialog over a fake account client and a window whose time moves only when a
// test steps it. A test writes the SupportRequestUrl preference, shows the dialog, steps through
// the slide, then presses Send and calls OnTimer by hand until IsSending ends. Message boxes go to
// a vector instead of the screen, so an outcome can be compared as text.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::Framework);
// GoogleTest owns both environments and sets them up in the order registered, so the framework is
// up before the language is chosen. The texts expected below are the English ones.
const auto* const kEnglish = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::EnglishLanguage);

// A form body decoded as a server reads it ("+" is a space, %XX a byte).
std::vector<std::pair<std::string, std::string>> DecodeForm(const std::string& body)
{
    // A '%' without two characters after it is copied as it stands: "%41" becomes "A", while "%4"
    // stays "%4".
    const auto decode = [](const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '+')
                out += ' ';
            else if (text[i] == '%' && i + 2 < text.size()) {
                // "%C3" gives 195, stored as one byte, so a UTF-8 character is rebuilt from its
                // separate escapes. std::stoi throws when no hex digit follows, which fails the
                // test.
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                // Passes the two digits; the loop's own increment passes the '%'.
                i += 2;
            } else
                out += text[i];
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    // The comparison includes the size itself so that a trailing '&' yields one more, empty field:
    // "a=1&" decodes to two fields. A stray separator therefore shows up when the whole list is
    // compared.
    while (start <= body.size()) {
        // The last field has no '&' after it; clamping npos to the size makes the next start size
        // + 1, which ends the loop.
        const size_t end = std::min(body.find('&', start), body.size());
        const std::string field = body.substr(start, end - start);
        const size_t equals = field.find('=');
        // The split comes before the decoding and at the first '=', so an escaped '&' or '='
        // inside a value cannot be taken for a separator. A field without '=' becomes a name with
        // an empty value.
        fields.emplace_back(decode(field.substr(0, equals)),
                            equals == std::string::npos ? "" : decode(field.substr(equals + 1)));
        start = end + 1;
    }
    return fields;
}

// Escapes every byte, even letters, so nothing in a reply can be read as query syntax: "OK\n"
// becomes "%4F%4B%0A". The buffer holds exactly one escape of three characters and its terminator.
std::string PercentEncodedQuery(const std::string& text)
{
    std::string out;
    char hex[4];
    for (const char c : text) {
        // Without the cast, a byte above 0x7F would be negative where char is signed, print as
        // eight hex digits and be cut to "%FF".
        std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
        out += hex;
    }
    return out;
}

// Owns everything a test needs around one dialog. The dialog is given the address of m_results as
// its listener, so the destructor body lets go of the dialog before any member is destroyed.
class SupportForm : public testing::Test {
protected:
    SupportForm() : m_rig(HttpsRig::Get()), m_window(1000, 600)
    {
        // Cleared before anything is written, so a test meets only the preferences set here and in
        // its own body.
        ShellTest::ClearAppPreferences();
        // Names the rig's own authority file, against which its HTTPS certificate can be verified.
        WriteAppPreference("CertificateAuthorityFile", m_rig.CaFile().string());
        auto fake = std::make_unique<ShellTest::FakeAccountClient>();
        // The raw pointer is taken before the move, since ownership passes to the Pellucor
        // instance. It is good only until DestroyInstance.
        m_client = fake.get();
        Pellucor::CreateInstance(std::move(fake));
        // The lambda captures this fixture, so the destructor has to take it out again before
        // m_boxes is gone.
        SetMessageBoxFunction(
            [this](const SString& title, const SString& text) { m_boxes.emplace_back(title.Str(), text.Str()); });
        m_dialog = VObjectRef<SupportRequestDialog>(new SupportRequestDialog());
        m_dialog->SetHost(VObjectRef<VCtrl::Ctrl>(m_window.root.Get()));
        m_dialog->AddListener(&m_results);
    }
    ~SupportForm() override
    {
        // The dialog goes first, while the controller and the box function it was built with are
        // still in place; the controller goes last and takes the fake client with it.
        m_dialog->SetHost(nullptr);
        m_dialog = nullptr;
        SetMessageBoxFunction(nullptr);
        Pellucor::DestroyInstance();
    }

    // Goes online, starts a browser login and answers it with status 200 and the given user. It
    // must run before Show, which is when the dialog fills in the name and address.
    void SignIn(const vantrix::vesmar::UserDetails& user)
    {
        Pellucor* controller = Pellucor::GetInstance();
        controller->SetOnline();
        controller->LoginFromBrowser([](const vantrix::vesmar::Response&) {});
        vantrix::vesmar::Response ok;
        ok.statusCode = 200;
        // The login has just made the newest request, so the last index is the one to answer.
        m_client->Answer(m_client->RequestCount() - 1, ok, user);
        VCtrl::CStaticTimer::GetInstance()->Tick();
    }
    // The service answers the next request to the record route with status and reply.
    void ServiceAnswers(const std::string& name, int status, const std::string& reply)
    {
        // For "bare-ok", 200 and "OK" the address ends in "record/bare-ok?status=200&body=%4F%4B".
        // The name also keys the recorded body and the log entries, so each use needs a name of
        // its own for a count of one request to hold.
        WriteAppPreference("SupportRequestUrl",
                           m_rig.PyHttpsUrl("record/" + name + "?status=" + std::to_string(status) +
                                            "&body=" + PercentEncodedQuery(reply)));
    }
    // Presses Send and ticks the form until the reply has been handled, then lets a slide end.
    // The bound only keeps a broken test from hanging: a busy machine may take seconds.
    void SendAndWait()
    {
        // The panel and the disabled button are checked before the first OnTimer call, so they
        // must change within the press itself.
        m_dialog->GetSendButton()->RaiseEvent(CtrlEvent::eAction);
        EXPECT_TRUE(m_dialog->GetProgressPanel()->IsVisible());
        EXPECT_FALSE(m_dialog->GetSendButton()->IsEnabled()) << "no second request meanwhile";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        // The reply is handled from OnTimer, which nothing else calls here, so the loop has to
        // keep calling it. Running into the deadline leaves IsSending true, and the check after
        // the loop reports that.
        while (m_dialog->IsSending() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            m_dialog->OnTimer();
        }
        EXPECT_FALSE(m_dialog->IsSending());
        m_window.Step(300);
        m_window.Step(300);
    }
    std::string Recorded(const std::string& name) const
    {
        // The record route keeps the request body under the plain name and its content type under
        // the name with ".type" added.
        return ZpTest::ReadFileBytes((m_rig.Dir() / "recorded" / name).string());
    }
    // The requests the record route logged for name, once it has logged one: the rig writes its
    // line after the reply, so the form may have handled the reply first.
    std::vector<ZpTest::AccessEntry> LoggedRequests(const std::string& name) const
    {
        const std::string path = "/record/" + name;
        // The predicate takes any entry, so the first one logged ends the wait. A wait that fails
        // is reported but does not stop the test; the caller then sees whatever was logged.
        EXPECT_TRUE(m_rig.WaitForRequest(path, [](const ZpTest::AccessEntry&) { return true; })) << path;
        return m_rig.RequestsFor(path);
    }

    HttpsRig& m_rig;
    SteppedRoot m_window;
    ShellTest::FakeAccountClient* m_client = nullptr;
    VObjectRef<SupportRequestDialog> m_dialog;
    ResultLog m_results;
    // Title and text of each message box, in the order they were raised.
    std::vector<std::pair<std::string, std::string>> m_boxes;
};

} // namespace

// Only status 200 with exactly "OK\n\n" counts as accepted: one line feed fewer, or the same body
// with status 500, gives the general error. Acceptance and the open-ticket reply close the form;
// the general error leaves it open.
TEST_F(SupportForm, EachReplyOfTheServiceHasItsOutcome)
{
    const std::string general = "An error was encounted. Please try again later, or via our website";
    const struct {
        const char* name;
        int status;
        const char* reply;
        const char* title;
        std::string text;
        bool closes;
    } cases[] = {
        {"accepted", 200, "OK\n\n", "Success!", "Your support request has been submitted and will be handled shortly",
         true},
        {"open-tickets", 200, "ERROR:has open tickets", "Something went wrong!",
         "You have an existing ticket in our support system. We will contact you soon", true},
        {"one-line-feed", 200, "OK\n", "Something went wrong!", general, false},
        {"bare-ok", 200, "OK", "Something went wrong!", general, false},
        {"server-error", 500, "OK\n\n", "Something went wrong!", general, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        // One dialog serves all the cases, so what the last one left is cleared. The log is
        // assigned in place because the dialog keeps its address as listener.
        m_results = ResultLog();
        ServiceAnswers(c.name, c.status, c.reply);
        m_dialog->Show(VString("message"), VString("details"));
        m_window.Step(300);
        SendAndWait();
        // Fatal on purpose, as the next line reads the first element.
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0], std::make_pair(std::string(c.title), c.text));
        // A closed form has lost its parent and reported a single -1; an open one still has its
        // parent and has reported nothing.
        EXPECT_EQ(m_dialog->GetParent() == nullptr, c.closes);
        EXPECT_EQ(m_results.results, c.closes ? std::vector<int>{-1} : std::vector<int>{});
        EXPECT_FALSE(m_dialog->GetProgressPanel()->IsVisible());
        EXPECT_TRUE(m_dialog->GetSendButton()->IsEnabled());
        EXPECT_EQ(LoggedRequests(c.name).size(), 1u);
        if (!c.closes) {
            // A form left open is hidden here, so the next case also starts from a closed one.
            m_dialog->HideDialog();
            m_window.Step(300);
            m_window.Step(300);
        }
    }
}

// The texts are full of characters that mean something in a form body. The '+' in the address must
// travel as %2B or it would decode to a space, and the typed "%20" must come back as those three
// characters, so its '%' has to be escaped too.
TEST_F(SupportForm, ThePostedFormDecodesToExactlyTheFourFieldsWithTheBoxesAsEdited)
{
    vantrix::vesmar::UserDetails user;
    user.given_name = "Alice";
    user.family_name = "Example";
    user.email = "alice+support@example.test";
    SignIn(user);
    const std::string message = "First line & second = 100%\nthird + fourth";
    // Line ends must survive as they are: the message uses a bare "\n", these details "\r\n", and
    // the euro sign adds a character of several bytes.
    const std::string details = "Version 1.0 (€)\r\nkey=value&other=1";

    ServiceAnswers("form", 200, "OK\n\n");
    m_dialog->Show(VString(message.c_str()), VString(details.c_str()));
    m_window.Step(300);
    EXPECT_EQ(SString(m_dialog->GetUserNameBox()->GetText()), "Alice Example") << "filled from the user";
    EXPECT_EQ(SString(m_dialog->GetEmailBox()->GetText()), "alice+support@example.test");

    // The user corrects the name in the box; the address is left as filled in.
    ControlsTest::FakeEditBoxes native;
    // The fake edit boxes have to exist before the edit starts. The assertion after this line
    // makes sure there is an edit for Return to finish.
    m_dialog->GetUserNameBox()->StartEdit();
    ASSERT_TRUE(native.Editing());
    native.Return("Zoë & Ålesund a=b+c%20d");
    SendAndWait();
    const std::vector<std::pair<std::string, std::string>> expected = {{"name", "Zoë & Ålesund a=b+c%20d"},
                                                                       {"email", "alice+support@example.test"},
                                                                       {"message", message},
                                                                       {"details", details}};
    // Comparing the whole vector checks order and number as well as content, so a fifth or
    // repeated field would fail.
    EXPECT_EQ(DecodeForm(Recorded("form")), expected);
    EXPECT_EQ(Recorded("form.type"), "application/x-www-form-urlencoded");
    const auto requests = LoggedRequests("form");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
}

TEST_F(SupportForm, EachShowingAddsOneLineToEachList)
{
    m_dialog->Show(VString("first message"), VString("first details"));
    m_window.Step(300);
    m_dialog->Show(VString("second message"), VString("second details"));
    m_window.Step(300);
    EXPECT_EQ(m_dialog->GetMessageBox()->FindLine("first message"), 0);
    EXPECT_EQ(m_dialog->GetMessageBox()->FindLine("second message"), 1);
    EXPECT_EQ(m_dialog->GetDetailsBox()->FindLine("first details"), 0);
    EXPECT_EQ(m_dialog->GetDetailsBox()->FindLine("second details"), 1);
    EXPECT_TRUE(m_dialog->GetUserNameBox()->GetText().IsEmpty()) << "nobody signed in: the name stays as it was";
    EXPECT_TRUE(m_dialog->GetEmailBox()->GetText().IsEmpty());
}

TEST_F(SupportForm, CancelReportsAtOnceAndNothingFollows)
{
    m_dialog->Show(VString("m"), VString("d"));
    m_window.Step(300);
    m_dialog->GetCancelButton()->RaiseEvent(CtrlEvent::eAction);
    // No time has been stepped since the press, so the result must come from the press itself. The
    // later steps finish the slide, after which the count is still one and the parent is gone.
    ASSERT_EQ(m_results.results.size(), 1u) << "before the slide-out";
    m_window.Step(300);
    m_window.Step(300);
    EXPECT_EQ(m_results.results.size(), 1u);
    EXPECT_EQ(m_dialog->GetParent(), nullptr);
}

// Cancel while the request is on its way: the request is given up, so the form shown again at
// once sends (its Send is not held by the old request), and the old request's reply (accepted,
// here, just after the Cancel) shows no box.
TEST_F(SupportForm, CancelWhileSendingGivesTheRequestUpAndTheNextShowingSends)
{
    m_rig.PutFile("support-accepted.txt", SupportRequestDialog::kAccepted);
    // Only the path is made here. The rig holds the end of the reply until a file appears there,
    // so the request is certain to be under way when Cancel is pressed.
    const std::filesystem::path release = ZpTest::MakeScratchDir("support-release") / "go";
    WriteAppPreference("SupportRequestUrl",
                       m_rig.PyHttpsUrl("hold-end/1/support-accepted.txt?until=" + release.string()));
    m_dialog->Show(VString("m"), VString("d"));
    m_window.Step(300);
    m_dialog->GetSendButton()->RaiseEvent(CtrlEvent::eAction);
    // Without a request in progress the Cancel below would prove nothing, so the test stops here.
    ASSERT_TRUE(m_dialog->IsSending());
    m_dialog->GetCancelButton()->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(m_results.results.size(), 1u) << "Cancel's own report";
    m_window.Step(300);
    m_window.Step(300);

    m_dialog->Show(VString("m"), VString("d"));
    m_window.Step(300);
    EXPECT_FALSE(m_dialog->IsSending());
    EXPECT_FALSE(m_dialog->GetProgressPanel()->IsVisible());
    EXPECT_TRUE(m_dialog->GetSendButton()->IsEnabled());

    // The service accepts: a request still under way would now end, and its reply come.
    ZpTest::WriteFileBytes(release, "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A request that was given up ends this loop at its first check; one that was still held gets
    // up to 30 seconds to deliver its reply and raise a box.
    while (m_dialog->IsSending() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        m_dialog->OnTimer();
    }
    // The streamed text is evaluated only when the check fails, and then there is a first box to
    // read.
    EXPECT_TRUE(m_boxes.empty()) << m_boxes[0].first << ": " << m_boxes[0].second;
    EXPECT_EQ(m_results.results.size(), 1u);

    // A new name and address, so the log counts only the request sent after the Cancel.
    ServiceAnswers("after-cancel", 200, SupportRequestDialog::kAccepted);
    SendAndWait();
    EXPECT_EQ(LoggedRequests("after-cancel").size(), 1u) << "the next Send went out";
}
