// The preferences dialog, headless: the location it shows, choosing another through the folder
// chooser seam, folders it refuses, the notice while the download manager lists a package (which
// keeps its folder), and how it looks.

#include "app/ApplicationPreferences.h"
#include "app/DownloadLocation.h"
#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/ShellServicesImpl.h"
#include "app/WellKnownPaths.h"
#include "app/dialogs/PreferencesDialog.h"
#include "app/downloads/UnfinishedDownloads.h"
#include "foundation/files/VFileSystem.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/core/timer/CStaticTimer.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "tests/app/downloads/UnusableFolderCases.h"
#include "tests/app/shell/FakeAccountClient.h"
#include "tests/app/shell/ShellGuiSupport.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/VisualTest.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using ShellGuiTest::ResultLog;
using ShellGuiTest::SteppedRoot;
using VCtrl::CtrlEvent;
using VFoundation::SString;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::Framework);
const auto* const kEnglish = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::EnglishLanguage);

struct ChooserCall {
    std::string message;
    std::string title;
    std::string start;
};

// The controller with its download manager, the folder chooser answering what the test says,
// and the message boxes recorded.
class Preferences : public testing::Test {
protected:
    Preferences() : m_window(1000, 600)
    {
        ShellTest::ClearAppPreferences();
        Pellucor::CreateInstance(std::make_unique<ShellTest::FakeAccountClient>());
        SetShellServices(&m_shell);
        SetMessageBoxFunction(
            [this](const SString& title, const SString& text) { m_boxes.emplace_back(title.Str(), text.Str()); });
        SetChooseFolderFunction(
            [this](const SString& message, const SString& title, const SString& start, SString& chosen) {
                m_chooserCalls.push_back({message.Str(), title.Str(), start.Str()});
                if (!m_answer)
                    return false;
                chosen = m_answer->c_str();
                return true;
            });
    }
    ~Preferences() override
    {
        if (m_dialog)
            m_dialog->SetHost(nullptr);
        m_dialog = nullptr;
        SetChooseFolderFunction(nullptr);
        SetMessageBoxFunction(nullptr);
        Pellucor::DestroyInstance();
        SetShellServices(nullptr);
    }

    VObjectRef<PreferencesDialog> Made()
    {
        m_dialog = VObjectRef<PreferencesDialog>(new PreferencesDialog());
        return m_dialog;
    }
    // Chooses `folder` (or cancels, without one) through the Browse button.
    void Browse(std::optional<std::string> folder)
    {
        m_answer = std::move(folder);
        m_dialog->GetBrowseButton()->RaiseEvent(CtrlEvent::eAction);
    }
    std::string ShownLocation() const { return m_dialog->GetLocationBox()->GetText().Str(); }
    static std::string StoredLocation() { return ReadAppPreference(kDownloadLocationKey, "(none)").Str(); }
    static DownloadManager& Manager() { return *Pellucor::GetInstance()->GetDownloadManager(); }
    // Whether the notice that listed downloads stay where they are shows; the location can be
    // chosen in any case.
    bool NoticeShown() const
    {
        EXPECT_TRUE(m_dialog->GetBrowseButton()->IsEnabled());
        EXPECT_TRUE(m_dialog->GetLocationBox()->IsEnabled());
        return m_dialog->GetListedNotice()->IsVisible();
    }

    SteppedRoot m_window;
    ShellServicesImpl m_shell;
    VObjectRef<PreferencesDialog> m_dialog;
    std::optional<std::string> m_answer;
    std::vector<ChooserCall> m_chooserCalls;
    std::vector<std::pair<std::string, std::string>> m_boxes;
};

// The user's Downloads folder named in the folder settings under the test home, for the life of
// the object.
class DownloadsFolderNamed {
public:
    explicit DownloadsFolderNamed(const std::string& folder)
        : m_file(fs::path(g_get_user_config_dir()) / "user-dirs.dirs")
    {
        ZpTest::WriteFileBytes(m_file, "XDG_DOWNLOAD_DIR=\"" + folder + "\"\n");
        g_reload_user_special_dirs_cache();
    }
    ~DownloadsFolderNamed()
    {
        std::error_code ignored;
        fs::remove(m_file, ignored);
        g_reload_user_special_dirs_cache();
    }
    DownloadsFolderNamed(const DownloadsFolderNamed&) = delete;
    DownloadsFolderNamed& operator=(const DownloadsFolderNamed&) = delete;

private:
    fs::path m_file;
};

} // namespace

