// The sign-in and sign-out dialogs with the fake account client: what each answer does to the
// dialog, the boxes they show, and how many account requests they make.

#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/ServiceSettings.h"
#include "app/dialogs/LoginDialog.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/core/timer/CStaticTimer.h"
#include "tests/app/shell/FakeAccountClient.h"
#include "tests/app/shell/ShellGuiSupport.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using ShellGuiTest::ResultLog;
using ShellGuiTest::SteppedRoot;
using ShellTest::FakeAccountClient;
using ShellTest::MakeResponse;
using vantrix::vesmar::Response;
using VCtrl::CtrlEvent;
using VFoundation::SString;
using VFoundation::VObjectRef;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::Framework);
const auto* const kEnglish = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::EnglishLanguage);

// The controller with the fake client, the message boxes recorded, and a window to slide in.
class AccountDialogs : public testing::Test {
protected:
    AccountDialogs() : m_window(1000, 600)
    {
        auto fake = std::make_unique<FakeAccountClient>();
        m_client = fake.get();
        Pellucor::CreateInstance(std::move(fake));
        SetMessageBoxFunction(
            [this](const SString& title, const SString& text) { m_boxes.emplace_back(title.Str(), text.Str()); });
    }
    ~AccountDialogs() override
    {
        SetMessageBoxFunction(nullptr);
        Pellucor::DestroyInstance();
    }

    template <typename Dialog>
    VObjectRef<Dialog> Shown()
    {
        VObjectRef<Dialog> dialog(new Dialog());
        dialog->SetHost(VObjectRef<VCtrl::Ctrl>(m_window.root.Get()));
        dialog->AddListener(&m_results);
        dialog->ShowDialog();
        m_window.Step(300);
        return dialog;
    }
    // Answers the request and lets the controller's timer deliver it, then lets any slide end.
    void Answer(size_t index, const Response& response)
    {
        m_client->Answer(index, response);
        VCtrl::CStaticTimer::GetInstance()->Tick();
        m_window.Step(300);
        m_window.Step(300);
    }

    SteppedRoot m_window;
    FakeAccountClient* m_client = nullptr;
    ResultLog m_results;
    std::vector<std::pair<std::string, std::string>> m_boxes;
};

// A window's root that keeps every rectangle invalidated in it.
class RecordingRoot : public VCtrl::CtrlRoot {
public:
    RecordingRoot() : CtrlRoot(nullptr, VCtrl::TRect<int>(0, 0, 1000, 600)) {}

    using Ctrl::InvalidateRect;
    void InvalidateRect(int x, int y, int w, int h, VCtrl::Ctrl* source) override
    {
        rects.emplace_back(x, y, w, h);
        CtrlRoot::InvalidateRect(x, y, w, h, source);
    }

    std::vector<VCtrl::TRect<int>> rects;
};

} // namespace

TEST_F(AccountDialogs, ASuccessfulSignInClosesTheLoginDialogWithZero)
{
    VObjectRef<LoginDialog> dialog = Shown<LoginDialog>();
    EXPECT_EQ(dialog->GetLoginButton()->GetText().Str(), "Login via browser");
    EXPECT_FALSE(dialog->GetProgressPanel()->IsVisible());
    EXPECT_EQ(m_window.root->GetAnimationCount(), 0u) << "waiting for its button, nothing moves";

    dialog->GetLoginButton()->RaiseEvent(CtrlEvent::eAction);
    ASSERT_EQ(m_client->RequestCount(), 1u);
    EXPECT_EQ(m_client->KindOf(0), FakeAccountClient::Kind::Login);
    EXPECT_TRUE(dialog->GetProgressPanel()->IsVisible());
    EXPECT_EQ(m_window.root->GetAnimationCount(), 1u) << "the bar sweeps while the browser has the sign-in";

    Answer(0, MakeResponse(200));
    EXPECT_EQ(m_results.results, std::vector<int>{0});
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(dialog->GetParent(), nullptr);
    dialog->SetHost(nullptr);
}

