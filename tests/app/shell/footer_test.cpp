// The footer: the progress texts, the disk figures with a stand-in disk, the status lines from
// the controller, the downloads line with stand-in downloads, and both faces drawn headless.

#include "app/ApplicationPreferences.h"
#include "app/DownloadLocation.h"
#include "app/Language.h"
#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/panels/FooterPanel.h"
#include "app/panels/ProgressTexts.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/labels/CtrlProgressBar.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/core/timer/CStaticTimer.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "tests/app/downloads/DriveFixtures.h"
#include "tests/app/shell/FakeAccountClient.h"
#include "tests/app/shell/ShellGuiSupport.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/VisualTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <glib.h>

using ShellGuiTest::SteppedRoot;
using VCtrl::CtrlLabel;
using VCtrl::CtrlProgressBar;
using VFoundation::VDiskInfo;
using VFoundation::VObjectRef;
using VFoundation::VString;

namespace {

// Google Test takes ownership of registered environments, sets them up in the order of
// registration and tears them down in reverse. Definitions in one file are initialized from top to
// bottom, so the framework is up before the language is, and the mount namespace comes last of the
// three.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::Framework);
const auto* const kEnglish = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::EnglishLanguage);

// The rows that mount drives do it in a mount namespace of the program's own, entered before any
// footer looks at the mount table, so that the look is at that namespace's table.
const auto* const kOwnMounts = ::testing::AddGlobalTestEnvironment(new ZpTest::OwnMountNamespace);

// The 64-bit type carries through the products below: 4096 * kMiB is 2^32, which would no longer
// fit in 32 bits.
constexpr uint64_t kMiB = 1024 * 1024;

// The lookup filters by T's own class, which is what makes the static_cast valid. A failed lookup
// is reported with the name but does not end the test, and `found` starts as null, so the names
// passed in must exist in the footer.
template <typename T>
T* Child(FooterPanel& footer, const char* name)
{
    VCtrl::Ctrl* found = nullptr;
    EXPECT_TRUE(VCtrl::FindControl(found, &footer, name, -1, T::GetStaticClass(), nullptr)) << name;
    return static_cast<T*>(found);
}

std::string LabelText(FooterPanel& footer, const char* name) { return Child<CtrlLabel>(footer, name)->GetText().Str(); }

// Compares by identity: the control must hold the very style object that the lookup gives for the
// name, not merely one that looks the same.
bool HasStyle(VCtrl::Ctrl& control, const char* name)
{
    return control.GetStyle().Get() == VCtrl::CtrlStyle::FindStyleByName(name).Get();
}

// A disk of the given size and use, whatever folder is asked about.
FooterPanel::DiskProbe StandInDisk(uint64_t total, uint64_t used, uint64_t free)
{
    // The figures are captured by value, because the probe is stored in the footer and called long
    // after this function's arguments are gone.
    return [=](const VString&, VDiskInfo& info) {
        info.m_totalBytes = total;
        info.m_usedBytes = used;
        info.m_freeBytes = free;
        // A total of 0 makes the probe answer false, the way a volume without a known size is
        // played, although the three fields have been written by then.
        return total > 0;
    };
}

// Builds a fresh summary on each call, with distinct keys "package-0", "package-1" and so on. A
// count of 0 leaves the keys empty, which stands for no downloads, and the total is signed so that
// -1 can stand for an unknown size.
FooterPanel::DownloadsSource StandInDownloads(int count, float completion, uint64_t done, int64_t total)
{
    return [=] {
        FooterPanel::DownloadsSummary summary;
        for (int i = 0; i < count; ++i)
            summary.keys.push_back("package-" + std::to_string(i));
        summary.completion = completion;
        summary.bytesDone = done;
        summary.totalBytes = total;
        return summary;
    };
}

} // namespace