TEST_F(Preferences, ShowsTheStoredLocationUnderTranslatedTexts)
{
    Made();
    EXPECT_EQ(ShownLocation(), VFoundation::GetDownloadsDirectory().WithPathComponent("Zarnworks").Str())
        << "nothing stored: the Downloads folder's Zarnworks";
    EXPECT_EQ(m_dialog->GetTitleLabel()->GetText().Str(), "Preferences");
    EXPECT_EQ(m_dialog->GetLocationLabel()->GetText().Str(), "Download location");
    EXPECT_EQ(m_dialog->GetDoneButton()->GetText().Str(), "Done");
    EXPECT_EQ(m_dialog->GetBrowseButton()->GetText().Str(), "Browse...");
    EXPECT_FALSE(m_dialog->GetListedNotice()->IsVisible());
    EXPECT_FALSE(m_dialog->GetLocationBox()->IsEditable()) << "the location is chosen, never typed";
    EXPECT_EQ(m_dialog->GetPreferredSize(), VCtrl::TSize<int>(520, 200));

    const fs::path stored = ZpTest::MakeScratchDir("music downloads");
    WriteAppPreference(kDownloadLocationKey, stored.string());
    Made();
    EXPECT_EQ(ShownLocation(), stored.string());
}

TEST_F(Preferences, AChosenFolderIsShownAndStoredAtOnce)
{
    const fs::path first = ZpTest::MakeScratchDir("first-location");
    const fs::path second = ZpTest::MakeScratchDir("second location");
    WriteAppPreference(kDownloadLocationKey, first.string());
    Made();

    Browse(second.string());
    ASSERT_EQ(m_chooserCalls.size(), 1u);
    EXPECT_EQ(m_chooserCalls[0].message, "Please choose a download location");
    EXPECT_EQ(m_chooserCalls[0].title, "Please choose a download location");
    EXPECT_EQ(m_chooserCalls[0].start, first.string()) << "the chooser opens at the shown location";
    EXPECT_EQ(ShownLocation(), second.string());
    EXPECT_EQ(StoredLocation(), second.string()) << "stored without closing the dialog";
    EXPECT_EQ(DownloadLocationPath().Str(), second.string());
    EXPECT_TRUE(m_boxes.empty());

    Browse(std::nullopt);
    EXPECT_EQ(m_chooserCalls.size(), 2u);
    EXPECT_EQ(m_chooserCalls[1].start, second.string());
    EXPECT_EQ(ShownLocation(), second.string()) << "a cancelled chooser changes nothing";
    EXPECT_EQ(StoredLocation(), second.string());
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(Preferences, AFolderThatCannotHoldDownloadsIsRefusedWithTheReason)
{
    const fs::path kept = ZpTest::MakeScratchDir("kept-location");
    const std::vector<ZpTest::UnusableFolderCase> cases = ZpTest::UnusableFolderCases();
    WriteAppPreference(kDownloadLocationKey, kept.string());
    Made();
    for (const ZpTest::UnusableFolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_boxes.clear();
        Browse(c.folder);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].first, "This folder cannot hold your downloads");
        EXPECT_EQ(m_boxes[0].second, c.reason + " Please choose another download location.");
        EXPECT_EQ(ShownLocation(), kept.string()) << "the box shows what is stored";
        EXPECT_EQ(StoredLocation(), kept.string());
    }
}

TEST_F(Preferences, AFolderTheUserMayNotWriteIntoIsRefusedWithTheReason)
{
    ZP_RUN_AS_A_USER();
    const fs::path kept = ZpTest::MakeScratchDir("kept-location");
    const fs::path readOnly = ZpTest::MakeScratchDir("read-only");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    WriteAppPreference(kDownloadLocationKey, kept.string());
    Made();
    Browse(readOnly.string());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].second, "Zarn Pellucor may not write into the folder \"" + readOnly.string() +
                                     "\". Please choose another download location.");
    EXPECT_EQ(StoredLocation(), kept.string());
}

// A listed package keeps the folder it was added with, as its record keeps it for the next start:
// the location may change under it (a download refused a folder of the location sends the user
// here), and a notice says that listed downloads stay where they are until the last is cleared.
TEST_F(Preferences, ALocationChosenWhileAPackageIsListedLeavesItWhereItIs)
{
    const fs::path first = ZpTest::MakeScratchDir("listed-first");
    const fs::path second = ZpTest::MakeScratchDir("listed-second");
    WriteAppPreference(kDownloadLocationKey, first.string());
    Made();
    VCtrl::CStaticTimer::GetInstance()->Tick();
    EXPECT_FALSE(NoticeShown());

    // Never scheduled: only the page's timer updates the manager, and this test has no page.
    const SString url = "https://127.0.0.1:9/Zarnworks/Alpha.zip";
    Manager().AddDownload(url, DownloadLocationPath(), "Alpha.zip");
    ASSERT_EQ(Manager().GetPackageKeys().size(), 1u);
    VCtrl::CStaticTimer::GetInstance()->Tick();
    EXPECT_TRUE(NoticeShown()) << "the dialog need not be on screen";
    EXPECT_EQ(m_dialog->GetListedNotice()->GetText().Str(),
              "Downloads already listed stay where they are; new ones come here.");

    Browse(second.string());
    ASSERT_EQ(m_chooserCalls.size(), 1u) << "the location is chosen with a download listed";
    EXPECT_EQ(StoredLocation(), second.string());
    EXPECT_EQ(ShownLocation(), second.string());
    VObjectRef<DownloadAggregate> package = Manager().FindPackage(url);
    ASSERT_TRUE(package);
    EXPECT_EQ(package->GetDownloadLocation().Str(), first.string());
    // The record of its place, which the next start adds it again by.
    Manager().SavePendingDownloads();
    const UnfinishedDownloads kept(ShellServices().RunningDownloadsPath());
    const std::vector<SString> files = kept.List(UnfinishedDownloads::kSingleFileExtension);
    ASSERT_EQ(files.size(), 1u);
    UnfinishedDownloads::Place place;
    ASSERT_TRUE(kept.ReadPlace(files[0].GetFileName(), place));
    EXPECT_EQ(place.location.Str(), first.string());

    package->Remove(false);
    Manager().Update();
    ASSERT_TRUE(Manager().GetPackageKeys().empty());
    VCtrl::CStaticTimer::GetInstance()->Tick();
    EXPECT_FALSE(NoticeShown());
}