// Waiting for its button, the dialog's only change from tick to tick is the button's pulse: each
// tick repaints the button with its shadow and nothing else of the window.
TEST_F(AccountDialogs, TheWaitingDialogsTicksRepaintOnlyItsPulsingButton)
{
    VObjectRef<RecordingRoot> root(new RecordingRoot());
    ControlsTest::ManualClock* clock = ControlsTest::InstallManualClock(*root);
    VObjectRef<LoginDialog> dialog(new LoginDialog());
    dialog->SetHost(VObjectRef<VCtrl::Ctrl>(root.Get()));
    dialog->ShowDialog();
    ControlsTest::Step(*root, clock, 300);
    ControlsTest::Step(*root, clock, 300);
    ASSERT_EQ(root->GetAnimationCount(), 0u);

    root->rects.clear();
    constexpr int kTicks = 6;
    for (int tick = 0; tick < kTicks; ++tick)
        VCtrl::CStaticTimer::GetInstance()->Tick();
    const VCtrl::TRect<int> button = dialog->GetLoginButton()->GetPaintRectInRoot();
    EXPECT_EQ(root->rects, std::vector<VCtrl::TRect<int>>(kTicks, button));
    EXPECT_LE(button.w * button.h, 220 * 50) << "the 200 x 32 button and its shadow";
    dialog->SetHost(nullptr);
}

TEST_F(AccountDialogs, AFailedSignInShowsLoginErrorAndKeepsTheDialog)
{
    const struct {
        int status;
        const char* error;
        const char* shown; // the box never goes without words
        const char* oauthError = "";
        bool notReached = false; // the transport's failure: no answer came from the server
    } cases[] = {{0, "", "Login failed"},
                 // The account server down, or gone: said as every account box says it.
                 {0, "Connection refused", "The account server could not be reached (Connection refused).", "", true},
                 {0, "", "The account server could not be reached (no answer).", "", true},
                 // The keyring's words, as the account library gives them, are a whole sentence.
                 {0, vantrix::vesmar::Pellucor::kSignInNeedsKeyring,
                  "Logging in needs the keyring, which keeps the key of your session on this computer: its password "
                  "prompt was closed, or it did not answer."},
                 {404, "", "Login failed"},
                 {200, "access_denied <b>%s</b>", "access_denied <b>%s</b>"},
                 {500, "Server error", "Server error"},
                 // A refusal the sign-in does not know keeps the library's words; one it knows
                 // without the server's words is named by its code.
                 {0, "Refused for reasons", "Refused for reasons", "made_up_error"},
                 {0, "Login failed",
                  "The account server did not accept the sign-in's authorisation: it may have expired or been used "
                  "already. Please try again.\n\nThe account server said: invalid_grant",
                  "invalid_grant"}};
    VObjectRef<LoginDialog> dialog = Shown<LoginDialog>();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].status);
        m_boxes.clear();
        dialog->LoginFromBrowser();
        Response answer = MakeResponse(cases[i].status, cases[i].error);
        answer.oauthError = cases[i].oauthError;
        answer.serverNotReached = cases[i].notReached;
        Answer(i, answer);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].first, "Login Error");
        EXPECT_EQ(m_boxes[0].second, cases[i].shown) << "the library's text as it stands";
        EXPECT_TRUE(m_results.results.empty());
        EXPECT_EQ(dialog->GetParent(), m_window.root.Get()) << "still up";
        EXPECT_FALSE(dialog->GetProgressPanel()->IsVisible());
        EXPECT_FALSE(dialog->IsSignInPending());
    }
    EXPECT_EQ(m_client->RequestCount(), std::size(cases));
    dialog->SetHost(nullptr);
}

TEST_F(AccountDialogs, PressesWhileASignInIsPendingStartNothing)
{
    VObjectRef<LoginDialog> dialog = Shown<LoginDialog>();
    dialog->GetLoginButton()->RaiseEvent(CtrlEvent::eAction);
    dialog->GetLoginButton()->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(m_client->RequestCount(), 1u);
    Answer(0, MakeResponse(404));
    dialog->GetLoginButton()->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(m_client->RequestCount(), 2u) << "a new sign-in once the first has ended";
    dialog->SetHost(nullptr);
}

