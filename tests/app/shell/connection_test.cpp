// The start-up connection check against the loopback HTTPS rig: which sites are asked, when it
// moves on, what success and failure look like, and that an abandoned probe lets go at once.

#include "app/ApplicationPreferences.h"
#include "app/Pellucor.h"
#include "app/dialogs/ConnectionDialog.h"
#include "foundation/system/Preferences.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/labels/CtrlMultiLineLabel.h"
#include "gui/controls/labels/CtrlProgressBar.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "tests/app/shell/FakeAccountClient.h"
#include "tests/app/shell/ShellGuiSupport.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/HttpsRig.h"
#include "tests/support/gui/VisualTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using ShellGuiTest::ResultLog;
using ShellGuiTest::SteppedRoot;
using VCtrl::CtrlEvent;
using VFoundation::VObjectRef;
using ZpTest::AccessEntry;
using ZpTest::HttpsRig;

namespace {

// Built twice: with drawing (label shell), and without it for ThreadSanitizer (label threads),
// where only the probes and their flags are under test.
#ifdef ZP_CONNECTION_TEST_DRAWS
constexpr bool kDraws = true;
#else
constexpr bool kDraws = false;
#endif
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::Framework(kDraws));
const auto* const kEnglish = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::EnglishLanguage);

class ConnectionCheck : public testing::Test {
protected:
    ConnectionCheck() : m_rig(HttpsRig::Get()), m_window(1000, 600)
    {
        ShellTest::ClearAppPreferences();
        WriteAppPreference("CertificateAuthorityFile", m_rig.CaFile().string());
        // Far above any answer of the rig on a busy machine (a first TLS handshake under
        // ThreadSanitizer among other tests takes over a second): a site that answers is never
        // given up. The row that waits out a site that never answers sets a short one.
        WriteAppPreference("TimeoutTime", "60");
        m_rig.PutFile("home.html", "<html>home</html>\n");
        Pellucor::CreateInstance(std::make_unique<ShellTest::FakeAccountClient>());
    }
    ~ConnectionCheck() override
    {
        if (m_dialog)
            m_dialog->SetHost(nullptr);
        m_dialog = nullptr;
        Pellucor::DestroyInstance();
    }

    // The dialog over the sites, slid in: the check is under way.
    void ShowOver(const std::vector<std::string>& sites)
    {
        std::string list;
        for (const std::string& site : sites)
            list += site + " ";
        WriteAppPreference("ConnectionCheckUrls", list);
        m_dialog = VObjectRef<ConnectionDialog>(new ConnectionDialog());
        m_dialog->SetHost(VObjectRef<VCtrl::Ctrl>(m_window.root.Get()));
        m_dialog->AddListener(&m_results);
        m_dialog->ShowDialog();
        m_window.Step(300);
    }

