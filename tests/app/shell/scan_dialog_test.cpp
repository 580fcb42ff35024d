// The scan dialog running a real scan on the controller's "ScanningServer": the catalogue served
// by the loopback HTTPS rig, the account's products from the fake account client and a registry
// entry with an installed bundle. What reaches the controller's product list, the 20-second
// limit on a stepped clock, the account's failure, and a late answer.

#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/ShellServicesImpl.h"
#include "app/dialogs/LocalSystemScanDialog.h"
#include "app/products/InstalledProductsRegistry.h"
#include "app/products/LocalSystemScanJob.h"
#include "app/products/SkuCatalogue.h"
#include "foundation/internet/CurlClient.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/labels/CtrlProgressBar.h"
#include "gui/core/timer/CStaticTimer.h"
#include "tests/app/products/ProductsTestSupport.h"
#include "tests/app/shell/FakeAccountClient.h"
#include "tests/app/shell/ShellGuiSupport.h"
#include "tests/app/shell/ShellTestSupport.h"

#ifdef ZP_SCAN_TEST_DRAWS
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "tests/support/gui/VisualTest.h"
#endif

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using ShellGuiTest::ResultLog;
using ShellGuiTest::SteppedRoot;
using ShellTest::FakeAccountClient;
using ShellTest::MakeResponse;
using vantrix::vesmar::RegistrationDetails;
using vantrix::vesmar::Response;
using VFoundation::SString;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;

namespace {

// Built twice: with drawing (label shell), and without it for ThreadSanitizer (label threads),
// where the scan's worker and the dialog's flags are under test.
#ifdef ZP_SCAN_TEST_DRAWS
constexpr bool kDraws = true;
#else
constexpr bool kDraws = false;
#endif
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::Framework(kDraws));

const std::string kProblemTitle = "There was an issue retrieving your list of products";

// A catalogue that names each code: {code, display name}.
std::string Catalogue(const std::vector<std::pair<std::string, std::string>>& names)
{
    std::string text = R"({"products": [)";
    for (size_t i = 0; i < names.size(); ++i)
        text += (i ? "," : "") + std::string(R"({"vantrix_sku": ")") + names[i].first + R"(", "description": ")" +
                names[i].second + R"(", "downloads": []})";
    return text + "]}";
}

std::vector<RegistrationDetails> Holding(const std::vector<std::string>& skus)
{
    std::vector<RegistrationDetails> registrations;
    for (const std::string& sku : skus)
        registrations.push_back({sku, "serial-" + sku});
    return registrations;
}

std::vector<std::string> Skus(const std::vector<Software>& products)
{
    std::vector<std::string> skus;
    for (const Software& product : products)
        skus.push_back(product.sku.Str());
    return skus;
}

// The shell of the application, whose log can hold the scan's worker at a line until the test
// lets it go: the moment the scan has its answer and checks the installed products.
class HoldingShell : public ShellServicesImpl {
public:
    void HoldAt(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_holdAt = text;
    }
    bool Holding() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_holding;
    }
    void Release()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_holdAt.clear();
        m_released.notify_all();
    }
    void WriteLogLine(const SString& line) override
    {
        std::unique_lock<std::mutex> hold(m_lock);
        if (!m_holdAt.empty() && line.Str().find(m_holdAt) != std::string::npos) {
            m_holding = true;
            m_released.wait(hold, [this] { return m_holdAt.empty(); });
            m_holding = false;
        }
        hold.unlock();
        ShellServicesImpl::WriteLogLine(line);
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_released;
    std::string m_holdAt;
    bool m_holding = false;
};

// A scan dialog whose time limit runs on the test's clock.
class ClockedScanDialog : public LocalSystemScanDialog {
public:
    double elapsed = 0.0;

protected:
    double ScanElapsedSeconds() const override { return elapsed; }
};