// Cancel, or the dialog going while a sign-in is pending (another dialog shown in its place),
// gives the sign-in up in the account library, and the next press opens the browser at once.
TEST_F(AccountDialogs, AGivenUpSignInLetsTheNextPressStartAnotherAtOnce)
{
    const struct {
        const char* way;
        std::function<void(LoginDialog&)> giveUp;
    } ways[] = {
        {"Cancel", [](LoginDialog& dialog) { dialog.GetCancelButton()->RaiseEvent(CtrlEvent::eAction); }},
        {"hidden", [](LoginDialog& dialog) { dialog.HideDialog(); }},
    };
    VObjectRef<LoginDialog> dialog = Shown<LoginDialog>();
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        const size_t asked = m_client->RequestCount();
        const int cancels = m_client->SignInCancels();
        dialog->GetLoginButton()->RaiseEvent(CtrlEvent::eAction);
        way.giveUp(*dialog);
        EXPECT_EQ(m_client->SignInCancels(), cancels + 1) << "given up in the account library";
        EXPECT_FALSE(dialog->GetProgressPanel()->IsVisible());
        m_window.Step(300);
        if (!dialog->GetParent()) {
            dialog->ShowDialog();
            m_window.Step(300);
        }
        dialog->GetLoginButton()->RaiseEvent(CtrlEvent::eAction);
        EXPECT_EQ(m_client->RequestCount(), asked + 2) << "the browser asked again";
        EXPECT_TRUE(dialog->GetProgressPanel()->IsVisible());
        dialog->GetCancelButton()->RaiseEvent(CtrlEvent::eAction);
    }
    dialog->SetHost(nullptr);
}

// What a given-up sign-in answers later (the library's word that it was cancelled, the time-out
// it reached before, any failure) shows no box and leaves the newer sign-in's progress up; the
// newer one's own failure is shown.
TEST_F(AccountDialogs, AGivenUpSignInsLateFailureShowsNothing)
{
    const Response lateFailures[] = {MakeResponse(0, "Sign-in cancelled"), MakeResponse(0, "Sign-in timed out"),
                                     MakeResponse(0, "Connection error"), MakeResponse(404)};
    VObjectRef<LoginDialog> dialog = Shown<LoginDialog>();
    for (const Response& late : lateFailures) {
        SCOPED_TRACE(late.error);
        m_boxes.clear();
        const size_t first = m_client->RequestCount();
        dialog->GetLoginButton()->RaiseEvent(CtrlEvent::eAction);
        dialog->GetCancelButton()->RaiseEvent(CtrlEvent::eAction);
        Answer(first, late);
        EXPECT_TRUE(m_boxes.empty()) << "idle again";
        EXPECT_FALSE(dialog->GetProgressPanel()->IsVisible());

        dialog->GetLoginButton()->RaiseEvent(CtrlEvent::eAction);
        dialog->GetCancelButton()->RaiseEvent(CtrlEvent::eAction);
        dialog->GetLoginButton()->RaiseEvent(CtrlEvent::eAction);
        ASSERT_EQ(m_client->RequestCount(), first + 3);
        Answer(first + 1, late);
        EXPECT_TRUE(m_boxes.empty()) << "while a newer sign-in is pending";
        EXPECT_TRUE(dialog->GetProgressPanel()->IsVisible()) << "the newer sign-in's progress stays";
        EXPECT_TRUE(dialog->IsSignInPending());

        Answer(first + 2, MakeResponse(0, "Sign-in timed out"));
        ASSERT_EQ(m_boxes.size(), 1u) << "the newer sign-in's own failure";
        EXPECT_EQ(m_boxes[0], std::make_pair(std::string("Login Error"), std::string("Sign-in timed out")));
        EXPECT_FALSE(dialog->IsSignInPending());
    }
    EXPECT_TRUE(m_results.results.empty());
    dialog->SetHost(nullptr);
}

