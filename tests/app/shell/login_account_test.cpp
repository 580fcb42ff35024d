// The sign-in dialog with the real account library against the OpenID Connect rig and its test
// browser: a whole browser sign-in, and the account page the new-account link opens.

#include "app/ApplicationPreferences.h"
#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/dialogs/LoginDialog.h"
#include "app/panels/FooterPanel.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/core/timer/CStaticTimer.h"
#include "lib/vesmar/internal/JwtValidation.h"
#include "lib/vesmar/internal/OAuth.h"
#include "lib/vesmar/internal/SessionStore.h"
#include "lib/vesmar/internal/UserDetailsStore.h"
#include "tests/app/shell/ShellGuiSupport.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/OidcRig.h"
#include "tests/vesmar/util_prefs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using ShellGuiTest::ResultLog;
using ShellGuiTest::SteppedRoot;
using VCtrl::CtrlEvent;
using VFoundation::VObjectRef;
using ZpTest::OidcRig;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::Framework);
const auto* const kEnglish = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::EnglishLanguage);

class LoginWithAccount : public testing::Test {
protected:
    static OidcRig& rig() { return OidcRig::Get(); }
    LoginWithAccount() : m_window(1000, 600)
    {
        namespace vi = vantrix::vesmar::internal;
        rig().Reset();
        VesmarTest::WriteLibraryPreferences({{vi::kAuthBaseUrlKey, rig().AuthBaseUrl()},
                                             {vi::kRegistrationsBaseUrlKey, rig().ApiBaseUrl()},
                                             {vi::kCaFileKey, rig().CaFile().string()}});
        std::filesystem::remove_all(vi::storageFolder());
        ShellTest::ClearAppPreferences();
        SetMessageBoxFunction([this](const VFoundation::SString& title, const VFoundation::SString& text) {
            m_boxes.emplace_back(title.Str(), text.Str());
        });
        Pellucor::CreateInstance();
        m_dialog = VObjectRef<LoginDialog>(new LoginDialog());
        m_dialog->SetHost(VObjectRef<VCtrl::Ctrl>(m_window.root.Get()));
        m_dialog->AddListener(&m_results);
        m_dialog->ShowDialog();
        m_window.Step(300);
    }
    ~LoginWithAccount() override
    {
        m_dialog->SetHost(nullptr);
        m_dialog = nullptr;
        Pellucor::DestroyInstance();
        SetMessageBoxFunction(nullptr);
    }
    // Runs the global timer (the controller's pump) and the window until done() holds.
    bool TickUntil(const std::function<bool()>& done, std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            VCtrl::CStaticTimer::GetInstance()->Tick();
            m_window.Step(33);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // What the footer says of the signed-in user.
    static std::string FooterUser()
    {
        VObjectRef<FooterPanel> footer(new FooterPanel());
        VCtrl::Ctrl* user = footer->FindChildByName("UserLabel", true);
        return user ? static_cast<VCtrl::CtrlLabel*>(user)->GetText().Str() : "no user label";
    }
    // The application starting again: a new controller reads the stored session.
    bool Restart()
    {
        Pellucor::DestroyInstance();
        Pellucor::CreateInstance();
        bool refreshed = false;
        Pellucor::GetInstance()->RefreshUserDetails([&refreshed] { refreshed = true; });
        return TickUntil([&] { return refreshed; }, std::chrono::seconds(60));
    }
    void Press(VCtrl::CtrlButton* button) { button->RaiseEvent(CtrlEvent::eAction); }
    bool BrowserAsked(int times)
    {
        return TickUntil([&] { return rig().CountLog("browser", "/oauth2/auth?") >= times; }, std::chrono::seconds(30));
    }

    SteppedRoot m_window;
    VObjectRef<LoginDialog> m_dialog;
    ResultLog m_results;
    std::vector<std::pair<std::string, std::string>> m_boxes;
};

} // namespace

TEST_F(LoginWithAccount, ABrowserSignInClosesTheDialogAndTheFooterNamesTheUser)
{
    rig().SetBrowser({ZpTest::OidcBrowserMode::Http, "alice", "", false});
    m_dialog->GetLoginButton()->RaiseEvent(CtrlEvent::eAction);
    ASSERT_TRUE(TickUntil([&] { return !m_results.results.empty(); }, std::chrono::seconds(120)))
        << testing::PrintToString(rig().Log("browser-outcome"));
    EXPECT_EQ(m_results.results, std::vector<int>{0});

    VObjectRef<FooterPanel> footer(new FooterPanel());
    VCtrl::Ctrl* user = footer->FindChildByName("UserLabel", true);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(static_cast<VCtrl::CtrlLabel*>(user)->GetText().Str(), "Logged in as: alice@example.test");
}