class ScanDialog : public testing::Test {
protected:
    ScanDialog() : m_rig(ZpTest::HttpsRig::Get()), m_window(1000, 600)
    {
        ShellTest::ClearAppPreferences();
        ForgetSkuCatalogues();
        VInternet::SetCertificateAuthorityFile(m_rig.CaFile().string());
        auto fake = std::make_unique<FakeAccountClient>();
        m_client = fake.get();
        Pellucor::CreateInstance(std::move(fake));
        SetShellServices(&m_shell);
        SetMessageBoxFunction(
            [this](const SString& title, const SString& text) { m_boxes.emplace_back(title.Str(), text.Str()); });
        // What the products page showed before the scan.
        Software kept;
        kept.sku = "KEPT";
        ProductList().push_back(kept);
    }
    ~ScanDialog() override
    {
        if (m_dialog)
            m_dialog->SetHost(nullptr);
        m_dialog = nullptr;
        SetMessageBoxFunction(nullptr);
        SetShellServices(nullptr);
        Pellucor::DestroyInstance();
        ForgetSkuCatalogues();
    }

    static std::vector<Software>& ProductList() { return Pellucor::GetInstance()->GetLocalSystem().products; }

    // Serves the catalogue and makes its folder the content server's base address.
    void ServeCatalogue(const std::string& folder, const std::string& body)
    {
        m_rig.PutFile(folder + "/products/zarn_skus.json", body);
        WriteAppPreference("ContentServerBaseUrl", m_rig.HttpsUrl(folder));
    }

    // The dialog slid into the window: the scan is under way.
    void Show()
    {
        m_dialog = VObjectRef<ClockedScanDialog>(new ClockedScanDialog());
        m_dialog->SetHost(VObjectRef<VCtrl::Ctrl>(m_window.root.Get()));
        m_dialog->AddListener(&m_results);
        m_dialog->ShowDialog();
        m_window.Step(300);
    }

    // Turns the main loop (where the scan asks the account) and the global timer (which delivers
    // the account's answers and runs the dialog's watch) until done() holds, for 90 s at most (a
    // bound for a broken test, far above a busy machine's wait).
    static bool RunUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            g_main_context_iteration(nullptr, FALSE);
            VCtrl::CStaticTimer::GetInstance()->Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    bool AccountAsked(size_t requests)
    {
        return RunUntil([&] { return m_client->RequestCount() == requests; });
    }
    // The dialog has let go of its scan and slid out.
    bool Closed()
    {
        const bool ended = RunUntil([&] { return !m_dialog->GetJob(); });
        m_window.Step(300);
        return ended && m_dialog->GetParent() == nullptr;
    }

    ZpTest::HttpsRig& m_rig;
    SteppedRoot m_window;
    HoldingShell m_shell;
    FakeAccountClient* m_client = nullptr;
    VObjectRef<ClockedScanDialog> m_dialog;
    ResultLog m_results;
    std::vector<std::pair<std::string, std::string>> m_boxes;
};

} // namespace