TEST(ProgressTexts, TimeRemainingNamesTheLargestWholeUnit)
{
    // The rows pin the rounding as well as the unit: 90 s is 1.5 minutes and stays at 1, 95 s is
    // 1.58 and becomes 2, and 5460 s is 1.52 hours and becomes 2. Hours are added only to a single
    // day, so 172800 s is plainly 2 days. Zero, negative and NaN input share one text, while
    // infinity must still end in a finite count.
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {
        {0, "Calculating..."},
        {-5, "Calculating..."},
        {NAN, "Calculating..."},
        {45, "About 45 seconds"},
        {0.5, "About 0 seconds"},
        {1, "About 1 second"},
        {59, "About 59 seconds"},
        {60, "About 1 minute"},
        {61, "About 1 minute"},
        {90, "About 1 minute"},
        {95, "About 2 minutes"},
        {3600, "About 1 hour"},
        {5460, "About 2 hours"},
        {86400, "About 1 day and 0 hours"},
        {86400 + 3600, "About 1 day and 1 hour"},
        {86400 + 3 * 3600, "About 1 day and 3 hours"},
        {172800, "About 2 days"},
        {30 * 86400, "About 30 days"},
        {400 * 86400, "About 400 days"},
        {INFINITY, "About 11574074 days"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatTimeRemaining(c.seconds).Str(), c.expected) << c.seconds;
}

// A language file's forms are used where it has them; a missing form, or a text that does not
// hold the key's placeholders (it is never used as a format), falls back to the English one.
TEST(ProgressTexts, TimeRemainingTakesTheLanguagesForms)
{
    const std::filesystem::path folder = ZpTest::MakeScratchDir("progress-language");
    // Nothing is escaped here, so keys and values must be free of quotes, ampersands and angle
    // brackets to keep the XML well formed.
    auto pair = [](const char* key, const char* value) {
        return std::string("<LanguagePair key=\"") + key + "\" value=\"" + value + "\"/>";
    };
    // The gaps are deliberate: there is no entry for several minutes, the one for a single hour
    // has no placeholder, and the one for a day and several hours has one instead of two. The
    // stray %s and %n must come out as plain characters.
    ZpTest::WriteFileBytes(
        folder / "en.zarnlang",
        "<root><Language name=\"Language\" languageName=\"de\">" + pair("About %d second", "Etwa %d Sekunde") +
            pair("About %d seconds", "Etwa %d Sekunden") + pair("About %d minute", "Etwa %d Minute") +
            pair("About %d hour", "Etwa eine Stunde") + pair("About %d hours", "%s%n %d Stunden") +
            pair("About %d day and %d hour", "Etwa %d Tag und %d Stunde") +
            pair("About %d day and %d hours", "Etwa %d Tag") + "</Language></root>");
    // The current language is shared by the whole program, so it is remembered here and put back
    // at the end. The checks in between are EXPECTs, which do not return early and so cannot skip
    // that step.
    Language* const english = Language::GetCurrent();
    VObjectRef<Language> german(new Language());
    german->LoadFromFolder(folder.c_str());
    Language::SetCurrent(german.Get());
    // 7200 s is 2 hours and picks the plural entry "%s%n %d Stunden"; only its %d is replaced, by
    // 2, and the rest is kept as written.
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {
        {1, "Etwa 1 Sekunde"},
        {59, "Etwa 59 Sekunden"},
        {60, "Etwa 1 Minute"},
        {61, "Etwa 1 Minute"},
        {180, "About 3 minutes"}, // no plural in the file
        {3600, "About 1 hour"},   // no placeholder
        {7200, "%s%n 2 Stunden"}, // a text, never a format
        {86400 + 3600, "Etwa 1 Tag und 1 Stunde"},
        {86400 + 7200, "About 1 day and 2 hours"}, // one placeholder short
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatTimeRemaining(c.seconds).Str(), c.expected) << c.seconds;
    // Restored while `german` still holds its object, so the current language does not point at a
    // released one when the test ends.
    Language::SetCurrent(english);
}

TEST(ProgressTexts, ProgressSizeTakesItsUnitFromTheTotal)
{
    // Both numbers use the unit chosen by the total. At exactly 1024 MiB it is still MB; at 1025
    // MiB it is GB, shown as 1.0. With a total of 1536 MiB, 300 MiB done is 300 / 1024 = 0.29,
    // shown as 0.3. A total of zero or less becomes a question mark in MB.
    const struct {
        double done;
        double total;
        const char* expected;
    } cases[] = {
        {0, 0, "0.0/? MB"},
        {3.0 * kMiB, -1, "3.0/? MB"},
        {524288, 1048576, "0.5/1.0 MB"},
        {512.0 * kMiB, 1024.0 * kMiB, "512.0/1024.0 MB"},
        {0, 1025.0 * kMiB, "0.0/1.0 GB"},
        {300.0 * kMiB, 1536.0 * kMiB, "0.3/1.5 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatProgressSize(c.done, c.total).Str(), c.expected) << c.done << " of " << c.total;
}

class Footer : public testing::Test {
protected:
    // Google Test builds a new fixture for each test, so each one starts with a footer of its own.
    Footer() : m_footer(new FooterPanel()) {}

    // A tmpfs mounted on `drive` and made the download location, then a new footer whose disk
    // probe keeps in `asked` the folder it was last asked about; null, with why, where no drive
    // can be mounted.
    std::unique_ptr<ZpTest::ScopedMount> FooterOnADrive(const std::filesystem::path& drive, VString& asked,
                                                        std::string& whyNot)
    {
        // The caller owns the returned mount: the drive stays mounted until that pointer is reset
        // or goes out of scope.
        auto mounted = std::make_unique<ZpTest::ScopedMount>("zp-usb", drive, "tmpfs");
        if (!mounted->IsMounted()) {
            whyNot = mounted->WhyNot();
            return nullptr;
        }
        // Mount and preference are both in place before the new footer is made, so the footer
        // starts out knowing this location and its first tick has no change to find.
        ShellTest::ClearAppPreferences();
        EXPECT_TRUE(StoreDownloadLocationPath(drive.string()));
        m_footer = new FooterPanel();
        // `asked` is held by reference and must outlive the last call of the probe. The answer is
        // false because only the folder matters here, not any figures.
        m_footer->SetDiskProbe([&asked](const VString& folder, VDiskInfo&) {
            asked = folder;
            return false;
        });
        return mounted;
    }

    VObjectRef<FooterPanel> m_footer;
};

TEST_F(Footer, TheDiskBarsStyleFollowsHowFullTheDiskIs)
{
    // One row for each style, in parts per thousand: 690 of 1000 MiB used is 69 % and counts as
    // lots of room, 75 % as some and 90 % as none.
    const struct {
        uint64_t usedPerThousand;
        const char* style;
    } cases[] = {{690, "DiskSpaceStyleLots"}, {750, "DiskSpaceStyleSome"}, {900, "DiskSpaceStyleNone"}};
    auto* bar = Child<CtrlProgressBar>(*m_footer, "DiskSpaceBar");
    for (const auto& c : cases) {
        // Used and free always add up to the 1000 MiB total, so the bar's value is simply the
        // row's number divided by 1000.
        m_footer->SetDiskProbe(StandInDisk(1000 * kMiB, c.usedPerThousand * kMiB, (1000 - c.usedPerThousand) * kMiB));
        m_footer->UpdateDiskSpace();
        EXPECT_TRUE(HasStyle(*bar, c.style)) << c.usedPerThousand;
        EXPECT_NEAR(bar->GetFloatValue(), c.usedPerThousand / 1000.0, 1e-6);
    }
}

TEST_F(Footer, FreeSpaceIsInGigabytesOnlyAbove1024Megabytes)
{
    // 1536 MiB is 1536 / 1024 = 1.5 GB, while exactly 1024 MiB stays in megabytes. A tenth of a
    // megabyte less is 1023.9 MiB and shows as 1023, so the figure is cut off, not rounded.
    const struct {
        uint64_t freeBytes;
        const char* expected;
    } cases[] = {{1536 * kMiB, "1.5GB"}, {1024 * kMiB, "1024MB"}, {1024 * kMiB - kMiB / 10, "1023MB"}, {0, "0MB"}};
    for (const auto& c : cases) {
        m_footer->SetDiskProbe(StandInDisk(4096 * kMiB, 4096 * kMiB - c.freeBytes, c.freeBytes));
        m_footer->UpdateDiskSpace();
        EXPECT_EQ(LabelText(*m_footer, "DiskSpaceLabel"), c.expected);
    }
}

TEST_F(Footer, AVolumeOfUnknownSizeLeavesTheDiskBarAsItWas)
{
    auto* bar = Child<CtrlProgressBar>(*m_footer, "DiskSpaceBar");
    // The known state to be preserved: 950 of 1000 bytes is 0.95 of the bar, and 50 free bytes are
    // cut down to 0MB.
    m_footer->SetDiskProbe(StandInDisk(1000, 950, 50));
    m_footer->UpdateDiskSpace();
    // This probe answers false. Were its zeros taken over, the bar would drop from 0.95 and lose
    // its style for a full disk.
    m_footer->SetDiskProbe(StandInDisk(0, 0, 0));
    m_footer->UpdateDiskSpace();
    EXPECT_NEAR(bar->GetFloatValue(), 0.95, 1e-6);
    EXPECT_TRUE(HasStyle(*bar, "DiskSpaceStyleNone"));
    EXPECT_EQ(LabelText(*m_footer, "DiskSpaceLabel"), "0MB");
}

TEST_F(Footer, TheDiskFiguresAreThoseOfTheNearestExistingFolder)
{
    // HOME must be set and name an existing folder, since it is where the search upwards from
    // "not/yet/made" has to stop. A name without a slash has no parent to go to and comes back
    // unchanged.
    const std::filesystem::path home = std::getenv("HOME");
    const std::string missing = (home / "not" / "yet" / "made").string();
    EXPECT_EQ(FooterPanel::NearestExistingFolder(VString(missing.c_str())).Str(), home.string());
    EXPECT_EQ(FooterPanel::NearestExistingFolder(VString("no-slash-at-all")).Str(), "no-slash-at-all");
    EXPECT_EQ(FooterPanel::VolumeNameOf(VString("/")).Str(), "") << "the root file system has no volume name";
    EXPECT_EQ(FooterPanel::VolumeNameOf(VString("")).Str(), "");

    VString asked;
    // Records which folder the footer really asks about with its own location; it has to be an
    // existing directory, not merely a configured path.
    m_footer->SetDiskProbe([&](const VString& folder, VDiskInfo&) {
        asked = folder;
        return false;
    });
    m_footer->UpdateDiskSpace();
    EXPECT_FALSE(asked.IsEmpty());
    EXPECT_TRUE(std::filesystem::is_directory(asked.Str())) << asked.Str();
}

TEST_F(Footer, TheStatusLinesFollowTheControllersOnlineFlagAndAccount)
{
    EXPECT_EQ(LabelText(*m_footer, "StatusLabel"), "Status: Offline") << "no controller yet";
    EXPECT_EQ(LabelText(*m_footer, "UserLabel"), "Not logged in");

    auto fake = std::make_unique<ShellTest::FakeAccountClient>();
    // The raw pointer is taken before the unique_ptr is moved into the controller, so that the
    // test can still answer requests. It is good only while the controller lives.
    ShellTest::FakeAccountClient* client = fake.get();
    Pellucor::CreateInstance(std::move(fake));
    Pellucor* controller = Pellucor::GetInstance();
    controller->SetOnline();
    controller->LoginFromBrowser([](const vantrix::vesmar::Response&) {});
    vantrix::vesmar::Response ok;
    ok.statusCode = 200;
    vantrix::vesmar::UserDetails alice;
    alice.email = "alice@example.test";
    // Answers the newest request, the one the login has just made, whatever was sent before it.
    client->Answer(client->RequestCount() - 1, ok, alice);
    VCtrl::CStaticTimer::GetInstance()->Tick();
    // An ASSERT, because without a signed-in account the expected lines below would make no sense.
    ASSERT_TRUE(controller->IsSignedIn());

    m_footer->UpdateStatus();
    EXPECT_EQ(LabelText(*m_footer, "StatusLabel"), "Status: Online");
    EXPECT_EQ(LabelText(*m_footer, "UserLabel"), "Logged in as: alice@example.test");
    // The fixture would keep the footer until after the test body, so it is released here, before
    // the controller whose state it shows is destroyed.
    m_footer = nullptr;
    Pellucor::DestroyInstance();
}

TEST_F(Footer, TheDownloadsLineSumsUpAllPackagesOnTheDownloadsFace)
{
    auto* panel = Child<VCtrl::CtrlPanel>(*m_footer, "DLProgressPanel");
    auto* bar = Child<CtrlProgressBar>(*m_footer, "DLProgressBar");
    m_footer->SetDownloadsSource(StandInDownloads(2, 0.5f, 300 * kMiB, 600 * kMiB));

    // The source already has downloads at this point, so the empty label shows that the tick skips
    // the line on this face, not that there was nothing to say.
    m_footer->SetDownloadsMode(false);
    m_footer->OnTimer();
    EXPECT_EQ(LabelText(*m_footer, "DLProgressLabel"), "") << "not refreshed on the status face";

    m_footer->SetDownloadsMode(true);
    m_footer->OnTimer();
    EXPECT_TRUE(panel->IsVisible());
    // The source's completion already covers all packages. It goes to the bar as it is and is not
    // divided by their number, which would give 0.25.
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 0.5f) << "two packages half done: half the bar";
    EXPECT_TRUE(HasStyle(*bar, "DetProgressBarStyle"));
    EXPECT_EQ(LabelText(*m_footer, "DLProgressLabel"), "Number of downloads: 2 | Downloaded: 300.0/600.0 MB");

    // With no keys the panel is hidden, yet its label is still set to the idle text.
    m_footer->SetDownloadsSource(StandInDownloads(0, 0.0f, 0, 0));
    m_footer->OnTimer();
    EXPECT_FALSE(panel->IsVisible());
    EXPECT_EQ(LabelText(*m_footer, "DLProgressLabel"), "Idle");
}

// On the downloads face at rest every tick sets the same figures again, and nothing repaints.
TEST_F(Footer, TheDownloadsFaceAtRestRepaintsNothing)
{
    VObjectRef<ControlsTest::CountingRoot> root(new ControlsTest::CountingRoot());
    root->AddChild(m_footer.Get());
    // An unknown total is part of the case: the text with the question mark must also be
    // recognized as unchanged from tick to tick.
    m_footer->SetDownloadsSource(StandInDownloads(3, 1.0f, 200 * 1024, -1));
    m_footer->SetDownloadsMode(true);
    m_footer->OnTimer();
    // The first tick may repaint, as it fills in the figures; counting starts only after it.
    root->repaints = 0;
    for (int tick = 0; tick < 5; ++tick)
        m_footer->OnTimer();
    EXPECT_EQ(root->repaints, 0);
    // The root is a local and goes before the fixture's footer does, so the footer is detached
    // first.
    root->RemoveChild(m_footer.Get());
}

TEST_F(Footer, TheFacesShowEitherTheStatusOrTheDownloads)
{
    // Starts with the downloads face and then switches back, so controls hidden by the first
    // switch must be shown again by the second.
    for (const bool downloads : {true, false}) {
        m_footer->SetDownloadsMode(downloads);
        EXPECT_EQ(Child<CtrlLabel>(*m_footer, "StatusLabel")->IsVisible(), !downloads);
        EXPECT_EQ(Child<CtrlLabel>(*m_footer, "UserLabel")->IsVisible(), !downloads);
        EXPECT_EQ(Child<VCtrl::CtrlPanel>(*m_footer, "DiskSpacePanel")->IsVisible(), downloads);
        EXPECT_EQ(Child<VCtrl::CtrlPanel>(*m_footer, "DLProgressPanel")->IsVisible(), downloads);
    }
}

// Both faces in an 800 x 32 window, drawn by the root.
TEST_F(Footer, BothFacesDrawInTheApplicationsLook)
{
    using ZpTest::PixelNear;
    using ZpTest::Rgba;
    const Rgba control{230, 233, 237, 255};
    const Rgba red{200, 60, 55, 255};
    const Rgba accent{52, 120, 198, 255};
    // 95 % used puts the disk bar in its fullest style, which gives the red looked for below.
    m_footer->SetDiskProbe(StandInDisk(1000 * kMiB, 950 * kMiB, 50 * kMiB));
    m_footer->UpdateDiskSpace();
    m_footer->SetDownloadsSource(StandInDownloads(1, 0.5f, 10 * kMiB, 20 * kMiB));

    const struct {
        bool downloads;
        const char* reference;
    } faces[] = {{false, "tests/app/shell/golden/footer-status.png"},
                 {true, "tests/app/shell/golden/footer-downloads.png"}};
    for (const auto& face : faces) {
        SCOPED_TRACE(face.reference);
        SteppedRoot window(800, 32);
        window.root->AddChild(m_footer.Get());
        m_footer->SetDownloadsMode(face.downloads);
        // The tick fills the downloads line before drawing; setting the source alone is not relied
        // on to do so.
        m_footer->OnTimer();

        ZpTest::TestCanvas canvas(800, 32);
        window.DrawInto(canvas);

        EXPECT_TRUE(PixelNear(canvas, 400, 2, control)) << "the strip";
        if (face.downloads) {
            EXPECT_TRUE(PixelNear(canvas, 126 + 20, 16, red)) << "the disk bar, 95 % full";
            // Samples on both sides of the bar's middle: 25 pixels in has to be filled and 80
            // pixels in has to be empty, as expected at 0.5.
            EXPECT_TRUE(PixelNear(canvas, 330 + 8 + 25, 16, accent)) << "the downloads bar, half done";
            EXPECT_TRUE(PixelNear(canvas, 330 + 8 + 80, 16, control, 40)) << "and its empty half";
        } else {
            // The exact pixels of the text depend on how its glyphs are smoothed, so dark ones are
            // counted along one row instead. The strip's red is 230, well above the limit of 120,
            // so the bare background adds nothing.
            int dark = 0;
            for (int x = 12; x < 100; ++x)
                dark += canvas.PixelAt(x, 16).r < 120 ? 1 : 0;
            EXPECT_GT(dark, 3) << "the status line";
        }
        EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), face.reference, ZpTest::ImageTolerance{4, 0.002}));
        // The footer is used again in the next round's window, so it must leave this one before
        // that window goes.
        window.root->RemoveChild(m_footer.Get());
    }
}