TEST_F(AccountDialogs, CancelHidesTheProgressButALateSuccessStillCloses)
{
    VObjectRef<LoginDialog> dialog = Shown<LoginDialog>();
    dialog->GetLoginButton()->RaiseEvent(CtrlEvent::eAction);
    dialog->GetCancelButton()->RaiseEvent(CtrlEvent::eAction);
    EXPECT_FALSE(dialog->GetProgressPanel()->IsVisible());
    EXPECT_EQ(m_window.root->GetAnimationCount(), 0u) << "the hidden bar has stopped";
    EXPECT_TRUE(m_results.results.empty());
    Answer(0, MakeResponse(200));
    EXPECT_EQ(m_results.results, std::vector<int>{0});
    dialog->SetHost(nullptr);
}

TEST_F(AccountDialogs, TheLogoutDialogSignsOutOncePerShowingAndReportsTheOutcome)
{
    VObjectRef<LogoutDialog> dialog = Shown<LogoutDialog>();
    ASSERT_EQ(m_client->RequestCount(), 1u);
    EXPECT_EQ(m_client->KindOf(0), FakeAccountClient::Kind::Logout);
    Answer(0, MakeResponse(200));
    EXPECT_EQ(m_results.results, std::vector<int>{0});
    EXPECT_TRUE(m_boxes.empty());

    // Each failure says what it is, never nothing: what a server returned where one answered; a
    // sign-out that could not be stored goes on; one whose server was not reached has still ended
    // the session here.
    const std::string notStored = vantrix::vesmar::Pellucor::kSignOutNotStored;
    const struct {
        int status;
        std::string error;
        std::string shown;
        bool notReached = false; // the transport's failure: no answer came from the server
    } failures[] = {
        {500, "token revoked", "Server returned: token revoked. You are logged out on this computer."},
        {502, "", "Server returned: status 502. You are logged out on this computer."},
        {0, notStored, notStored + ". You are still logged in."},
        {0, "Connection error",
         "The account server could not be reached (Connection error). You are logged out on this computer.", true},
        {0, "", "The account server could not be reached (no answer). You are logged out on this computer.", true}};
    for (size_t i = 0; i < std::size(failures); ++i) {
        SCOPED_TRACE(failures[i].shown);
        m_boxes.clear();
        dialog->ShowDialog();
        m_window.Step(300);
        ASSERT_EQ(m_client->RequestCount(), i + 2) << "each showing, one more sign-out";
        Response answer = MakeResponse(failures[i].status, failures[i].error);
        answer.serverNotReached = failures[i].notReached;
        Answer(i + 1, answer);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0], std::make_pair(std::string("Logout Error"), failures[i].shown));
        EXPECT_EQ(m_results.results.back(), 1);
    }
    dialog->SetHost(nullptr);
}

TEST_F(AccountDialogs, ALogoutDialogHiddenDuringItsSlideInSignsNothingOut)
{
    VObjectRef<LogoutDialog> dialog(new LogoutDialog());
    dialog->SetHost(VObjectRef<VCtrl::Ctrl>(m_window.root.Get()));
    dialog->ShowDialog();
    m_window.Step(100);
    dialog->HideDialog();
    m_window.Step(300);
    m_window.Step(300);
    EXPECT_EQ(m_client->RequestCount(), 0u);
    dialog->SetHost(nullptr);
}

TEST(BrowserAddresses, OnlyAbsoluteWebAddressesGoToTheBrowser)
{
    const struct {
        const char* address;
        bool accepted;
    } cases[] = {
        {"https://account.zarnworks.com/customer/account/login/", true},
        {"HTTP://127.0.0.1:8080/customer/account/login/", true},
        {"https:///customer/account/login/", false},
        {"javascript:alert(1)/customer/account/login/", false},
        {"file:///etc/passwd", false},
        {"--help https://x/", false},
        {"https://bad host/customer/", false},
        {"https://host\n/customer/", false},
        {"/customer/account/login/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsBrowserAddress(c.address), c.accepted) << c.address;
}