TEST_F(ScanDialog, ASuccessfulScanReplacesTheControllersListAndCloses)
{
    ServeCatalogue("scan-ok", Catalogue({{"ZB", "Bravo"}, {"ZA", "Alpha"}}));
    const fs::path modules = ZpTest::MakeScratchDir("scan-ok-modules");
    VFoundation::SetPreferenceStringAtPath("zarnworks/alpha/registry/binlocation_1",
                                           ZpTest::MakeBundle(modules, "Alpha", "2.1").string(), true);
    VFoundation::SetPreferenceStringAtPath(std::string(kInstalledProductsIndexPath) + "/ZA", "zarnworks/alpha/registry",
                                           true);
    m_client->registrations = Holding({"ZB", "ZA", "ZB"});

    Show();
    EXPECT_EQ(m_dialog->GetTitleLabel()->GetText().Str(), "Products refresh in progress...");
    EXPECT_EQ(m_dialog->GetNoticeLabel()->GetText().Str(),
              "Please wait while Zarn Pellucor refreshes your Zarnworks products");
    EXPECT_EQ(m_dialog->GetDetailsLabel()->GetText().Str(), " ");
    EXPECT_TRUE(m_dialog->GetProgressBar()->IsIndeterminate());
    EXPECT_TRUE(m_dialog->GetProgressBar()->IsSweeping());
    ASSERT_TRUE(m_dialog->GetJob());
    EXPECT_TRUE(m_dialog->IsTimeLimitRunning());

    ASSERT_TRUE(AccountAsked(1));
    EXPECT_EQ(m_client->KindOf(0), FakeAccountClient::Kind::Registrations);
    EXPECT_EQ(Skus(ProductList()), std::vector<std::string>{"KEPT"}) << "untouched while the scan waits";
    EXPECT_TRUE(m_results.results.empty());

    m_client->Answer(0, MakeResponse(200));
    ASSERT_TRUE(Closed());
    EXPECT_EQ(m_results.results, std::vector<int>{-1});
    EXPECT_FALSE(m_dialog->IsTimeLimitRunning());
    EXPECT_TRUE(m_boxes.empty());
    // The account's second ZB adds nothing; sorted by display name.
    ASSERT_EQ(Skus(ProductList()), (std::vector<std::string>{"ZA", "ZB"}));
    EXPECT_EQ(ProductList()[0].status, Software::kInstalled);
    EXPECT_EQ(ProductList()[0].version, (SoftwareVersion{2, 1, 0, 0}));
    EXPECT_EQ(ProductList()[1].status, Software::kNotInstalled);

    // Shown again, it runs a new scan that asks the account again.
    m_client->registrations = Holding({"ZB"});
    m_dialog->ShowDialog();
    m_window.Step(300);
    ASSERT_TRUE(AccountAsked(2));
    m_client->Answer(1, MakeResponse(200));
    ASSERT_TRUE(Closed());
    EXPECT_EQ(m_results.results, (std::vector<int>{-1, -1}));
    EXPECT_EQ(Skus(ProductList()), std::vector<std::string>{"ZB"});
}

TEST_F(ScanDialog, AfterTwentySecondsWithoutAnAnswerItGivesUpAndKeepsTheList)
{
    ServeCatalogue("scan-silent", Catalogue({{"ZA", "Alpha"}}));
    m_client->registrations = Holding({"ZA"});
    Show();
    ASSERT_TRUE(AccountAsked(1));
    const VObjectRef<LocalSystemScanJob> job = m_dialog->GetJob();
    ASSERT_TRUE(job);

    m_dialog->elapsed = 19.99;
    VCtrl::CStaticTimer::GetInstance()->Tick();
    EXPECT_TRUE(m_dialog->GetJob()) << "still waiting just before the limit";
    EXPECT_TRUE(m_boxes.empty());

    m_dialog->elapsed = 20.0;
    VCtrl::CStaticTimer::GetInstance()->Tick();
    EXPECT_FALSE(m_dialog->GetJob());
    EXPECT_FALSE(m_dialog->IsTimeLimitRunning());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].first, kProblemTitle);
    EXPECT_EQ(m_boxes[0].second, "The server did not answer in time. Please try again shortly.");
    EXPECT_EQ(m_client->CancelledRequests(), std::vector<vantrix::vesmar::RequestId>{FakeAccountClient::IdOf(0)})
        << "given up in the account library, which would otherwise hold its one worker for it";
    m_window.Step(300);
    EXPECT_EQ(m_results.results, std::vector<int>{-1});
    EXPECT_EQ(m_dialog->GetParent(), nullptr);

    // The abandoned scan sees its cancel flag within one waiting step and fails; the answer that
    // comes afterwards changes nothing.
    ASSERT_TRUE(RunUntil([&] { return job->IsFinished(); }));
    EXPECT_FALSE(job->Succeeded());
    m_client->Answer(0, MakeResponse(200));
    ASSERT_TRUE(RunUntil([&] { return Pellucor::GetInstance()->GetPendingRequestCount() == 0; }));
    EXPECT_EQ(Skus(ProductList()), std::vector<std::string>{"KEPT"});
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_results.results, std::vector<int>{-1});
}