// The location depends on what is mounted as well as on the preferences: once the drive holding
// it goes, the next tick shows the disk of the default folder, and once it is back, its own.
TEST_F(Footer, TheDiskFiguresFollowTheLocationsDriveAsItGoesAndComesBack)
{
    // An empty string means success; otherwise it holds the reason, and the test is skipped
    // because mounting is not possible here.
    if (const std::string whyNot = ZpTest::EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const std::filesystem::path drive = ZpTest::MakeScratchDir("USB");
    VString asked;
    std::string whyNot;
    auto mounted = FooterOnADrive(drive, asked, whyNot);
    if (!mounted)
        GTEST_SKIP() << whyNot;
    // The location was already in place when the footer was made, so this tick must not call the
    // probe at all and `asked` stays empty.
    m_footer->OnTimer();
    EXPECT_EQ(asked.Str(), "") << "nothing changed";

    // The default folder may not exist yet, so the expected disk is that of its nearest existing
    // parent.
    const std::string fallbackDisk = FooterPanel::NearestExistingFolder(VString(DefaultDownloadLocationPath())).Str();
    // Unmounts the drive while the stored preference stays as it was, so only the mount table can
    // tell the footer of the change.
    mounted.reset();
    m_footer->OnTimer();
    EXPECT_EQ(asked.Str(), fallbackDisk);

    mounted = std::make_unique<ZpTest::ScopedMount>("zp-usb", drive, "tmpfs");
    ASSERT_TRUE(mounted->IsMounted()) << mounted->WhyNot();
    m_footer->OnTimer();
    EXPECT_EQ(asked.Str(), drive.string());
    ShellTest::ClearAppPreferences();
}

// The box that tells the drive has gone waits for the user's OK; the footer's figures do not: the
// tick that finds the change shows the default folder's disk, and the box follows from the main
// loop, over figures already true.
TEST_F(Footer, TheFiguresFollowTheDriveBeforeItsBoxWaitsForTheUser)
{
    const std::filesystem::path drive = ZpTest::MakeScratchDir("USB stick");
    VString asked;
    std::string whyNot;
    auto mounted = FooterOnADrive(drive, asked, whyNot);
    if (!mounted)
        GTEST_SKIP() << whyNot;
    ReportUnusableDownloadLocation(); // from now on each change is told
    // A tick with the drive still present, before the box function is set, so that what is
    // recorded later comes from the unmount alone.
    m_footer->OnTimer();
    std::vector<std::string> askedUnderBoxes;
    // Copies `asked` at the moment each box opens, which captures the order: a box shown before
    // the figures were updated would record the old folder.
    SetMessageBoxFunction(
        [&](const VFoundation::SString&, const VFoundation::SString&) { askedUnderBoxes.push_back(asked.Str()); });

    mounted.reset();
    // The tick as the main loop dispatches it.
    g_idle_add(
        [](gpointer footer) {
            static_cast<FooterPanel*>(footer)->OnTimer();
            // Removing the source makes the tick run once; an idle source that stayed would keep
            // the loop below busy for ever.
            return gboolean(G_SOURCE_REMOVE);
        },
        m_footer.Get());
    // Runs without blocking until nothing is left to dispatch, which covers both the tick and the
    // box that the tick leaves to the main loop.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    // The function refers to locals of this test, so it is taken out before they go.
    SetMessageBoxFunction(nullptr);
    const std::string fallbackDisk = FooterPanel::NearestExistingFolder(VString(DefaultDownloadLocationPath())).Str();
    // The one-element vector checks two things: exactly one box was shown, and the footer had
    // already asked about the fallback disk by then.
    EXPECT_EQ(askedUnderBoxes, std::vector<std::string>{fallbackDisk}) << "the figures the box showed over";
    ShellTest::ClearAppPreferences();
}