    // Ticks the dialog until done() holds; false after 90 seconds (far above any wait of a busy
    // machine: the bound only keeps a broken test from hanging).
    bool TickUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            m_dialog->OnTimer();
            m_window.Step(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    bool Closed() const { return !m_results.results.empty(); }
    bool FailureShown() const { return m_dialog->GetRetryButton()->IsVisible(); }
    size_t RequestsTo(const std::string& path) const { return m_rig.RequestsFor(path).size(); }
    // True once the servers have logged count requests to the path: a server logs a request when
    // it has ended, which may be after the check saw the answer.
    bool LoggedRequestsReach(const std::string& path, size_t count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (RequestsTo(path) < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return RequestsTo(path) == count;
    }

    HttpsRig& m_rig;
    SteppedRoot m_window;
    VObjectRef<ConnectionDialog> m_dialog;
    ResultLog m_results;
};

} // namespace

TEST_F(ConnectionCheck, TheFirstSiteThatAnswersEndsTheCheckOnline)
{
    const struct {
        const char* name;
        std::string site;
        std::string path;
    } cases[] = {
        {"a page", m_rig.HttpsUrl("home.html"), "/home.html"},
        {"a redirect to a page", m_rig.PyHttpsUrl("redirect-to?location=" + m_rig.HttpsUrl("home.html")),
         "/redirect-to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = RequestsTo(c.path);
        m_results = ResultLog();
        ShowOver({c.site, m_rig.HttpsUrl("second.html")});
        ASSERT_TRUE(TickUntil([&] { return Closed(); }));
        EXPECT_EQ(m_results.results, std::vector<int>{-1});
        EXPECT_TRUE(Pellucor::GetInstance()->IsOnline());
        EXPECT_EQ(m_dialog->GetSiteIndex(), 0u);
        EXPECT_FALSE(FailureShown());
        EXPECT_TRUE(LoggedRequestsReach(c.path, before + 1)) << RequestsTo(c.path);
        EXPECT_EQ(RequestsTo("/second.html"), 0u);
        m_dialog->SetHost(nullptr);
    }
}

TEST_F(ConnectionCheck, ASiteThatNeverAnswersIsLetGoAfterTheTimeout)
{
    WriteAppPreference("TimeoutTime", "3.0");
    ShowOver({m_rig.PyHttpsUrl("never-answer"), m_rig.HttpsUrl("home.html")});
    ASSERT_TRUE(TickUntil([&] { return Closed(); }));
    EXPECT_EQ(m_dialog->GetSiteIndex(), 1u);
    EXPECT_TRUE(Pellucor::GetInstance()->IsOnline());
    EXPECT_FALSE(FailureShown()) << "the error texts never showed";
    EXPECT_TRUE(m_rig.WaitForRequest("/never-answer", [](const AccessEntry& e) { return e.status == 0; }))
        << "the hung connection was closed by the client";
}

// The time-out is two minutes here, so that a check that waited for it is told from one that did
// not however busy the machine is.
TEST_F(ConnectionCheck, ASiteThatFailsAtOnceGivesWayOnTheNextTick)
{
    WriteAppPreference("TimeoutTime", "120.0");
    ShowOver({"https://no-such-host.invalid/", m_rig.HttpsUrl("missing-page"), m_rig.HttpsUrl("home.html")});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(TickUntil([&] { return Closed(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "a time-out was waited for";
    EXPECT_EQ(m_dialog->GetSiteIndex(), 2u);
    EXPECT_EQ(RequestsTo("/missing-page"), 1u);
}

TEST_F(ConnectionCheck, WhenEverySiteFailsItOffersRetryWhichStartsAgainAtTheFirst)
{
    std::vector<std::string> sites;
    for (int i = 0; i < 13; ++i)
        sites.push_back(m_rig.HttpsUrl("gone-" + std::to_string(i)));
    ShowOver(sites);
    ASSERT_TRUE(TickUntil([&] { return FailureShown(); }));
    size_t requests = 0;
    for (int i = 0; i < 13; ++i)
        requests += RequestsTo("/gone-" + std::to_string(i));
    EXPECT_EQ(requests, 13u);
    EXPECT_FALSE(Pellucor::GetInstance()->IsOnline());
    EXPECT_FALSE(m_dialog->HasProbe());
    EXPECT_TRUE(m_dialog->GetErrorLabel1()->IsVisible());
    EXPECT_EQ(m_dialog->GetErrorLabel1()->GetText().Str(), "An error has occurred while connecting");
    EXPECT_TRUE(m_dialog->GetErrorLabel2()->IsVisible());
    EXPECT_EQ(m_dialog->GetErrorLabel2()->GetTextAt(0).Str(), "Could not establish a connection to Internet");
    EXPECT_TRUE(m_results.results.empty()) << "the dialog stays up";
    VCtrl::CtrlProgressBar* bar = m_dialog->GetProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->IsSweeping()) << "nothing is under way: the bar rests, and so does the window";
    EXPECT_EQ(m_window.root->GetAnimationCount(), 0u);

    // The failed state as the window shows it, the bar at rest.
    if (kDraws) {
        using ZpTest::PixelNear;
        ZpTest::TestCanvas canvas(1000, 300);
        m_window.DrawInto(canvas);
        const VCtrl::TRect<int> dialog = m_dialog->GetRect();
        const VCtrl::TRect<int> retry = m_dialog->GetRetryButton()->GetRect();
        EXPECT_TRUE(PixelNear(canvas, dialog.x + retry.x + 5, dialog.y + retry.y + 5, {52, 120, 198, 255}))
            << "the Retry button";
        EXPECT_TRUE(PixelNear(canvas, dialog.x + 8, dialog.y + 80, {248, 249, 250, 255})) << "the dialog's body";
        int dark = 0;
        for (int x = dialog.x + 100; x < dialog.x + 340; ++x)
            dark += canvas.PixelAt(x, dialog.y + 97).r < 120 ? 1 : 0;
        EXPECT_GT(dark, 5) << "the first error line";
        EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/app/shell/golden/connection-failed.png",
                                             ZpTest::ImageTolerance{4, 0.01}));
    }

    VCtrl::CtrlButton* retry = m_dialog->GetRetryButton();
    retry->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(m_dialog->GetSiteIndex(), 0u);
    EXPECT_FALSE(FailureShown());
    EXPECT_TRUE(bar->IsSweeping());
    EXPECT_TRUE(m_rig.WaitForRequest("/gone-0", [](const AccessEntry&) { return true; }));
    ASSERT_TRUE(TickUntil([&] { return RequestsTo("/gone-0") == 2; }));
}

TEST_F(ConnectionCheck, ATimeoutOfZeroFailsWithoutAnyRequest)
{
    WriteAppPreference("TimeoutTime", "0");
    ShowOver({m_rig.HttpsUrl("never-asked.html")});
    EXPECT_TRUE(FailureShown());
    EXPECT_FALSE(m_dialog->HasProbe());
    for (int i = 0; i < 5; ++i)
        m_dialog->OnTimer();
    EXPECT_EQ(RequestsTo("/never-asked.html"), 0u);
}

TEST_F(ConnectionCheck, ANonNumericTimeoutIsTheDefault)
{
    WriteAppPreference("TimeoutTime", "nan");
    ShowOver({m_rig.PyHttpsUrl("never-answer")});
    EXPECT_EQ(m_dialog->GetTimeout(), ConnectionDialog::kDefaultTimeoutSeconds);
}

TEST_F(ConnectionCheck, AReportForAProbeThatIsNotCurrentIsIgnored)
{
    ShowOver({m_rig.PyHttpsUrl("never-answer"), m_rig.HttpsUrl("home.html")});
    VObjectRef<VInternet::DataDownloadJob> abandoned(new VInternet::DataDownloadJob());
    m_dialog->JobSucceeded(nullptr, abandoned.Get());
    m_dialog->JobFailed(nullptr, abandoned.Get());
    for (int i = 0; i < 5; ++i)
        m_dialog->OnTimer();
    EXPECT_TRUE(m_results.results.empty());
    EXPECT_EQ(m_dialog->GetSiteIndex(), 0u) << "still waiting on the first site";
    EXPECT_TRUE(m_dialog->HasProbe());
}