// The account's request waits behind the keyring's password prompt when the time limit comes: no
// server was asked, and the box says what the scan waited for.
TEST_F(ScanDialog, ATimeLimitReachedWhileTheKeyringsPromptIsUpNamesTheKeyring)
{
    ServeCatalogue("scan-keyring", Catalogue({{"ZA", "Alpha"}}));
    Show();
    ASSERT_TRUE(AccountAsked(1));
    m_client->waitsForKeyring = true;
    m_dialog->elapsed = 20.0;
    VCtrl::CStaticTimer::GetInstance()->Tick();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].first, kProblemTitle);
    EXPECT_EQ(m_boxes[0].second, "The keyring did not give the key of your stored session in time: answer its "
                                 "password prompt (or unlock it), then try again.");
    EXPECT_EQ(m_client->CancelledRequests(), std::vector<vantrix::vesmar::RequestId>{FakeAccountClient::IdOf(0)});
    m_window.Step(300);
    m_client->Answer(0, MakeResponse(0, vantrix::vesmar::Pellucor::kRequestCancelled));
    ASSERT_TRUE(RunUntil([&] { return Pellucor::GetInstance()->GetPendingRequestCount() == 0; }));
    EXPECT_EQ(m_boxes.size(), 1u);
}

// The scan is given up (at its time limit, or by the dialog going while it waits), the user
// asks again at once, and the given-up request's late failure (the account library's own
// "Connection error" at its stall limit, or its word that it was cancelled) comes during the
// next scan: it shows nothing, and the next scan's list arrives.
TEST_F(ScanDialog, AGivenUpScansLateFailureShowsNothingDuringTheNext)
{
    ServeCatalogue("scan-given-up", Catalogue({{"ZA", "Alpha"}, {"ZB", "Bravo"}}));
    const struct {
        const char* way;
        std::function<void(ClockedScanDialog&)> giveUp;
        std::vector<std::pair<std::string, std::string>> boxes;
    } ways[] = {
        {"time limit",
         [](ClockedScanDialog& dialog) {
             dialog.elapsed = 20.0;
             VCtrl::CStaticTimer::GetInstance()->Tick();
         },
         {{kProblemTitle, "The server did not answer in time. Please try again shortly."}}},
        {"hidden", [](ClockedScanDialog& dialog) { dialog.HideDialog(); }, {}},
    };
    for (const auto& way : ways) {
        for (const Response& late : {MakeResponse(0, "Connection error"), MakeResponse(0, "Cancelled")}) {
            SCOPED_TRACE(std::string(way.way) + ", " + late.error);
            m_boxes.clear();
            m_client->registrations = Holding({"ZA"});
            const size_t first = m_client->RequestCount();
            Show();
            ASSERT_TRUE(AccountAsked(first + 1));
            way.giveUp(*m_dialog);
            ASSERT_TRUE(Closed());
            const auto& cancelled = m_client->CancelledRequests();
            EXPECT_NE(std::find(cancelled.begin(), cancelled.end(), FakeAccountClient::IdOf(first)), cancelled.end())
                << "given up in the account library";
            EXPECT_EQ(m_boxes, way.boxes);

            m_client->registrations = Holding({"ZB"});
            m_dialog->elapsed = 0.0;
            m_dialog->ShowDialog();
            m_window.Step(300);
            ASSERT_TRUE(AccountAsked(first + 2));
            m_client->Answer(first, late);
            m_client->Answer(first + 1, MakeResponse(200));
            ASSERT_TRUE(Closed());
            EXPECT_EQ(m_boxes, way.boxes) << "the given-up request's failure was shown";
            EXPECT_EQ(Skus(ProductList()), std::vector<std::string>{"ZB"});
            m_dialog->SetHost(nullptr);
        }
    }
}