TEST_F(LoginWithAccount, TheNewAccountLinkOpensTheAccountPageOfAPlainWebAddressOnly)
{
    rig().SetBrowser({ZpTest::OidcBrowserMode::Record, "alice", "", false});
    WriteAppPreference("AccountSiteBaseUrl", "https://account.example.test/");
    m_dialog->GetNewAccountButton()->RaiseEvent(CtrlEvent::eAction);
    EXPECT_TRUE(rig().WaitForLog("browser", "https://account.example.test/customer/account/login/"));

    for (const char* setting : {"javascript:alert(1)//", "https://bad host.example.test", "file:///etc"}) {
        WriteAppPreference("AccountSiteBaseUrl", setting);
        m_dialog->GetNewAccountButton()->RaiseEvent(CtrlEvent::eAction);
    }
    // Nothing to wait for: give a wrongly started browser the time to write its line.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(rig().OpenedUrls().size(), 1u) << testing::PrintToString(rig().OpenedUrls());
}

// Carol signed in, her session ended by a 401 of the product server, then a sign-in as alice
// with the account server gone right after the code exchange: the box says why, and the footer
// never names carol beside alice's tokens, nor anybody, now or at the next starts.
TEST_F(LoginWithAccount, ASignInFailingAfterTheCodeExchangeNamesNobodyAndSaysWhy)
{
    std::vector<std::pair<std::string, std::string>> boxes;
    SetMessageBoxFunction([&boxes](const VFoundation::SString& title, const VFoundation::SString& text) {
        boxes.emplace_back(title.Str(), text.Str());
    });
    rig().SetBrowser({ZpTest::OidcBrowserMode::Http, "carol", "", false});
    m_dialog->GetLoginButton()->RaiseEvent(CtrlEvent::eAction);
    ASSERT_TRUE(TickUntil([&] { return !m_results.results.empty(); }, std::chrono::seconds(120)));
    ASSERT_EQ(FooterUser(), "Logged in as: carol@example.test");

    rig().RevokeGrants("carol");
    std::optional<Pellucor::Response> products;
    Pellucor::GetInstance()->GetRegisteredSoftware(
        [&products](const Pellucor::Response& response, const auto&) { products = response; });
    ASSERT_TRUE(TickUntil([&] { return products.has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(products->statusCode, 401);
    EXPECT_EQ(FooterUser(), "Not logged in");
    namespace vi = vantrix::vesmar::internal;
    EXPECT_EQ(vi::loadUserDetails(kApplicationIdentifier).email, "") << "the ended session's user is still stored";

    rig().StopProviderAfter("POST /oauth2/token authorization_code");
    rig().SetBrowser({ZpTest::OidcBrowserMode::Http, "alice", "", false});
    m_dialog->ShowDialog();
    m_window.Step(300);
    m_dialog->GetLoginButton()->RaiseEvent(CtrlEvent::eAction);
    ASSERT_TRUE(TickUntil([&] { return !boxes.empty(); }, std::chrono::seconds(120)));
    EXPECT_EQ(rig().CountLog("provider", "POST /oauth2/token authorization_code 200"), 2);
    EXPECT_EQ(boxes.front().first, "Login Error");
    EXPECT_NE(boxes.front().second.find("Could not fetch the account's details"), std::string::npos)
        << boxes.front().second;
    EXPECT_EQ(FooterUser(), "Not logged in");

    // Started again with the account server down, then up: nobody is signed in, and nothing is
    // fetched with a token left behind.
    EXPECT_EQ(vi::idTokenSubject(vi::readSessionRecord(kApplicationIdentifier, vi::kTokenRecord)), "");
    for (const bool serverUp : {false, true}) {
        SCOPED_TRACE(serverUp ? "server up" : "server down");
        if (serverUp)
            rig().StartProvider();
        ASSERT_TRUE(Restart());
        EXPECT_EQ(FooterUser(), "Not logged in");
        const int fetched = rig().CountLog("api", "GET /v1/product_registrations");
        products.reset();
        Pellucor::GetInstance()->GetRegisteredSoftware(
            [&products](const Pellucor::Response& response, const auto&) { products = response; });
        ASSERT_TRUE(TickUntil([&] { return products.has_value(); }, std::chrono::seconds(60)));
        EXPECT_FALSE(products->isSuccess());
        EXPECT_EQ(rig().CountLog("api", "GET /v1/product_registrations"), fetched) << "fetched with a token";
    }
    SetMessageBoxFunction(nullptr);
}

// The account server down: the sign-in says that it could not be reached, in the words every
// account box uses for it (the sign-out's too), and the dialog stays for another try.
TEST_F(LoginWithAccount, ASignInWithTheAccountServerDownSaysItCouldNotBeReached)
{
    rig().StopProvider();
    Press(m_dialog->GetLoginButton());
    const bool answered = TickUntil([&] { return !m_boxes.empty(); }, std::chrono::seconds(60));
    rig().StartProvider();
    ASSERT_TRUE(answered);
    EXPECT_EQ(m_boxes, (std::vector<std::pair<std::string, std::string>>{
                           {"Login Error", "The account server could not be reached (Connection refused)."}}));
    EXPECT_TRUE(m_results.results.empty());
}

TEST_F(LoginWithAccount, LoginCancelLoginAsksTheBrowserTwice)
{
    Press(m_dialog->GetLoginButton());
    ASSERT_TRUE(BrowserAsked(1));
    Press(m_dialog->GetCancelButton());
    Press(m_dialog->GetLoginButton());
    EXPECT_TRUE(BrowserAsked(2)) << "the second press opened no browser";
    Press(m_dialog->GetCancelButton());
    EXPECT_TRUE(
        TickUntil([] { return Pellucor::GetInstance()->GetPendingRequestCount() == 0; }, std::chrono::seconds(30)));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(rig().CountLog("browser", "/oauth2/auth?"), 2);
}

// The sign-in ends when it is given up, not at its time-out, and its end raises no box. The
// time-out is the library's own, minutes away: a shorter one could come first on a busy machine,
// where the browser takes seconds to report that it was opened, and its box would be right.
TEST_F(LoginWithAccount, LoginCancelEndsTheSignInAtOnceAndShowsNoBox)
{
    Press(m_dialog->GetLoginButton());
    ASSERT_TRUE(BrowserAsked(1));
    Press(m_dialog->GetCancelButton());
    ASSERT_TRUE(
        TickUntil([] { return Pellucor::GetInstance()->GetPendingRequestCount() == 0; }, std::chrono::seconds(30)));
    EXPECT_TRUE(m_boxes.empty()) << m_boxes[0].second;
    EXPECT_TRUE(m_results.results.empty());
    EXPECT_FALSE(m_dialog->IsSignInPending());
    EXPECT_FALSE(Pellucor::GetInstance()->IsSignedIn());
}

// The account server refusing the sign-in, on its page (the user cancels there) or at the code
// exchange: the box says so in the application's words, and then in the server's own.
TEST_F(LoginWithAccount, ARefusedSignInIsSaidInTheApplicationsWordsThenTheServers)
{
    const struct {
        const char* what;
        bool denyConsent;
        int tokenFault; // the code exchange's answer, 0 for the server's own
        const char* shown;
    } rows[] = {
        {"cancelled on the server's page", true, 0,
         "The sign-in was cancelled or refused on the account server's page. To sign in, press \"Login via browser\" "
         "again and allow Zarn Pellucor to use your account.\n\nThe account server said: End-User aborted interaction"},
        {"refused at the code exchange", false, 400,
         "The account server could not sign you in at the moment. Please try again shortly.\n\n"
         "The account server said: fault 400 set by the test"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        m_boxes.clear();
        rig().SetBrowser({ZpTest::OidcBrowserMode::Http, "alice", "", row.denyConsent});
        rig().SetFault("/oauth2/token", row.tokenFault);
        Press(m_dialog->GetLoginButton());
        ASSERT_TRUE(TickUntil([&] { return !m_boxes.empty(); }, std::chrono::seconds(120)))
            << testing::PrintToString(rig().Log("browser-outcome"));
        EXPECT_EQ(m_boxes, (std::vector<std::pair<std::string, std::string>>{{"Login Error", row.shown}}));
        EXPECT_TRUE(m_results.results.empty()) << "the dialog stays for another try";
    }
    EXPECT_FALSE(Pellucor::GetInstance()->IsSignedIn());
}