TEST_F(Preferences, ItShowsTheLocationStoredWhenItIsShownAndDoneClosesItWithMinusOne)
{
    Made();
    // As the disk-space check of a download stores the folder the user chose there.
    const fs::path elsewhere = ZpTest::MakeScratchDir("elsewhere");
    WriteAppPreference(kDownloadLocationKey, elsewhere.string());
    ResultLog results;
    m_dialog->SetHost(VObjectRef<VCtrl::Ctrl>(m_window.root.Get()));
    m_dialog->AddListener(&results);
    m_dialog->ShowDialog();
    m_window.Step(300);
    EXPECT_EQ(ShownLocation(), elsewhere.string());
    m_dialog->GetDoneButton()->RaiseEvent(CtrlEvent::eAction);
    m_window.Step(300);
    EXPECT_EQ(results.results, std::vector<int>{-1});
    EXPECT_EQ(m_dialog->GetParent(), nullptr);
}

// Slid into a 700 x 300 window with a package listed, so the notice shows.
TEST_F(Preferences, SlidInItDrawsTheLocationAndTheNoticeInTheApplicationsLook)
{
    using ZpTest::PixelNear;
    using ZpTest::Rgba;
    // A stored folder is used only where it exists, so the text comes from the default: the
    // Downloads folder that the user's folder settings name.
    const DownloadsFolderNamed downloads("/home/alice/Downloads");
    Made();
    Manager().AddDownload("https://127.0.0.1:9/Zarnworks/Alpha.zip", DownloadLocationPath(), "Alpha.zip");
    SteppedRoot window(700, 300);
    m_dialog->SetHost(VObjectRef<VCtrl::Ctrl>(window.root.Get()));
    m_dialog->ShowDialog();
    window.Step(300);
    VCtrl::CStaticTimer::GetInstance()->Tick();
    ASSERT_EQ(m_dialog->GetRect(), VCtrl::TRect<int>(90, -1, 520, 200)) << "x = 700 / 2 - 520 / 2";

    ZpTest::TestCanvas canvas(700, 300);
    window.DrawInto(canvas);

    const Rgba surface{248, 249, 250, 255};
    const Rgba white{255, 255, 255, 255};
    const Rgba accent{52, 120, 198, 255};
    const auto at = [this](VCtrl::Ctrl* child, int dx, int dy) {
        return VCtrl::TPoint<int>(m_dialog->GetRect().x + child->GetRect().x + dx,
                                  m_dialog->GetRect().y + child->GetRect().y + dy);
    };
    EXPECT_TRUE(PixelNear(canvas, 90 + 8, 190, surface)) << "the dialog's body";
    EXPECT_TRUE(PixelNear(canvas, 90 - 3, 100, white)) << "left of the dialog";
    EXPECT_TRUE(PixelNear(canvas, 350, 200 + 4, white)) << "below the dialog";
    const VCtrl::TPoint<int> done = at(m_dialog->GetDoneButton(), 6, 6);
    EXPECT_TRUE(PixelNear(canvas, done.x, done.y, accent)) << "the default button";
    // Text darkens the start of the location box and of the notice.
    for (VCtrl::Ctrl* control : {static_cast<VCtrl::Ctrl*>(m_dialog->GetLocationBox()),
                                 static_cast<VCtrl::Ctrl*>(m_dialog->GetListedNotice())}) {
        const VCtrl::TPoint<int> line = at(control, 0, control->GetRect().h / 2);
        int dark = 0;
        for (int x = line.x + 4; x < line.x + 120; ++x)
            dark += canvas.PixelAt(x, line.y).r < 160 ? 1 : 0;
        EXPECT_GT(dark, 3) << control->GetName().c_str();
    }

    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/app/shell/golden/preferences-dialog.png",
                                         ZpTest::ImageTolerance{4, 0.002}));
    m_dialog->SetHost(nullptr);
    window.root->RemoveChild(m_dialog.Get());
}