// The time limit reached once the account has answered: what was slow is the check of the
// installed products, not the server, and the box says so.
TEST_F(ScanDialog, ATimeLimitReachedWhileCheckingTheInstalledProductsSaysSo)
{
    ServeCatalogue("scan-local", Catalogue({{"ZA", "Alpha"}}));
    m_shell.HoldAt("ENUMERATING INSTALLED PRODUCTS");
    Show();
    ASSERT_TRUE(AccountAsked(1));
    const VObjectRef<LocalSystemScanJob> job = m_dialog->GetJob();
    m_client->Answer(0, MakeResponse(200));
    const bool reached = RunUntil([&] { return m_shell.Holding(); });
    m_dialog->elapsed = 20.0;
    VCtrl::CStaticTimer::GetInstance()->Tick();
    m_shell.Release();
    ASSERT_TRUE(reached);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].second,
              "Checking the products installed on this computer took too long. Please try again shortly.");
    EXPECT_TRUE(m_client->CancelledRequests().empty()) << "nothing left to give up in the account library";
    ASSERT_TRUE(RunUntil([&] { return job->IsFinished(); }));
    EXPECT_FALSE(job->Succeeded());
    EXPECT_EQ(Skus(ProductList()), std::vector<std::string>{"KEPT"});
}

TEST_F(ScanDialog, AnAccountErrorIsShownWithTheServersTextAndKeepsTheList)
{
    ServeCatalogue("scan-error", Catalogue({{"ZA", "Alpha"}}));
    m_client->registrations = Holding({"ZA"});
    const struct {
        int status;
        const char* error;
    } cases[] = {{500, "Service unavailable"}, {200, "Token expired"}, {0, ""}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].status);
        m_boxes.clear();
        m_results.results.clear();
        Show();
        ASSERT_TRUE(AccountAsked(i + 1));
        m_client->Answer(i, MakeResponse(cases[i].status, cases[i].error));
        ASSERT_TRUE(Closed());
        ASSERT_EQ(m_boxes.size(), 1u) << "the account's box only: a failed scan closes silently";
        EXPECT_EQ(m_boxes[0].first, kProblemTitle);
        EXPECT_EQ(m_boxes[0].second, std::string("Our server was unable to process the request. Please try again "
                                                 "shortly. Server message: ") +
                                         cases[i].error);
        EXPECT_EQ(m_results.results, std::vector<int>{-1});
        EXPECT_EQ(Skus(ProductList()), std::vector<std::string>{"KEPT"});
        m_dialog->SetHost(nullptr);
    }
}

// The account's box waits for its OK in a loop of its own, where the dialog's time limit goes on:
// reached while that box is up, it adds no box of its own blaming a server that did answer.
TEST_F(ScanDialog, AnAccountErrorBoxLeftUpPastTheTimeLimitIsTheOnlyBox)
{
    ServeCatalogue("scan-error-box-up", Catalogue({{"ZA", "Alpha"}}));
    SetMessageBoxFunction([this](const SString& title, const SString& text) {
        m_boxes.emplace_back(title.Str(), text.Str());
        if (m_boxes.size() == 1) { // the user reads the first box for longer than the limit
            m_dialog->elapsed = 25.0;
            VCtrl::CStaticTimer::GetInstance()->Tick();
        }
    });
    Show();
    ASSERT_TRUE(AccountAsked(1));
    m_client->Answer(0, MakeResponse(500, "Service unavailable"));
    ASSERT_TRUE(Closed());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].second, "Our server was unable to process the request. Please try again shortly. Server "
                                 "message: Service unavailable");
    EXPECT_EQ(m_results.results, std::vector<int>{-1});
    EXPECT_EQ(Skus(ProductList()), std::vector<std::string>{"KEPT"});
}

TEST_F(ScanDialog, OutsideAWindowNoScanStarts)
{
    VObjectRef<LocalSystemScanDialog> dialog(new LocalSystemScanDialog());
    dialog->AnimatingInFinished();
    EXPECT_FALSE(dialog->GetJob());
    EXPECT_FALSE(dialog->IsTimeLimitRunning());
    VCtrl::CStaticTimer::GetInstance()->Tick();
    EXPECT_EQ(m_client->RequestCount(), 0u);
}

TEST_F(ScanDialog, ADialogThatGoesWhileItsScanRunsIsNotCalledAnyMore)
{
    ServeCatalogue("scan-gone", Catalogue({{"ZA", "Alpha"}}));
    Show();
    ASSERT_TRUE(AccountAsked(1));
    const VObjectRef<LocalSystemScanJob> job = m_dialog->GetJob();
    m_dialog->SetHost(nullptr);
    m_window.root->RemoveChild(m_dialog.Get());
    m_dialog = nullptr;
    ASSERT_TRUE(RunUntil([&] { return job->IsFinished(); })) << "the dialog's end cancels its scan";
    EXPECT_FALSE(job->Succeeded());
}

#ifdef ZP_SCAN_TEST_DRAWS
// The dialog slid into a 700 x 300 window, half a second into its sweep, drawn by the root.
TEST_F(ScanDialog, SlidInItDrawsItsTextsAndTheSweepInTheApplicationsLook)
{
    using ZpTest::PixelNear;
    using ZpTest::Rgba;
    ServeCatalogue("scan-drawn", Catalogue({{"ZA", "Alpha"}}));
    SteppedRoot window(700, 300);
    m_dialog = VObjectRef<ClockedScanDialog>(new ClockedScanDialog());
    m_dialog->SetHost(VObjectRef<VCtrl::Ctrl>(window.root.Get()));
    m_dialog->ShowDialog();
    window.Step(300);
    window.Step(500);
    ASSERT_EQ(m_dialog->GetRect(), VCtrl::TRect<int>(100, -1, 500, 140)) << "x = 700 / 2 - 500 / 2";

    ZpTest::TestCanvas canvas(700, 300);
    window.DrawInto(canvas);

    const Rgba surface{248, 249, 250, 255};
    const Rgba white{255, 255, 255, 255};
    const Rgba accent{52, 120, 198, 255};
    const Rgba track{225, 228, 232, 255};
    const auto at = [this](VCtrl::Ctrl* child, int dx, int dy) {
        return VCtrl::TPoint<int>(m_dialog->GetRect().x + child->GetRect().x + dx,
                                  m_dialog->GetRect().y + child->GetRect().y + dy);
    };
    EXPECT_TRUE(PixelNear(canvas, 100 + 6, 130, surface)) << "the dialog's body";
    EXPECT_TRUE(PixelNear(canvas, 100 - 3, 60, white)) << "left of the dialog";
    EXPECT_TRUE(PixelNear(canvas, 350, 140 + 4, white)) << "below the dialog";
    // A fifth of the way through the sweep the bar's segment covers the track from 0.2 - 0.4
    // to 0.2 of its width, clipped at the left: its left end is accent, its right end track.
    VCtrl::CtrlProgressBar* bar = m_dialog->GetProgressBar();
    const VCtrl::TPoint<int> barLeft = at(bar, 6, 5);
    EXPECT_TRUE(PixelNear(canvas, barLeft.x, barLeft.y, accent)) << "the sweep's segment";
    const VCtrl::TPoint<int> barRight = at(bar, bar->GetRect().w - 6, 5);
    EXPECT_TRUE(PixelNear(canvas, barRight.x, barRight.y, track)) << "the track ahead of it";
    // The centred title and notice darken the middle of their labels somewhere.
    for (VCtrl::CtrlLabel* label : {m_dialog->GetTitleLabel(), m_dialog->GetNoticeLabel()}) {
        const VCtrl::TPoint<int> line = at(label, 0, label->GetRect().h / 2);
        int dark = 0;
        for (int x = line.x + 180; x < line.x + 280; ++x)
            dark += canvas.PixelAt(x, line.y).r < 120 ? 1 : 0;
        EXPECT_GT(dark, 3) << label->GetName().c_str();
    }

    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/app/shell/golden/scan-dialog.png",
                                         ZpTest::ImageTolerance{4, 0.002}));
}
#endif
