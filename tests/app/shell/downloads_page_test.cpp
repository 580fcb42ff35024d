// The downloads page and its rows against the loopback HTTPS rig, headless: descriptors become
// rows, the page's timer (ticked by hand) drives the engine, the rows' texts through every state,
// the buttons through the desktop and question seams, rows following the manager's list, and the
// page drawn with a row in progress and a complete one.

#include "app/DesktopHandOff.h"
#include "app/DownloadLocation.h"
#include "app/InstallerWatch.h"
#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/PellucorWindow.h"
#include "app/ShellServicesImpl.h"
#include "app/WellKnownPaths.h"
#include "app/dialogs/PreferencesDialog.h"
#include "app/downloads/DownloadFileAggregate.h"
#include "app/downloads/InstallerWriters.h"
#include "app/pages/DownloadPanel.h"
#include "app/pages/DownloadsPanel.h"
#include "app/widgets/StatusLineLabel.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/internet/CurlClient.h"
#include "foundation/internet/FileDownloader.h"
#include "foundation/jobs/VJobServer.h"
#include "foundation/system/Preferences.h"
#include "gui/controls/ControlStopwatch.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/labels/CtrlProgressBar.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/tables/CtrlTableViewPanel.h"
#include "gui/controls/tooltips/CtrlToolTip.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/core/timer/CStaticTimer.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/text/MeasureText.h"
#include "gui/graphics/text/TextFitting.h"
#include "tests/app/downloads/DriveFixtures.h"
#include "tests/app/shell/FakeAccountClient.h"
#include "tests/app/shell/ShellGuiSupport.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/gui/controls/ControlsTestSupport.h"
#include "tests/support/HttpsRig.h"
#include "tests/support/RowDeadline.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/VisualTest.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using VCtrl::CtrlButton;
using VCtrl::CtrlLabel;
using VCtrl::CtrlProgressBar;
using VFoundation::SString;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::Framework);
const auto* const kEnglish = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::EnglishLanguage);
// The row whose drive goes mounts it in a mount namespace of the program's own.
const auto* const kOwnMounts = ::testing::AddGlobalTestEnvironment(new ZpTest::OwnMountNamespace);

// The rows' speed samples run on this clock, moved by the tests only.
double g_seconds = 0.0;

uint32_t Crc(const std::string& bytes)
{
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

struct Entry {
    std::string filePath;
    std::string bytes;                          // its CRC goes into the descriptor,
    std::optional<uint32_t> crc = std::nullopt; // unless this one is given
};

// The CRC of a file of `size` bytes that begins with `head` and holds zeros after it (a sparse
// file), worked out without reading the zeros: those of a length that doubles, joined.
uint32_t CrcOfHeadAndZeros(const std::string& head, off_t size)
{
    const Bytef zero = 0;
    uLong zeros = crc32(0L, Z_NULL, 0);
    uLong block = crc32(0L, &zero, 1);
    for (off_t left = size - static_cast<off_t>(head.size()), length = 1; left > 0; left >>= 1, length <<= 1) {
        if (left & 1)
            zeros = crc32_combine(zeros, block, length);
        block = crc32_combine(block, block, length);
    }
    return static_cast<uint32_t>(crc32_combine(Crc(head), zeros, size - static_cast<off_t>(head.size())));
}

// A descriptor file: its files below `webLocation`, into the folder `folderName`.
std::string DescriptorXml(const std::string& webLocation, const std::string& folderName, const std::string& installer,
                          const std::string& description, const std::vector<Entry>& entries,
                          const std::string& downloadSize = "")
{
    auto text = [](const char* name, const std::string& value) {
        return "  <VString name=\"" + std::string(name) + "\" string=\"" + value + "\"/>\n";
    };
    std::string xml = downloadSize.empty() ? "<root>\n" : "<root DownloadSize=\"" + downloadSize + "\">\n";
    xml += text("ExePathW64", "") + text("ExePathW32", "") + text("ExePathMac", installer);
    xml += text("WebLocation", webLocation) + text("UserDescription", description) +
           text("DownloadFolderName", folderName);
    xml += "  <VObjectArray_FileStructure name=\"Structures\" count=\"" + std::to_string(entries.size()) + "\">\n";
    for (const Entry& entry : entries)
        xml += "    <FileStructure CRC=\"" + std::to_string(entry.crc.value_or(Crc(entry.bytes))) + "\">\n  " +
               text("FilePath", entry.filePath) + "    </FileStructure>\n";
    return xml + "  </VObjectArray_FileStructure>\n</root>\n";
}

std::string LabelText(DownloadPanel& row, const char* name)
{
    VObjectRef<CtrlLabel> label = VCtrl::FindNamedControl<CtrlLabel>(&row, name);
    return label ? label->GetText().Str() : "(no label " + std::string(name) + ")";
}

// What a label of the row draws of its text: shortened as its style says, to the width its text
// is given, as its drawing does. A text too wide for a label that shortens nothing is drawn
// whole and cut at the label's edge: it comes back so marked.
std::string DrawnText(DownloadPanel& row, const char* name)
{
    VObjectRef<CtrlLabel> label = VCtrl::FindNamedControl<CtrlLabel>(&row, name);
    if (!label)
        return "(no label " + std::string(name) + ")";
    VCtrl::GraphicsContextCairo gc;
    const float width = label->ApplyTextOffset(label->GetLocalRectF(VCtrl::Ctrl::kPixelAlign)).w;
    const std::string drawn = label->ShortenText(label->GetText(), gc, width).Str();
    const int drawnWidth = VCtrl::MeasureText(SString(drawn), label->GetStyleFont(VCtrl::CtrlStyle::kFont).Get()).w;
    return static_cast<float>(drawnWidth) <= width ? drawn : "(cut at the label's edge) " + drawn;
}

CtrlButton* Button(DownloadPanel& row, const char* name)
{
    return VCtrl::FindNamedControl<CtrlButton>(&row, name).Get();
}

float Fraction(DownloadPanel& row)
{
    VObjectRef<CtrlProgressBar> bar = VCtrl::FindNamedControl<CtrlProgressBar>(&row, "ProgressBar");
    return bar ? bar->GetFloatValue() : -1.0f;
}

bool HasStyle(VCtrl::Ctrl* control, const char* name)
{
    return control && control->GetStyle().Get() == VCtrl::CtrlStyle::FindStyleByName(name).Get();
}

void Click(CtrlButton* button)
{
    ASSERT_NE(button, nullptr);
    button->RaiseEvent(VCtrl::CtrlEvent::eAction);
}

// Runs the main loop until every press on Run has been judged beside it and acted on.
void SettleRuns()
{
    while (InstallerChecksUnderWay())
        g_main_context_iteration(nullptr, TRUE);
}

// The centre of a control in the coordinates of its root.
VCtrl::TPoint<int> CentreInRoot(const VCtrl::Ctrl& control, const VCtrl::Ctrl& root)
{
    VCtrl::TPoint<int> centre(control.GetRect().w / 2, control.GetRect().h / 2);
    for (const VCtrl::Ctrl* part = &control; part && part != &root; part = part->GetParent())
        centre = VCtrl::TPoint<int>(centre.x + part->GetRect().x, centre.y + part->GetRect().y);
    return centre;
}

class DownloadsPage : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_rig = &ZpTest::HttpsRig::Get();
        VInternet::SetCertificateAuthorityFile(s_rig->CaFile().string());
        static ShellServicesImpl shell;
        SetShellServices(&shell);
        VCtrl::ControlStopwatch::SetDefaultTimeSource([] { return g_seconds; });
    }
    static void TearDownTestSuite()
    {
        VCtrl::ControlStopwatch::SetDefaultTimeSource(nullptr);
        SetShellServices(nullptr);
    }

    void SetUp() override
    {
        ShellTest::ClearAppPreferences();
        m_dir = ZpTest::MakeScratchDir("downloads-page");
        SetConfirmFunction([this](const SString& question) {
            m_questions.push_back(question.Str());
            if (m_answers.empty())
                return false;
            const bool answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        });
        SetMessageBoxFunction([this](const SString& title, const SString& text) {
            m_messages.push_back(title.Str() + ": " + text.Str());
        });
        DesktopHandOff desktop;
        desktop.showInFileManager = [this](const SString& path) {
            m_shown.push_back(path.Str());
            return true;
        };
        desktop.openWithDefaultApplication = [this](const SString& path) {
            m_opened.push_back(path.Str());
            return true;
        };
        desktop.startProgram = [this](const SString& program, const SString& argument) {
            m_started.push_back(program.Str() + "|" + argument.Str());
            return m_startedPid;
        };
        SetDesktopHandOff(desktop);
        Pellucor::CreateInstance(std::make_unique<ShellTest::FakeAccountClient>());
    }
    void TearDown() override
    {
        m_page.Reset();
        Pellucor::DestroyInstance();
        SetDesktopHandOff({});
        SetChooseFolderFunction(nullptr);
        SetConfirmFunction(nullptr);
        SetMessageBoxFunction(nullptr);
        EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    }

    static DownloadManager& Manager() { return *Pellucor::GetInstance()->GetDownloadManager(); }

    DownloadsPanel& MakePage()
    {
        m_page = VObjectRef<DownloadsPanel>(new DownloadsPanel());
        m_page->SetBounds(0, 0, 800, 400);
        return *m_page;
    }

    // The application quit and started again, its unfinished downloads taken up: the new page.
    DownloadsPanel& Restart()
    {
        m_page.Reset();
        Pellucor::DestroyInstance();
        Pellucor::CreateInstance(std::make_unique<ShellTest::FakeAccountClient>());
        Manager().RestorePendingDownloads();
        return MakePage();
    }

    // A descriptor file in the scratch folder.
    std::string Ticket(const std::string& name, const std::string& xml)
    {
        const fs::path path = m_dir / (name + ".zarndownload");
        ZpTest::WriteFileBytes(path, xml);
        return path.string();
    }
    // A descriptor of files served by nginx from www/<folder>/, into the folder of the same name.
    std::string ServedTicket(const std::string& folder, const std::string& installer, const std::vector<Entry>& entries,
                             const std::string& description = "")
    {
        for (const Entry& entry : entries)
            s_rig->PutFile(folder + "/" + entry.filePath, entry.bytes);
        return Ticket(folder, DescriptorXml(s_rig->HttpsUrl(folder), folder, installer,
                                            description.empty() ? folder : description, entries));
    }

    // Ticks the global timer until `done` holds, giving the transfers a moment between ticks.
    static bool TickUntil(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            VCtrl::CStaticTimer::GetInstance()->Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    static void Tick() { VCtrl::CStaticTimer::GetInstance()->Tick(); }
    // Adds the tickets to the page and ticks until each has its row and every package is complete,
    // then once more: a package may complete after its row was drawn in the last tick, and a row
    // offers its installer only once a tick has shown it complete.
    static bool AddAndCompleteAll(DownloadsPanel& page, const std::vector<std::string>& tickets)
    {
        DownloadsPanel::AddDownloadTickets(tickets);
        const bool complete = TickUntil([&] {
            for (const std::string& ticket : tickets) {
                VObjectRef<DownloadAggregate> package = Manager().FindPackage(SString(ticket));
                if (!package || !package->IsComplete())
                    return false;
            }
            return page.GetRowCount() == static_cast<int>(tickets.size());
        });
        Tick();
        return complete;
    }
    // Lets the engine run without the page (the page's timer is the only other driver).
    static bool UpdateUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Manager().Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // A package of one file of an announced 1,000,000 bytes that the server holds after 16, once its
    // transfer holds there.
    VObjectRef<DownloadAggregate> HeldPackage(const std::string& name)
    {
        const std::string ticket =
            Ticket(name, DescriptorXml(s_rig->PyHttpsUrl("held"), name, "", name, {{"stall-1000000", "x"}}, "1000000"));
        DownloadsPanel::AddDownloadTickets({ticket});
        VObjectRef<DownloadAggregate> package = Manager().FindPackage(SString(ticket));
        EXPECT_TRUE(package && UpdateUntil([&] {
                        const auto active = package->GetActiveProgress(true);
                        return active.size() == 1 && active[0].downloadedBytes == 16;
                    }));
        return package;
    }

    // A USB drive mounted on the folder, made the download location; none, with the reason, where
    // this machine cannot mount one.
    static std::unique_ptr<ZpTest::ScopedMount> LocationOnADrive(const fs::path& drive, std::string& whyNot)
    {
        auto mounted = ZpTest::MountDriveOn(drive, whyNot);
        if (mounted) {
            EXPECT_TRUE(StoreDownloadLocationPath(drive.string()));
        }
        return mounted;
    }

    // Plays the pointer steps on the point as GDK delivers them, 10 s after the last, the rows'
    // clocks following the events' times.
    static void PlayOnTheRowsClock(VCtrl::CtrlRoot& root, const VCtrl::TPoint<int>& point,
                                   const std::vector<ShellGuiTest::PointerStep>& steps)
    {
        const double start = g_seconds + 10.0;
        ShellGuiTest::PlayLeftButton(root, point, steps, [start](uint32_t ms) { g_seconds = start + ms / 1000.0; });
    }

    static inline ZpTest::HttpsRig* s_rig = nullptr;
    fs::path m_dir;
    VObjectRef<DownloadsPanel> m_page;
    std::vector<std::string> m_questions;
    std::deque<bool> m_answers;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_shown, m_opened, m_started;
    pid_t m_startedPid = 4242;
};

} // namespace

TEST_F(DownloadsPage, ADescriptorBecomesARowThatThePagesTimerDownloadsToTheEnd)
{
    DownloadsPanel& page = MakePage();
    ASSERT_NE(page.GetTable(), nullptr);
    ASSERT_NE(page.GetRowsColumn(), nullptr) << "made by the first refresh, with no package yet";
    EXPECT_EQ(page.GetRowCount(), 0);
    EXPECT_EQ(page.GetTable()->GetHeaderHeight(), 0);

    const std::string one = ZpTest::RandomBytes(300000, 1), two = ZpTest::RandomBytes(200000, 2);
    const std::string ticket =
        ServedTicket("complete", "Setup.zip", {{"Setup.zip", one}, {"Data/two.bin", two}}, "Quellan Synth Installer");
    DownloadsPanel::AddDownloadTickets({ticket});
    Tick();
    ASSERT_EQ(page.GetRowCount(), 1);
    EXPECT_EQ(page.GetShownKeys(), std::vector<std::string>{ticket});
    DownloadPanel& row = *page.GetRow(0);
    EXPECT_EQ(row.GetAggregate(), Manager().FindPackage(SString(ticket)).Get());
    EXPECT_EQ(LabelText(row, "ProductName").rfind("Quellan Synth Installer", 0), 0u);
    EXPECT_TRUE(HasStyle(Button(row, "Run"), "PauseButtonStyle")) << "a package on its way pauses";
    EXPECT_EQ(row.GetRunTip(), "Pause");
    EXPECT_FALSE(Button(row, "Reveal")->IsVisible());

    ASSERT_TRUE(TickUntil([&] { return row.GetAggregate()->IsComplete(); }));
    Tick();
    EXPECT_EQ(LabelText(row, "ProductName"),
              "Quellan Synth Installer (100%. Please run the installer by clicking the \"play\" button.)");
    EXPECT_EQ(LabelText(row, "StatsLabel"), "Downloaded: 0.5/? MB") << "the descriptor gives no size";
    EXPECT_FLOAT_EQ(Fraction(row), 1.0f);
    EXPECT_TRUE(HasStyle(Button(row, "Run"), "RunButtonStyle"));
    EXPECT_EQ(Button(row, "Run")->GetText().Str(), "\u25B6") << "play";
    EXPECT_EQ(row.GetRunTip(), "Run installer");
    EXPECT_TRUE(Button(row, "Reveal")->IsVisible());
    const std::string folder = row.GetAggregate()->GetPackageFolder().Str();
    EXPECT_EQ(ZpTest::ReadFileBytes(fs::path(folder) / "Data/two.bin"), two);

    Click(Button(row, "Run"));
    SettleRuns();
    EXPECT_EQ(m_opened, std::vector<std::string>{(fs::path(folder) / "Setup.zip").string()});
    Click(Button(row, "Reveal"));
    EXPECT_EQ(m_shown, std::vector<std::string>{folder});
    EXPECT_TRUE(m_started.empty());

    Click(Button(row, "Clear"));
    EXPECT_TRUE(m_questions.empty()) << "a complete package goes without a question";
    ASSERT_TRUE(TickUntil([&] { return page.GetRowCount() == 0; }));
    EXPECT_EQ(Manager().GetPackageCount(), 0u);
    EXPECT_EQ(ZpTest::ReadFileBytes(fs::path(folder) / "Setup.zip"), one) << "cleared, not deleted";
}

// While the page lives, a download server whose file has ended hands itself the next file before
// any tick, the main loop left alone; once the page has gone, files go out on ticks only.
TEST_F(DownloadsPage, AServerWhoseFileEndedGetsTheNextBeforeTheTick)
{
    VFoundation::SetPreferenceInt(kApplicationIdentifier, DownloadManager::kConcurrentDownloadsKey, 1);
    Pellucor::DestroyInstance(); // the servers follow the preference when the manager is made
    Pellucor::CreateInstance(std::make_unique<ShellTest::FakeAccountClient>());
    MakePage();
    const std::string ticket = ServedTicket("wakeup", "",
                                            {{"one.bin", ZpTest::RandomBytes(2000, 1)},
                                             {"two.bin", ZpTest::RandomBytes(2000, 2)},
                                             {"three.bin", ZpTest::RandomBytes(2000, 3)}});
    DownloadsPanel::AddDownloadTickets({ticket});
    VFoundation::VJobServer& server = *Manager().GetServer(0);
    // Waits without the main loop and without ticks.
    auto waitForIdleServer = [&](const VObjectRef<DownloadAggregate>& package, unsigned succeeded) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (server.GetJobCount() != 0 || package->GetSucceededCount() != succeeded) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    const int32_t ticks = VCtrl::CStaticTimer::GetInstance()->GetTickCount();
    Tick();
    // The first file is handed out by the tick, the other two by the server itself.
    const auto first = Manager().FindPackage(SString(ticket));
    ASSERT_TRUE(waitForIdleServer(first, 3)) << first->GetSucceededCount() << " files";
    EXPECT_EQ(VCtrl::CStaticTimer::GetInstance()->GetTickCount(), ticks + 1);

    m_page.Reset();
    const std::string later = ServedTicket(
        "wakeup-later", "", {{"four.bin", ZpTest::RandomBytes(2000, 4)}, {"five.bin", ZpTest::RandomBytes(2000, 5)}});
    DownloadsPanel::AddDownloadTickets({later});
    const auto second = Manager().FindPackage(SString(later));
    Manager().Update(); // a tick without the page: one file, and the other waits for the next
    ASSERT_TRUE(waitForIdleServer(second, 1));
    EXPECT_EQ(second->GetSucceededCount(), 1u);
    Manager().Update();
    ASSERT_TRUE(waitForIdleServer(second, 2));
    ShellTest::ClearAppPreferences();
}

// The ticks go on over finished rows, but nothing they show changes, so nothing repaints.
TEST_F(DownloadsPage, FinishedRowsAtRestRepaintNothing)
{
    VObjectRef<ControlsTest::CountingRoot> root(new ControlsTest::CountingRoot());
    DownloadsPanel& page = MakePage();
    root->AddChild(&page);
    DownloadsPanel::AddDownloadTickets({ServedTicket("atrest1", "", {{"one.bin", ZpTest::RandomBytes(3000, 1)}}),
                                        ServedTicket("atrest2", "", {{"two.bin", ZpTest::RandomBytes(3000, 2)}})});
    ASSERT_TRUE(TickUntil([&] {
        return page.GetRowCount() == 2 && page.GetRow(0)->GetAggregate()->IsComplete() &&
               page.GetRow(1)->GetAggregate()->IsComplete();
    }));
    Tick(); // the rows show the end
    EXPECT_EQ(LabelText(*page.GetRow(1), "ProductName"),
              "atrest2 (100%. Please run the installer by clicking the \"play\" button.)");
    root->repaints = 0;
    for (int tick = 0; tick < 5; ++tick)
        Tick();
    EXPECT_EQ(root->repaints, 0);

    g_seconds += 10.0; // time alone changes nothing a finished row shows
    Tick();
    EXPECT_EQ(root->repaints, 0);
    root->RemoveChild(&page);
}

// The same rule as the history's: programs (ELF, AppImage, "#!") start, other files open.
TEST_F(DownloadsPage, RunStartsTheInstallerByItsKind)
{
    const std::string other = ZpTest::RandomBytes(1000, 3);
    const std::string script = "#!/bin/sh\nexit 0\n";
    const std::string elf = ZpTest::ReadFileBytes("/bin/true");
    const struct {
        const char* name;
        const char* installer; // in the descriptor
        const char* file;      // the file downloaded
        const std::string& bytes;
        pid_t startedPid;                // what starting a program answers
        const char* expected;            // "open", "start", "show" (the folder) or "nothing"
        const char* changedTo = nullptr; // what the file holds by the press, when not what arrived
    } cases[] = {
        {"dmg-capitals", "Setup.DMG", "Setup.DMG", other, 1, "open"},
        {"zip", "Setup.zip", "Setup.zip", other, 1, "open"},
        {"exe", "Setup.exe", "Setup.exe", other, 1, "open"},
        {"elf", "setup", "setup", elf, 1, "start"},
        {"appimage", "Tool.AppImage", "Tool.AppImage", elf, 1, "start"},
        {"appimage-damaged", "Tool.AppImage", "Tool.AppImage", other, 1, "show"},
        {"script", "install.sh", "install.sh", script, 1, "start"},
        {"program-fails", "install.sh", "install.sh", script, 0, "start+show"},
        {"changed-since", "install.sh", "install.sh", script, 1, "show", "#!/bin/sh\nexit 1\n"},
        {"missing", "NotThere.pkg", "data.bin", other, 1, "show"},
        {"no-installer", "", "data.bin", other, 1, "show"},
        {"descriptor", "Other.ZarnDownload", "Other.ZarnDownload", other, 1, "nothing"},
    };
    DownloadsPanel& page = MakePage();
    std::vector<std::string> tickets;
    for (const auto& c : cases)
        tickets.push_back(ServedTicket(std::string("kind-") + c.name, c.installer, {{c.file, c.bytes}}));
    ASSERT_TRUE(AddAndCompleteAll(page, tickets));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        m_shown.clear();
        m_opened.clear();
        m_started.clear();
        m_startedPid = c.startedPid;
        DownloadPanel& row = *page.GetRow(static_cast<int>(i));
        const std::string folder = row.GetAggregate()->GetPackageFolder().Str();
        const std::string installer = (fs::path(folder) / c.installer).string();
        if (c.changedTo)
            ZpTest::WriteFileBytes(installer, c.changedTo);
        Click(Button(row, "Run"));
        SettleRuns();
        const std::string expected = c.expected;
        EXPECT_EQ(m_opened, expected == "open" ? std::vector<std::string>{installer} : std::vector<std::string>{});
        EXPECT_EQ(m_started, expected.rfind("start", 0) == 0 ? std::vector<std::string>{installer + "|"}
                                                             : std::vector<std::string>{});
        EXPECT_EQ(m_shown, expected.find("show") != std::string::npos ? std::vector<std::string>{folder}
                                                                      : std::vector<std::string>{});
        // A program that does not start, or an installer that is refused, is never only a line on
        // the terminal.
        std::vector<std::string> messages;
        if (c.startedPid == 0)
            messages.push_back("Something went wrong!: Zarn Pellucor could not start \"" + installer + "\".");
        if (std::string(c.name) == "missing")
            messages.push_back("Something went wrong!: Zarn Pellucor could not run \"" + installer +
                               "\". It was not started: it is missing.");
        if (c.changedTo)
            messages.push_back("Something went wrong!: Zarn Pellucor could not run \"" + installer +
                               "\". It was not started: its CRC does not match.");
        if (std::string(c.name) == "appimage-damaged")
            messages.push_back("Something went wrong!: Zarn Pellucor could not run \"" + installer +
                               "\". It was not started: its name ends in \".AppImage\" but it is not a program: "
                               "the download may be damaged.");
        EXPECT_EQ(m_messages, messages);
        m_messages.clear();
    }
}

// A press of Run acts on what the button offered when the press began, whatever the package has
// done by the release: a press on Pause never starts the installer, and a press sooner than a
// double-click's time (GTK's 400 ms here) after the button changed its offer does nothing.
TEST_F(DownloadsPage, APressOnRunActsOnWhatTheButtonOfferedWhenItBegan)
{
    const std::string ticket = ServedTicket("late-press", "setup", {{"setup", ZpTest::ReadFileBytes("/bin/true")}});
    ShellGuiTest::SteppedRoot window(800, 400);
    DownloadsPanel::AddDownloadTickets({ticket});
    VObjectRef<DownloadAggregate> package = Manager().FindPackage(SString(ticket));
    ASSERT_TRUE(package);
    DownloadsPanel& page = MakePage();
    window.root->AddChild(&page);
    ASSERT_EQ(page.GetRowCount(), 1);
    // The row is ticked by hand and the engine run without it, so that the package can complete
    // between a press and its release.
    DownloadPanel& row = *page.GetRow(0);
    const VCtrl::TPoint<int> run = CentreInRoot(*Button(row, "Run"), *window.root);
    const auto tickRowLater = [&](double seconds) {
        row.OnTimer();
        g_seconds += seconds;
    };
    tickRowLater(1.0);
    ASSERT_EQ(row.GetRunTip(), "Pause") << "queued";
    window.root->OnMouseMove(run, 0);

    // Pause and Resume, each pressed a second after the button offered it, do what they said.
    for (const bool paused : {true, false}) {
        ControlsTest::ClickThroughRoot(*window.root, run);
        EXPECT_EQ(package->IsPaused(), paused);
        tickRowLater(1.0);
        EXPECT_EQ(row.GetRunTip(), paused ? "Run" : "Pause");
    }

    // Pressed on Pause, released once the package is complete and the button offers the installer.
    window.root->OnMouseLButtonDown(run, 0);
    ASSERT_TRUE(UpdateUntil([&] { return package->IsComplete(); }));
    tickRowLater(0.2);
    ASSERT_EQ(row.GetRunTip(), "Run installer");
    window.root->OnMouseLButtonUp(run, 0);
    SettleRuns();
    EXPECT_TRUE(m_started.empty()) << "the press began on Pause";
    EXPECT_FALSE(package->IsPaused());

    // The second press of that double-click, 0.2 s after the offer changed, does nothing either.
    window.root->OnMouseLButtonDblClick(run, 0);
    SettleRuns();
    EXPECT_TRUE(m_started.empty()) << "a double-click's time after the offer changed";

    // A click a second after: the installer starts.
    g_seconds += 1.0;
    ControlsTest::ClickThroughRoot(*window.root, run);
    SettleRuns();
    const std::string installer = (fs::path(package->GetPackageFolder().Str()) / "setup").string();
    EXPECT_EQ(m_started, std::vector<std::string>{installer + "|"});

    // Pressed on "Run installer", released once the package is removed: it is no longer there to
    // be started.
    m_started.clear();
    g_seconds += 1.0;
    window.root->OnMouseLButtonDown(run, 0);
    package->Remove(false);
    window.root->OnMouseLButtonUp(run, 0);
    SettleRuns();
    EXPECT_TRUE(m_started.empty()) << "removed before the release";
    window.root->RemoveChild(&page);
}

// A click run is one request, however the button turns its presses into clicks: a single click,
// a double-click and a triple click, as GDK delivers them through the pointer translation, each
// start the installer once. The row's clocks follow the events' times.
TEST_F(DownloadsPage, ADoubleClickOnRunInstallerStartsItOnce)
{
    const std::string ticket = ServedTicket("double-click", "setup", {{"setup", ZpTest::ReadFileBytes("/bin/true")}});
    ShellGuiTest::SteppedRoot window(800, 400);
    DownloadsPanel& page = MakePage();
    window.root->AddChild(&page);
    ASSERT_TRUE(AddAndCompleteAll(page, {ticket}));
    DownloadPanel& row = *page.GetRow(0);
    row.OnTimer();
    ASSERT_EQ(row.GetRunTip(), "Run installer");
    const VCtrl::TPoint<int> run = CentreInRoot(*Button(row, "Run"), *window.root);
    window.root->OnMouseMove(run, 0);
    const struct {
        const char* name;
        const std::vector<ShellGuiTest::PointerStep>& steps;
    } cases[] = {
        {"a single click", ShellGuiTest::kSingleClick},
        {"a double-click", ShellGuiTest::kDoubleClick},
        {"a triple click", ShellGuiTest::kTripleClick},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_started.clear();
        PlayOnTheRowsClock(*window.root, run, c.steps);
        SettleRuns();
        EXPECT_EQ(m_started.size(), 1u);
    }
    window.root->RemoveChild(&page);
}

// A double-click on the first of three rows' remove button: the first click removes its package
// and the list closes up before the second press, which lands on the next row's button and removes
// nothing. The page ticks before every pointer event, as the window's timer does.
TEST_F(DownloadsPage, ADoubleClickOnRemoveRemovesOnePackage)
{
    std::vector<std::string> tickets;
    for (const char* name : {"remove-1", "remove-2", "remove-3"})
        tickets.push_back(ServedTicket(name, "", {{"a.bin", ZpTest::RandomBytes(100, 9)}}));
    ShellGuiTest::SteppedRoot window(800, 400);
    DownloadsPanel& page = MakePage();
    window.root->AddChild(&page);
    ASSERT_TRUE(AddAndCompleteAll(page, tickets));
    Tick();
    const VCtrl::TPoint<int> remove = CentreInRoot(*Button(*page.GetRow(0), "Clear"), *window.root);
    window.root->OnMouseMove(remove, 0);
    // Before the second press the list has closed up, as it has on screen by then.
    ShellGuiTest::PlayLeftButton(*window.root, remove, ShellGuiTest::kDoubleClick, [&](uint32_t ms) {
        if (ms == ShellGuiTest::kDoubleClick[2].time) {
            EXPECT_TRUE(TickUntil([&] { return page.GetRowCount() == 2; }));
        }
        Tick();
    });
    Tick();
    EXPECT_EQ(page.GetShownKeys(), (std::vector<std::string>{tickets[1], tickets[2]}));
    EXPECT_EQ(Manager().GetPackageCount(), 2u);
    EXPECT_TRUE(m_questions.empty());
    window.root->RemoveChild(&page);
}

// While an installer started by Run still runs, a press on Run, as late as it may come, starts no
// second copy beside it; once it has ended, Run starts it again.
TEST_F(DownloadsPage, RunStartsNoSecondCopyOfAnInstallerStillRunning)
{
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    DesktopHandOff desktop; // the installer really starts
    desktop.showInFileManager = [this](const SString& path) {
        m_shown.push_back(path.Str());
        return true;
    };
    SetDesktopHandOff(desktop);
    const std::string ticket = ServedTicket("still-running", "setup.sh", {{"setup.sh", ShellGuiTest::kGatedInstaller}});
    ShellGuiTest::SteppedRoot window(800, 400);
    DownloadsPanel& page = MakePage();
    window.root->AddChild(&page);
    ASSERT_TRUE(AddAndCompleteAll(page, {ticket}));
    DownloadPanel& row = *page.GetRow(0);
    row.OnTimer();
    const fs::path folder = row.GetAggregate()->GetPackageFolder().Str();
    const SString installer((folder / "setup.sh").string());
    const VCtrl::TPoint<int> run = CentreInRoot(*Button(row, "Run"), *window.root);
    window.root->OnMouseMove(run, 0);
    const auto click = [&](const std::vector<ShellGuiTest::PointerStep>& steps) {
        PlayOnTheRowsClock(*window.root, run, steps);
        SettleRuns();
    };

    ShellGuiTest::InstallerGate gate(folder);
    click(ShellGuiTest::kDoubleClick);
    EXPECT_NE(InstallerWatch::Running(installer), 0);
    click(ShellGuiTest::kSingleClick);
    EXPECT_EQ(gate.StartsOnceEnded(installer), 1) << "a double-click, then a click while it ran";
    click(ShellGuiTest::kSingleClick);
    EXPECT_EQ(gate.StartsOnceEnded(installer), 2) << "a click once it had ended";
    EXPECT_TRUE(m_shown.empty());
    window.root->RemoveChild(&page);
}

// A large installer's CRC is read beside the main loop: meanwhile its row says so, and a second
// click on Run is part of the same request. Here the installer has grown to 1 GiB (sparse) since
// its download, so its CRC no longer matches: the read ends in one refusal.
TEST_F(DownloadsPage, ARowSaysItChecksALargeInstallerAndASecondClickAddsNothing)
{
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    const std::string ticket = ServedTicket("checked-beside", "setup.sh", {{"setup.sh", "#!/bin/sh\nexit 0\n"}});
    ShellGuiTest::SteppedRoot window(800, 400);
    DownloadsPanel& page = MakePage();
    window.root->AddChild(&page);
    ASSERT_TRUE(AddAndCompleteAll(page, {ticket}));
    DownloadPanel& row = *page.GetRow(0);
    row.OnTimer();
    const fs::path installer = fs::path(row.GetAggregate()->GetPackageFolder().Str()) / "setup.sh";
    ASSERT_EQ(truncate(installer.c_str(), off_t(1) << 30), 0);
    const auto checking = [&] {
        row.OnTimer();
        return LabelText(row, "StatsLabel").find(DownloadPanel::kCheckingInstallerText) != std::string::npos;
    };
    const VCtrl::TPoint<int> run = CentreInRoot(*Button(row, "Run"), *window.root);
    window.root->OnMouseMove(run, 0);
    EXPECT_FALSE(checking());
    PlayOnTheRowsClock(*window.root, run, ShellGuiTest::kSingleClick);
    EXPECT_TRUE(checking());
    PlayOnTheRowsClock(*window.root, run, ShellGuiTest::kSingleClick);
    while (InstallerBeingChecked(SString(installer.string())))
        g_main_context_iteration(nullptr, TRUE);
    EXPECT_FALSE(checking());
    EXPECT_TRUE(m_started.empty());
    ASSERT_EQ(m_messages.size(), 1u) << "a refusal for each request";
    EXPECT_NE(m_messages[0].find("its CRC does not match"), std::string::npos) << m_messages[0];
    m_messages.clear();
    window.root->RemoveChild(&page);
}

// A press on Run stands while the running application lists its package: once the installer has
// been read beside the main loop, nothing starts (and nothing is told) for a row cleared
// meanwhile, nor once the application has quit. Each moves on as the read ends, before its result
// is acted on. The installers lie in their folders before their tickets come, found whole by their
// CRC; the cleared one as large as installers come (1.5 GiB, sparse), the others just over what
// is read at once.
TEST_F(DownloadsPage, NothingStartsForARowClearedOrAnApplicationQuitWhileItsInstallerWasChecked)
{
    const ZpTest::RowDeadline deadline(std::chrono::seconds(120));
    const std::string head = "#!/bin/sh\nexit 0\n";
    const struct {
        const char* name;
        off_t size;
        std::function<void(DownloadPanel&)> meanwhile;
        bool starts;
    } cases[] = {
        {"nothing", off_t(2) << 20, [](DownloadPanel&) {}, true},
        {"the row cleared", off_t(3) << 29, [](DownloadPanel& row) { Click(Button(row, "Clear")); }, false},
        {"the application quit", off_t(2) << 20, [](DownloadPanel&) { Pellucor::DestroyInstance(); }, false},
    };
    std::vector<std::string> tickets, installers;
    for (const auto& c : cases) {
        const fs::path installer = fs::path(DownloadLocationPath().Str()) / c.name / "setup.sh";
        ZpTest::WriteFileBytes(installer, head);
        ASSERT_EQ(truncate(installer.c_str(), c.size), 0);
        installers.push_back(installer.string());
        tickets.push_back(Ticket(c.name, DescriptorXml(s_rig->HttpsUrl(c.name), c.name, "setup.sh", c.name,
                                                       {{"setup.sh", head, CrcOfHeadAndZeros(head, c.size)}})));
    }
    DownloadsPanel& page = MakePage();
    ASSERT_TRUE(AddAndCompleteAll(page, tickets));
    Tick();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const VObjectRef<DownloadPanel> row(page.GetRow(static_cast<int>(i)));
        ASSERT_EQ(row->GetRunTip(), "Run installer");
        m_started.clear();
        SetInstallerReadHook([&] { c.meanwhile(*row); });
        Click(Button(*row, "Run"));
        EXPECT_TRUE(InstallerBeingChecked(SString(installers[i])));
        while (InstallerBeingChecked(SString(installers[i])))
            g_main_context_iteration(nullptr, TRUE);
        SetInstallerReadHook(nullptr);
        EXPECT_EQ(m_started, c.starts ? std::vector<std::string>{installers[i] + "|"} : std::vector<std::string>{});
        EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    }
}

// Pause offered on a package some of whose files have failed while another still comes: the press
// pauses it, and the Run offered then resumes it. Neither asks to try the failed files again, which
// the button offers only once the package has finished.
TEST_F(DownloadsPage, PauseAndRunDoWhatTheyOfferWhileFailedFilesWait)
{
    const std::string name = "failing-while-held";
    const std::string ticket = Ticket(name, DescriptorXml(s_rig->PyHttpsUrl("held"), name, "", name,
                                                          {{"stall-1000000", "x"}, {"missing.bin", "y"}}, "1000001"));
    ShellGuiTest::SteppedRoot window(800, 400);
    DownloadsPanel::AddDownloadTickets({ticket});
    VObjectRef<DownloadAggregate> package = Manager().FindPackage(SString(ticket));
    ASSERT_TRUE(package);
    ASSERT_TRUE(UpdateUntil([&] { return package->HasFailures(); }));
    ASSERT_FALSE(package->IsFinished()) << "the held file still comes";
    DownloadsPanel& page = MakePage();
    window.root->AddChild(&page);
    DownloadPanel& row = *page.GetRow(0);
    const VCtrl::TPoint<int> run = CentreInRoot(*Button(row, "Run"), *window.root);
    window.root->OnMouseMove(run, 0);
    for (const bool paused : {true, false}) {
        row.OnTimer();
        g_seconds += 1.0;
        ASSERT_EQ(row.GetRunTip(), paused ? "Pause" : "Run");
        ControlsTest::ClickThroughRoot(*window.root, run);
        EXPECT_EQ(package->IsPaused(), paused);
    }
    EXPECT_TRUE(m_questions.empty()) << "a retry was asked where the button offered Pause or Run";
    window.root->RemoveChild(&page);
}

// Each offer acts only toward what it offered, whatever another path (the engine, a second
// control) did since the row last showed the package: Pause, pressed on a package paused
// meanwhile, leaves it paused; Run, pressed on one resumed meanwhile, leaves it running.
TEST_F(DownloadsPage, PauseAndRunNeverUndoWhatAnotherPathDidMeanwhile)
{
    ShellGuiTest::SteppedRoot window(800, 400);
    VObjectRef<DownloadAggregate> package = HeldPackage("paused-elsewhere");
    ASSERT_TRUE(package);
    DownloadsPanel& page = MakePage();
    window.root->AddChild(&page);
    DownloadPanel& row = *page.GetRow(0);
    const VCtrl::TPoint<int> run = CentreInRoot(*Button(row, "Run"), *window.root);
    window.root->OnMouseMove(run, 0);
    for (const bool pauseOffered : {true, false}) {
        SCOPED_TRACE(pauseOffered ? "Pause offered" : "Run offered");
        row.OnTimer();
        g_seconds += 1.0;
        ASSERT_EQ(row.GetRunTip(), pauseOffered ? "Pause" : "Run");
        package->TogglePause(); // the other path; the row still offers what it showed
        ControlsTest::ClickThroughRoot(*window.root, run);
        EXPECT_EQ(package->IsPaused(), pauseOffered);
    }
    window.root->RemoveChild(&page);
}

// Run on a complete package is one box per press whatever fails: the folder of a package without
// an installer that cannot be shown, an installer refused or not opened whose folder cannot be
// shown either. The box is the first failure's.
TEST_F(DownloadsPage, ARunThatFailsIsToldInOneBox)
{
    DesktopHandOff desktop;
    desktop.showInFileManager = [this](const SString& path) {
        m_shown.push_back(path.Str());
        return false;
    };
    desktop.openWithDefaultApplication = [](const SString&) { return false; };
    SetDesktopHandOff(desktop);
    const std::string bytes = ZpTest::RandomBytes(1000, 21);
    const struct {
        const char* name;
        const char* installer;
        const char* file;
        const char* box; // after "Zarn Pellucor could not ", <path> standing for the folder or installer
    } cases[] = {
        {"guide", "", "Guide.pdf", "show <folder>."},
        {"missing", "NotThere.pkg", "data.bin", "run <installer>. It was not started: it is missing."},
        {"unopened", "Setup.exe", "Setup.exe", "open <installer>."},
    };
    DownloadsPanel& page = MakePage();
    std::vector<std::string> tickets;
    for (const auto& c : cases)
        tickets.push_back(ServedTicket(std::string("one-box-") + c.name, c.installer, {{c.file, bytes}}));
    ASSERT_TRUE(AddAndCompleteAll(page, tickets));
    Tick();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        DownloadPanel& row = *page.GetRow(static_cast<int>(i));
        ASSERT_EQ(row.GetRunTip(), "Run installer");
        const std::string folder = row.GetAggregate()->GetPackageFolder().Str();
        std::string box = c.box;
        const std::string path = box.find("<folder>") != std::string::npos ? folder : folder + "/" + c.installer;
        box.replace(box.find('<'), box.find('>') + 1 - box.find('<'), "\"" + path + "\"");
        m_shown.clear();
        Click(Button(row, "Run"));
        SettleRuns();
        EXPECT_EQ(m_messages, std::vector<std::string>{"Something went wrong!: Zarn Pellucor could not " + box});
        EXPECT_EQ(m_shown, std::vector<std::string>{folder}) << "the folder is tried once";
        m_messages.clear();
    }
}

TEST_F(DownloadsPage, ASingleFileRowMeasuresItsTransferAndPausesResumesAndClears)
{
    // 16 bytes of an announced 2,000,000, then silence: the transfer stays where it is.
    Manager().AddDownload(SString(s_rig->PyHttpsUrl("stall-after-headers/2000000")), DownloadLocationPath(),
                          SString("stalled.bin"));
    VObjectRef<DownloadAggregate> package =
        Manager().FindPackage(SString(s_rig->PyHttpsUrl("stall-after-headers/2000000")));
    ASSERT_TRUE(package);
    ASSERT_TRUE(UpdateUntil([&] { return package->GetBytesDownloaded() == 16; }));

    // A row made while its package transfers has measured nothing until its first sample; it
    // checks no files, and counts none of the bytes that were there before it.
    DownloadsPanel& page = MakePage();
    ASSERT_EQ(page.GetRowCount(), 1) << "rows exist as soon as the page does";
    DownloadPanel& row = *page.GetRow(0);
    Tick();
    EXPECT_EQ(LabelText(row, "ProductName"), "Downloading stalled.bin");
    EXPECT_EQ(LabelText(row, "StatsLabel"), "Download starting...");
    g_seconds += 0.4;
    Tick();
    EXPECT_EQ(LabelText(row, "StatsLabel"), "Download starting...") << "0.4 s: no sample yet";
    g_seconds += 0.1;
    Tick();
    EXPECT_EQ(LabelText(row, "StatsLabel"), "Download starting...")
        << "the first sample: the 16 bytes from before the row are no transfer since";
    EXPECT_NEAR(Fraction(row), 16.0 / 2000000.0, 1e-6);

    Click(Button(row, "Run"));
    Tick();
    EXPECT_TRUE(package->IsPaused());
    EXPECT_EQ(LabelText(row, "ProductName"), "Downloading stalled.bin (Paused)");
    EXPECT_EQ(LabelText(row, "StatsLabel"), "Downloaded: 0.0/1.9 MB | Time remaining: Unknown...");
    EXPECT_TRUE(HasStyle(Button(row, "Run"), "RunButtonStyle"));
    EXPECT_EQ(row.GetRunTip(), "Run");
    EXPECT_FALSE(Button(row, "Reveal")->IsVisible());

    Click(Button(row, "Run"));
    Tick();
    EXPECT_FALSE(package->IsPaused());
    EXPECT_EQ(LabelText(row, "StatsLabel"), "Download starting...")
        << "no figures until a sample of the transfer since";
    EXPECT_TRUE(HasStyle(Button(row, "Run"), "PauseButtonStyle"));
    EXPECT_EQ(Button(row, "Run")->GetText().Str(), "\u275A\u275A") << "pause";
    EXPECT_EQ(row.GetRunTip(), "Pause");

    // Clear asks twice; No to the data question keeps the partial file.
    m_answers = {true, false};
    Click(Button(row, "Clear"));
    EXPECT_EQ(m_questions,
              (std::vector<std::string>{
                  "This download is still in progress. Are you sure you wish to remove this download package?",
                  "Do you want to delete the data that has already been downloaded?"}));
    EXPECT_TRUE(package->IsRemoved());
    EXPECT_FALSE(package->GetDeleteDataOnRemoval());
    ASSERT_TRUE(TickUntil([&] { return page.GetRowCount() == 0; }));
}

TEST_F(DownloadsPage, AnswersToTheClearQuestions)
{
    const struct {
        std::vector<bool> answers;
        bool removed;
        bool deleteData;
        size_t questions;
    } cases[] = {{{false}, false, false, 1}, {{true, true}, true, true, 2}, {{true, false}, true, false, 2}};
    for (const auto& c : cases) {
        // A package of nothing run yet: still in progress.
        VObjectRef<DownloadAggregate> package(
            new DownloadFileAggregate(SString(s_rig->HttpsUrl("never.bin")), DownloadLocationPath(), SString()));
        VObjectRef<DownloadPanel> row(new DownloadPanel());
        row->SetAggregate(package);
        m_questions.clear();
        m_answers.assign(c.answers.begin(), c.answers.end());
        Click(Button(*row, "Clear"));
        EXPECT_EQ(m_questions.size(), c.questions);
        EXPECT_EQ(package->IsRemoved(), c.removed);
        EXPECT_EQ(package->GetDeleteDataOnRemoval(), c.deleteData);
    }
}

TEST_F(DownloadsPage, ARemovedPackagesRowHidesItsButtonsAndLine)
{
    VObjectRef<DownloadAggregate> package(
        new DownloadFileAggregate(SString(s_rig->HttpsUrl("never.bin")), DownloadLocationPath(), SString()));
    VObjectRef<DownloadPanel> row(new DownloadPanel());
    row->SetAggregate(package);
    package->Remove(false);
    row->OnTimer();
    EXPECT_EQ(LabelText(*row, "ProductName"), "Downloading never.bin (Removing package, please wait...)");
    for (const char* part : {"ButtonPanel", "StatsLabel", "ProgressBar"})
        EXPECT_FALSE(row->FindChildByName(part, true)->IsVisible()) << part;

    // Without a package a row keeps its first texts and its buttons do nothing.
    VObjectRef<DownloadPanel> empty(new DownloadPanel());
    empty->OnTimer();
    for (const char* button : {"Run", "Clear", "Reveal"})
        Click(Button(*empty, button));
    EXPECT_EQ(LabelText(*empty, "StatsLabel"), "Checking status of files already downloaded...");
    EXPECT_EQ(LabelText(*empty, "ProductName"), "");
    EXPECT_TRUE(m_questions.empty() && m_shown.empty() && m_opened.empty() && m_started.empty());
}

TEST_F(DownloadsPage, AFailedFileOffersTheRetryWhichFinishesThePackage)
{
    const std::string good = ZpTest::RandomBytes(5000, 4), bad = ZpTest::RandomBytes(7000, 5);
    // The descriptor promises `good`, the server has other bytes: every attempt fails its CRC.
    s_rig->PutFile("retry/ok.bin", good);
    s_rig->PutFile("retry/late.bin", bad);
    // Credentials in the address, which the server ignores: the report on disk must not hold them.
    const auto withCredentials = [](std::string url, const char* password) {
        return url.insert(url.find("://") + 3, std::string("alice:") + password + "@");
    };
    const std::string ticket =
        Ticket("retry", DescriptorXml(withCredentials(s_rig->HttpsUrl("retry"), "s3cret"), "retry", "", "Retry package",
                                      {{"ok.bin", good}, {"late.bin", good}}, "12000"));
    DownloadsPanel& page = MakePage();
    DownloadsPanel::AddDownloadTickets({ticket});
    ASSERT_TRUE(TickUntil([&] {
        DownloadPanel* row = page.GetRow(0);
        return row && row->GetAggregate()->IsFinished() && !row->GetAggregate()->HasRunningJobs();
    }));
    Tick();
    DownloadPanel& row = *page.GetRow(0);
    EXPECT_EQ(LabelText(row, "ProductName"), "Retry package (With errors)");
    EXPECT_EQ(LabelText(row, "StatsLabel"), "Downloaded: 0.0/0.0 MB | 1 files failed to download properly");
    EXPECT_FLOAT_EQ(Fraction(row), 1.0f);
    EXPECT_TRUE(Button(row, "Reveal")->IsVisible());
    EXPECT_EQ(row.GetRunTip(), "Run");

    // No: the report is written and nothing else happens.
    Click(Button(row, "Run"));
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0].rfind("Some of the files have failed to download properly.", 0), 0u);
    EXPECT_NE(m_questions[0].find("\n * The files may becoming corrupt in transit\n\n"), std::string::npos);
    EXPECT_NE(m_questions[0].find("alternatives\nWould you like to retry the downloads now?"), std::string::npos);
    const std::string logPath = DownloadPanel::ErrorLogPath(*row.GetAggregate()).Str();
    const std::string log = ZpTest::ReadFileBytes(logPath);
    EXPECT_EQ(log.rfind(withCredentials(s_rig->HttpsUrl("retry/late.bin"), "[redacted]") + " -> ", 0), 0u) << log;
    EXPECT_EQ(fs::status(logPath).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(log.substr(log.size() - 2), "\n\n") << "the report's lines and one line break";
    EXPECT_TRUE(row.GetAggregate()->HasFailures());

    // Yes, with the right file on the server now: the package finishes.
    s_rig->PutFile("retry/late.bin", good);
    m_answers = {true};
    Click(Button(row, "Run"));
    ASSERT_TRUE(TickUntil([&] { return row.GetAggregate()->IsComplete(); }));
    Tick();
    EXPECT_EQ(LabelText(row, "StatsLabel"), "Downloaded: 0.0/0.0 MB");
}

// A disk that refuses the files says so in the row, in place of figures that stand still, and
// in one box for the package.
TEST_F(DownloadsPage, ADiskThatRefusesFilesIsNamedInTheRowAndOneBox)
{
    using Fault = VInternet::FileDownloader::DiskFault;
    const std::string ticket = ServedTicket(
        "diskfull", "", {{"a.bin", ZpTest::RandomBytes(3000, 11)}, {"b.bin", ZpTest::RandomBytes(3000, 12)}});
    DownloadsPanel& page = MakePage();
    VInternet::FileDownloader::InjectDiskFault(Fault::kWrite, ENOSPC);
    DownloadsPanel::AddDownloadTickets({ticket});
    const bool failed = TickUntil([&] {
        DownloadPanel* row = page.GetRow(0);
        return row && row->GetAggregate()->IsFinished() && !row->GetAggregate()->HasRunningJobs();
    });
    VInternet::FileDownloader::InjectDiskFault(Fault::kNone, 0);
    ASSERT_TRUE(failed);
    Tick();
    DownloadPanel& row = *page.GetRow(0);
    const std::string problem = "The disk holding " + row.GetAggregate()->GetPackageFolder().Str() + " is full";
    const std::string stats = LabelText(row, "StatsLabel");
    EXPECT_EQ(stats.rfind("Downloaded: ", 0), 0u) << stats;
    EXPECT_EQ(stats.substr(stats.find(" | ") + 3), problem);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find(": " + problem + "."), std::string::npos) << m_messages[0];
    m_messages.clear();
}

// Packages kept at the last run whose place is not there at this start stay with it: one whose
// drive is away waits, and its row says why, that it goes on once the drive is back and what it
// held there as it last knew it; one whose folder cannot be used says why, in its row and one box,
// and the Run button retries it, which goes on in that folder once it is put right; one whose
// record of its place cannot be read says so, in its row and one box. The waiting one may still
// be cleared.
TEST_F(DownloadsPage, KeptPackagesWhosePlaceIsNotThereSayWhyAndWait)
{
    const fs::path kept = ShellServices().RunningDownloadsPath().Str();
    fs::remove_all(kept);
    const std::string away = "/media/zp-absent-stick/Zarnworks";
    ZpTest::WriteFileBytes(kept / "Away.zarndownload",
                           DescriptorXml(s_rig->HttpsUrl("away"), "Away", "", "Away", {{"a.bin", "a"}}, "3670016"));
    ZpTest::WriteFileBytes(kept / "Away.zarndownload.location",
                           away + "\t/media/zp-absent-stick\t/\text4\t/dev/zp-absent\t\nheld\t2000000\n");
    s_rig->PutFile("kept/h.bin", "h");
    const std::string url = s_rig->HttpsUrl("kept/h.bin");
    const fs::path folder = m_dir / "Held";
    const fs::path hidden = m_dir / ".hidden-store";
    fs::create_directories(hidden);
    fs::create_directory_symlink(hidden, folder); // a link to a hidden folder in its place
    ZpTest::WriteFileBytes(kept / "h.partdl", url + "\n" + folder.string() + "\nh.bin");
    ZpTest::WriteFileBytes(kept / "Unread.zarndownload",
                           DescriptorXml(s_rig->HttpsUrl("unread"), "Unread", "", "Unread", {{"u.bin", "u"}}));
    ZpTest::WriteFileBytes(kept / "Unread.zarndownload.location", "a record damaged");
    Manager().RestorePendingDownloads();
    DownloadsPanel& page = MakePage();
    Tick();
    Tick();
    ASSERT_EQ(page.GetRowCount(), 3);
    DownloadPanel& waiting = *page.GetRow(0);
    DownloadPanel& unread = *page.GetRow(1);
    DownloadPanel& held = *page.GetRow(2);

    EXPECT_EQ(LabelText(waiting, "ProductName"), "Away (Waiting for its drive: it goes on once the drive is back)");
    EXPECT_EQ(LabelText(waiting, "StatsLabel"), "Downloaded: 1.9/3.5 MB | Its drive is away: " + away + "/Away")
        << "what it held on the drive, as it last knew it";
    EXPECT_NEAR(Fraction(waiting), 2000000.0 / 3670016.0, 1e-4);
    EXPECT_EQ(waiting.GetRunTip(), "Run");

    EXPECT_EQ(LabelText(unread, "ProductName"), "Unread (Stopped: where it was set up cannot be read)");
    const std::string unreadStats = LabelText(unread, "StatsLabel");
    const std::string unreadProblem = "Where this download was set up cannot be read: a retry starts it in \"" +
                                      DownloadLocationPath().Str() +
                                      "\", and what it downloaded before may lie in another folder (its record: " +
                                      (kept / "Unread.zarndownload.location").string() + ")";
    EXPECT_EQ(unreadStats.substr(unreadStats.find(" | ") + 3), unreadProblem);

    const std::string problem = "\"" + folder.string() + "\" is a hidden folder";
    EXPECT_EQ(LabelText(held, "ProductName"), "Downloading h.bin (Stopped: retry with \u25B6 once this is put right)");
    const std::string heldStats = LabelText(held, "StatsLabel");
    EXPECT_EQ(heldStats.substr(heldStats.find(" | ") + 3), problem);
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_NE(m_messages[0].find(": " + unreadProblem + "."), std::string::npos) << m_messages[0];
    EXPECT_NE(m_messages[1].find(": " + problem + "."), std::string::npos) << m_messages[1];
    m_messages.clear();

    // Run on the waiting row says why nothing goes on, as its line does.
    Click(Button(waiting, "Run"));
    EXPECT_EQ(m_messages,
              std::vector<std::string>{"This download waits for its drive: Its drive is away: \"" + away +
                                       "/Away\". The folder \"" + away +
                                       "\" is no longer the one it was: the drive or share that held it has gone. The "
                                       "download goes on by itself once the drive is back."});
    m_messages.clear();

    Click(Button(held, "Run"));
    Tick();
    EXPECT_EQ(m_messages.size(), 1u) << "a retry while the folder is still wrong says so again";
    m_messages.clear();
    fs::remove(folder);
    fs::create_directories(folder);
    Click(Button(held, "Run"));
    EXPECT_TRUE(TickUntil([&] { return held.GetAggregate()->IsComplete(); }));
    EXPECT_EQ(ZpTest::ReadFileBytes(folder / "h.bin"), "h");
    EXPECT_TRUE(waiting.GetAggregate()->GetActiveProgress(true).empty()) << "nothing fetched while its drive is away";

    m_answers = {true, false};
    Click(Button(waiting, "Clear"));
    EXPECT_TRUE(waiting.GetAggregate()->IsRemoved());
}

// Asked for again (here a copy of its ticket), a listed package is not added twice: its row is
// selected instead.
TEST_F(DownloadsPage, ATicketAskedForAgainSelectsItsRow)
{
    const std::string first = ServedTicket("again-1", "", {{"a.bin", ZpTest::RandomBytes(1000, 13)}});
    const std::string second = ServedTicket("again-2", "", {{"b.bin", ZpTest::RandomBytes(1000, 14)}});
    DownloadsPanel& page = MakePage();
    DownloadsPanel::AddDownloadTickets({first, second});
    Tick();
    ASSERT_EQ(page.GetRowCount(), 2);
    const auto& rows = page.GetTable()->GetPanel();
    EXPECT_FALSE(rows->IsRowSelected(0));

    const fs::path copy = m_dir / "copy" / "again-1.zarndownload";
    ZpTest::WriteFileBytes(copy, ZpTest::ReadFileBytes(first));
    DownloadsPanel::AddDownloadTickets({copy.string()});
    Tick();
    EXPECT_EQ(page.GetShownKeys(), (std::vector<std::string>{first, second}));
    EXPECT_TRUE(rows->IsRowSelected(0));
    EXPECT_FALSE(rows->IsRowSelected(1));
}

// Two tickets of one product line for one folder that both name a file: the later is listed,
// and while the earlier (paused here) has not completed its row says for which it waits; once the
// earlier is resumed both complete.
TEST_F(DownloadsPage, ATicketSharingFilesWithAnUnfinishedOneSaysForWhichItWaits)
{
    const std::string shared = ZpTest::RandomBytes(3000, 41);
    const std::vector<std::pair<std::string, std::vector<Entry>>> lines = {
        {"Lib Part 1", {{"Docs/readme.pdf", shared}, {"one.bin", ZpTest::RandomBytes(2000, 42)}}},
        {"Lib Part 2", {{"Docs/readme.pdf", shared}, {"two.bin", ZpTest::RandomBytes(2000, 43)}}},
    };
    std::vector<std::string> tickets;
    for (const auto& [description, entries] : lines) {
        const std::string web = "line-" + std::to_string(tickets.size() + 1);
        for (const Entry& entry : entries)
            s_rig->PutFile(web + "/" + entry.filePath, entry.bytes);
        tickets.push_back(Ticket(web, DescriptorXml(s_rig->HttpsUrl(web), "Line Library", "", description, entries)));
    }
    DownloadsPanel& page = MakePage();
    DownloadsPanel::AddDownloadTickets({tickets[0]});
    Manager().FindPackage(SString(tickets[0]))->TogglePause();
    DownloadsPanel::AddDownloadTickets({tickets[1]});
    Tick();
    ASSERT_EQ(page.GetShownKeys(), tickets);
    DownloadPanel& later = *page.GetRow(1);
    EXPECT_EQ(LabelText(later, "ProductName"),
              "Lib Part 2 (Waiting for \"Lib Part 1\" to finish: both have files of the same names in this folder)");
    EXPECT_EQ(LabelText(later, "StatsLabel"), "Downloaded: 0.0/? MB | In queue...");
    EXPECT_FALSE(later.GetAggregate()->HasRunningJobs());
    // Queued as any package waiting its turn: its button pauses it, where a Run that did nothing stood.
    EXPECT_EQ(later.GetRunTip(), "Pause");

    page.GetRow(0)->GetAggregate()->TogglePause();
    ASSERT_TRUE(TickUntil([&] { return later.GetAggregate()->IsComplete(); }));
    EXPECT_TRUE(page.GetRow(0)->GetAggregate()->IsComplete());
    Tick();
    EXPECT_EQ(LabelText(later, "ProductName").rfind("Lib Part 2 (100%", 0), 0u) << LabelText(later, "ProductName");
}

// A ticket waiting for another whose only file already lies in its place (the earlier ticket's
// file, or the user's copy): nothing tells yet that it is the download's (its CRC is read when its
// turn comes), so the bar of the waiting row says waiting, not done, and its figures count none
// of it; once the earlier ticket completes, the file is read, found right, and the row completes.
TEST_F(DownloadsPage, AWaitingRowsBarSaysWaitingWhereItsOnlyFileIsInPlace)
{
    const std::string shared = ZpTest::RandomBytes(300000, 45);
    const std::vector<std::pair<std::string, std::vector<Entry>>> lines = {
        {"Kit Part 1", {{"Docs/readme.pdf", shared}, {"one.bin", ZpTest::RandomBytes(2000, 46)}}},
        {"Kit Part 2", {{"Docs/readme.pdf", shared}}},
    };
    std::vector<std::string> tickets;
    for (const auto& [description, entries] : lines) {
        const std::string web = "kit-" + std::to_string(tickets.size() + 1);
        size_t size = 0;
        for (const Entry& entry : entries) {
            s_rig->PutFile(web + "/" + entry.filePath, entry.bytes);
            size += entry.bytes.size();
        }
        tickets.push_back(Ticket(
            web, DescriptorXml(s_rig->HttpsUrl(web), "Kit Library", "", description, entries, std::to_string(size))));
    }
    ZpTest::WriteFileBytes(fs::path(DownloadLocationPath().Str()) / "Kit Library" / "Docs" / "readme.pdf", shared);
    DownloadsPanel& page = MakePage();
    DownloadsPanel::AddDownloadTickets({tickets[0]});
    ASSERT_TRUE(TickUntil([&] { return Manager().FindPackage(SString(tickets[0])); }));
    Manager().FindPackage(SString(tickets[0]))->TogglePause();
    DownloadsPanel::AddDownloadTickets({tickets[1]});
    ASSERT_TRUE(TickUntil([&] { return page.GetRowCount() == 2; }));
    Tick();
    DownloadPanel& later = *page.GetRow(1);
    EXPECT_EQ(LabelText(later, "ProductName").rfind("Kit Part 2 (Waiting for \"Kit Part 1\"", 0), 0u)
        << LabelText(later, "ProductName");
    EXPECT_EQ(LabelText(later, "StatsLabel"), "Downloaded: 0.0/0.3 MB | In queue...");
    EXPECT_EQ(Fraction(later), 0.0f);

    page.GetRow(0)->GetAggregate()->TogglePause();
    ASSERT_TRUE(TickUntil([&] { return later.GetAggregate()->IsComplete(); }));
    Tick();
    EXPECT_EQ(Fraction(later), 1.0f);
    EXPECT_EQ(LabelText(later, "StatsLabel"), "Downloaded: 0.3/0.3 MB");
}

// A ticket waiting for one that stopped with errors says that it waits for the user's retry or
// removal of that one ("to finish" would never come without the user), naming the buttons of that
// row as the user sees them. At the window's default width the whole line shows; where the row is
// narrower, it is shortened in its middle, so that the package's name and what to do stay
// readable. Once the user retries the other with its play button and its file is served, both
// complete.
TEST_F(DownloadsPage, ATicketWaitingForOneThatStoppedWithErrorsSaysItWaitsForTheUser)
{
    const std::string shared = ZpTest::RandomBytes(3000, 47);
    s_rig->PutFile("omega/Docs/shared.pdf", shared);
    const std::string zeta =
        Ticket("zeta", DescriptorXml(s_rig->HttpsUrl("zeta"), "Greek", "", "Quellan Synth Factory Library",
                                     {{"Docs/shared.pdf", shared}}));
    const std::string omega =
        Ticket("omega", DescriptorXml(s_rig->HttpsUrl("omega"), "Greek", "", "Quellan Synth Expansion Pack",
                                      {{"Docs/shared.pdf", shared}}));
    DownloadsPanel& page = MakePage();
    page.SetBounds(0, 0, 1150, 520); // the page at the window's default size
    DownloadsPanel::AddDownloadTickets({zeta, omega});
    ASSERT_TRUE(TickUntil([&] {
        const auto first = Manager().FindPackage(SString(zeta));
        return page.GetRowCount() == 2 && first && first->IsFinished() && !first->HasRunningJobs();
    }));
    Tick();
    DownloadPanel& stopped = *page.GetRow(0);
    DownloadPanel& waiting = *page.GetRow(1);
    const std::string line =
        "Quellan Synth Expansion Pack (Waiting for \"Quellan Synth Factory Library\", which stopped "
        "with errors: retry it with \u25B6 or remove it with \u2715)";
    EXPECT_EQ(LabelText(waiting, "ProductName"), line);
    EXPECT_EQ(DrawnText(waiting, "ProductName"), line) << "whole at the default width";
    // The buttons it names, as the stopped row shows them.
    EXPECT_EQ(LabelText(stopped, "ProductName"), "Quellan Synth Factory Library (With errors)");
    EXPECT_EQ(Button(stopped, "Run")->GetText().Str(), "\u25B6");
    EXPECT_EQ(stopped.GetRunTip(), "Run");
    EXPECT_EQ(Button(stopped, "Clear")->GetText().Str(), "\u2715");

    page.SetBounds(0, 0, 800, 520);
    const std::string shortened = DrawnText(waiting, "ProductName");
    EXPECT_LT(shortened.size(), line.size());
    EXPECT_EQ(shortened.rfind("Quellan Synth Expansion Pack (Waiting", 0), 0u) << shortened;
    EXPECT_TRUE(shortened.ends_with("retry it with \u25B6 or remove it with \u2715)")) << shortened;
    EXPECT_NE(shortened.find("..."), std::string::npos) << shortened;

    s_rig->PutFile("zeta/Docs/shared.pdf", shared);
    m_answers = {true};
    Click(Button(stopped, "Run"));
    ASSERT_EQ(m_questions.size(), 1u);
    ASSERT_TRUE(TickUntil([&] { return Manager().FindPackage(SString(omega))->IsComplete(); }));
    EXPECT_TRUE(Manager().FindPackage(SString(zeta))->IsComplete());
}

TEST_F(DownloadsPage, RowsFollowTheManagersListWhenAPackageGoes)
{
    DownloadsPanel& page = MakePage();
    const std::string first = ServedTicket("follow-1", "", {{"a.bin", ZpTest::RandomBytes(1000, 6)}});
    const std::string second = ServedTicket("follow-2", "", {{"b.bin", ZpTest::RandomBytes(1000, 7)}});
    DownloadsPanel::AddDownloadTickets({first, second, first});
    Tick();
    EXPECT_EQ(page.GetShownKeys(), (std::vector<std::string>{first, second})) << "a key listed once";
    ASSERT_TRUE(TickUntil([&] { return Manager().FindPackage(SString(first))->IsComplete(); }));
    DownloadPanel* secondRow = page.GetRow(1);
    Tick();
    EXPECT_EQ(page.GetRow(1), secondRow) << "no rebuild while the list stays";

    Click(Button(*page.GetRow(0), "Clear"));
    ASSERT_TRUE(TickUntil([&] { return page.GetRowCount() == 1; }));
    EXPECT_EQ(page.GetShownKeys(), std::vector<std::string>{second});
    EXPECT_EQ(page.GetRow(0)->GetAggregate(), Manager().FindPackage(SString(second)).Get());
}

// A descriptor fetched by a link, a plain one or one signed as a CDN signs it, is saved under its
// own name and becomes a package of its own.
TEST_F(DownloadsPage, ADownloadedDescriptorBecomesAPackageOfItsOwn)
{
    const struct {
        const char* what;
        std::string name;
        std::string query;
    } cases[] = {
        {"a plain link", "Inner", ""},
        {"a signed link", "SignedInner", "?Expires=1700000000&Signature=Zk~x-Ab_q8&Key-Pair-Id=K2JCJMDEHXQW5F"},
    };
    DownloadsPanel& page = MakePage();
    std::vector<std::string> handedOff;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string inner =
            ServedTicket(c.name + "-files", "", {{"c.bin", ZpTest::RandomBytes(2000, 8)}}, "Inner package");
        s_rig->PutFile("outer/" + c.name + ".zarndownload", ZpTest::ReadFileBytes(inner));
        const std::string url = s_rig->HttpsUrl("outer/" + c.name + ".zarndownload") + c.query;
        Manager().AddDownload(SString(url), DownloadLocationPath(), SString());
        handedOff.push_back((fs::path(DownloadLocationPath().Str()) / (c.name + ".zarndownload")).string());
        ASSERT_TRUE(TickUntil([&] { return page.GetShownKeys() == handedOff; }))
            << testing::PrintToString(page.GetShownKeys());
        EXPECT_EQ(ZpTest::ReadFileBytes(handedOff.back()), ZpTest::ReadFileBytes(inner)) << "the file stays";
        ASSERT_TRUE(TickUntil([&] { return Manager().FindPackage(SString(handedOff.back()))->IsComplete(); }));
    }
}

// The page may tick while the descriptor's download stands (here paused; on a busy machine also
// queued or checking) and next only once it is complete: it is handed off all the same.
TEST_F(DownloadsPage, ADescriptorThatCompletesBetweenTwoTicksIsHandedOff)
{
    const std::string inner = ServedTicket("paused-inner", "", {{"p.bin", ZpTest::RandomBytes(500, 9)}});
    // 128 KB of padding through the throttled route: about a second on its way.
    s_rig->PutFile("paused/PausedInner.zarndownload", ZpTest::ReadFileBytes(inner) + std::string(128 * 1024, ' '));
    const std::string url = s_rig->HttpsUrl("slow/paused/PausedInner.zarndownload");
    DownloadsPanel& page = MakePage();
    Manager().AddDownload(SString(url), DownloadLocationPath(), SString());
    VObjectRef<DownloadAggregate> descriptor = Manager().FindPackage(SString(url));
    ASSERT_TRUE(descriptor);
    descriptor->TogglePause();
    ASSERT_TRUE(TickUntil([&] {
        return page.GetRowCount() == 1 &&
               LabelText(*page.GetRow(0), "ProductName").find("(Paused)") != std::string::npos;
    }));
    descriptor->TogglePause();
    ASSERT_TRUE(UpdateUntil([&] { return descriptor->IsComplete(); })) << "the engine alone, no page tick";
    const std::string handedOff = (fs::path(DownloadLocationPath().Str()) / "PausedInner.zarndownload").string();
    EXPECT_TRUE(TickUntil([&] { return page.GetShownKeys() == std::vector<std::string>{handedOff}; }))
        << testing::PrintToString(page.GetShownKeys());
}

// A downloaded descriptor that cannot be read is reported in a message box; the ticks that run
// while it is up may rebuild the rows, the handing-off row among them.
TEST_F(DownloadsPage, ARowSurvivesTheRebuildWhileItsHandOffReportsAnUnreadableDescriptor)
{
    const std::string gone = ServedTicket("gone", "", {{"g.bin", ZpTest::RandomBytes(100, 13)}});
    s_rig->PutFile("broken/Broken.zarndownload", "this is no descriptor");
    const std::string url = s_rig->HttpsUrl("broken/Broken.zarndownload");
    DownloadsPanel& page = MakePage();
    DownloadsPanel::AddDownloadTickets({gone});
    ASSERT_TRUE(TickUntil([&] { return Manager().FindPackage(SString(gone))->IsComplete(); }));

    bool boxShown = false;
    SetMessageBoxFunction([&](const SString&, const SString&) {
        if (boxShown)
            return;
        boxShown = true;
        // While the box is up a package goes and the page's tick rebuilds every row.
        Manager().FindPackage(SString(gone))->Remove(false);
        Tick();
    });
    Manager().AddDownload(SString(url), DownloadLocationPath(), SString());
    ASSERT_TRUE(TickUntil([&] { return boxShown; }));
    ASSERT_TRUE(TickUntil([&] { return !Manager().FindPackage(SString(url)); }));
    Tick();
    EXPECT_EQ(page.GetShownKeys(), Manager().GetPackageKeys());
}
// A package of one 600,000-byte file fetched through the rig's throttled route, its first
// 200,000 bytes already on disk in the partial file of an earlier run: the row's text, its bar and
// the footer's figures follow the bytes received while it runs, while it is paused and after it
// resumed, counting the bytes on disk once.
TEST_F(DownloadsPage, TextBarAndFooterFollowTheBytesReceivedOfAResumedFile)
{
    const std::string bytes = ZpTest::RandomBytes(600000, 21);
    constexpr time_t kServerTime = 1700000000;
    s_rig->PutFile("resumed/r.bin", bytes, kServerTime);
    const fs::path folder = fs::path(DownloadLocationPath().Str()) / "resumed";
    fs::create_directories(folder);
    // Named by the server's date, which a resume checked by a CRC takes up.
    const std::string stamp =
        VInternet::FileDownloader::ValidatorStamp(VFoundation::VDate(kServerTime), SString()).Str();
    ZpTest::WriteFileBytes(folder / ("r.bin.partdownload." + stamp), bytes.substr(0, 200000));
    const std::string ticket = Ticket("resumed", DescriptorXml(s_rig->HttpsUrl("slow/resumed"), "resumed", "",
                                                               "Resumed Pack", {{"r.bin", bytes}}, "600000"));
    DownloadsPanel& page = MakePage();
    DownloadsPanel::AddDownloadTickets({ticket});
    VObjectRef<DownloadAggregate> package = Manager().FindPackage(SString(ticket));
    ASSERT_TRUE(package);
    const auto figures = [&] {
        float percent = 0;
        uint64_t done = 0;
        int64_t total = 0;
        bool indeterminate = false;
        Manager().GetProgressSummary({ticket}, percent, done, total, indeterminate);
        return std::make_tuple(percent, done, total);
    };
    // The number before "/" in "Downloaded: 0.3/0.6 MB ..." (MB of 1,048,576 bytes).
    const auto shownMegabytes = [&](DownloadPanel& row) {
        const std::string text = LabelText(row, "StatsLabel");
        const size_t start = text.find("Downloaded: ");
        return start == std::string::npos ? -1.0 : std::atof(text.c_str() + start + 12);
    };

    ASSERT_TRUE(TickUntil([&] {
        const auto active = package->GetActiveProgress(true);
        return page.GetRowCount() == 1 && active.size() == 1 && active[0].downloadedBytes > 300000;
    }));
    Click(Button(*page.GetRow(0), "Run")); // pause
    Tick();
    ASSERT_TRUE(package->IsPaused());
    // Bytes already in flight still land; then the count holds still.
    ASSERT_TRUE(TickUntil([&] {
        const uint64_t before = package->GetBytesReceived();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return package->GetBytesReceived() == before;
    }));
    Tick();
    DownloadPanel& row = *page.GetRow(0);
    const uint64_t received = package->GetBytesReceived();
    EXPECT_GT(received, 300000u) << "the bytes on disk and the new ones";
    EXPECT_LT(received, 600000u) << "the bytes on disk are not counted twice";
    EXPECT_NEAR(shownMegabytes(row), static_cast<double>(received) / 1048576.0, 0.051) << LabelText(row, "StatsLabel");
    EXPECT_NEAR(Fraction(row), static_cast<double>(received) / 600000.0, 1e-3);
    const auto [percent, done, total] = figures();
    EXPECT_EQ(done, received) << "the footer's bytes";
    EXPECT_EQ(total, 600000);
    EXPECT_NEAR(percent, static_cast<double>(received) / 600000.0, 1e-3);

    Click(Button(row, "Run")); // resume
    ASSERT_TRUE(TickUntil([&] { return package->IsComplete(); }, std::chrono::seconds(60)));
    Tick();
    EXPECT_EQ(package->GetBytesReceived(), 600000u);
    EXPECT_EQ(LabelText(*page.GetRow(0), "StatsLabel"), "Downloaded: 0.6/0.6 MB");
    EXPECT_EQ(std::get<1>(figures()), 600000u);
}

// A pause between two speed samples of a package: the first figures after the resume measure only
// what arrived since, over a whole interval from the resume. The sample reads the package
// folder's size, which the test sets by hand beside the file the server holds still.
TEST_F(DownloadsPage, FiguresAfterAPauseMeasureOnlyTheTransferSince)
{
    VObjectRef<DownloadAggregate> package = HeldPackage("after-pause");
    ASSERT_FALSE(HasFailure());
    const fs::path beside = fs::path(package->GetPackageFolder().Str()) / "beside.bin";
    const auto setFolderBytes = [&](size_t bytes) { ZpTest::WriteFileBytes(beside, std::string(bytes, 'x')); };
    DownloadsPanel& page = MakePage();
    DownloadPanel& row = *page.GetRow(0);
    const auto figures = [&] {
        const std::string text = LabelText(row, "StatsLabel");
        return text.substr(text.find(" | ") + 3);
    };
    Tick();
    g_seconds += DownloadPanel::kPackageSampleSeconds;
    Tick(); // the first sample
    setFolderBytes(100000);
    g_seconds += DownloadPanel::kPackageSampleSeconds / 2;
    Tick();
    Click(Button(row, "Run")); // pause
    Tick();
    ASSERT_TRUE(package->IsPaused());
    g_seconds += 600;
    Tick();

    Click(Button(row, "Run")); // resume
    Tick();
    EXPECT_EQ(figures(), "Time remaining: Unknown... | Download speed: ?")
        << "the 100,000 bytes from before the pause are no transfer since";
    setFolderBytes(150000);
    g_seconds += DownloadPanel::kPackageSampleSeconds / 2;
    Tick();
    EXPECT_EQ(figures(), "Time remaining: Unknown... | Download speed: ?") << "half an interval from the resume";
    g_seconds += DownloadPanel::kPackageSampleSeconds / 2;
    Tick();
    // 50,000 bytes in 5 s: 10 KB/sec, and (1,000,000 - 150,000) / 50,000 x 5 s = 85 s left.
    EXPECT_EQ(figures(), "Time remaining: About 1 minute | Download speed: 10 KB/sec");
}

// After a wait without a transfer (in queue, checking the files already there, failed until the
// user's retry), the first figures measure only what arrives once the transfer has started, over a
// whole interval: the bytes that reached the package folder before used to make a transfer 16 bytes
// old read "About 5 seconds | 100 KB/sec". The row and the engine are ticked apart, so the row sees
// each state for sure. The server stops each answer at a multiple of 16 bytes and holds it open;
// the folder's size is set by hand beside the file.
TEST_F(DownloadsPage, FiguresAfterAWaitMeasureOnlyTheTransferSince)
{
    const std::string bytes = ZpTest::RandomBytes(1000000, 23);
    // The engine's worker threads, alone.
    const auto waitUntil = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    const auto transferHolds = [](DownloadAggregate& package, double bytesHeld) {
        const auto active = package.GetActiveProgress(true);
        return active.size() == 1 && active[0].downloadedBytes == bytesHeld;
    };
    const struct {
        const char* name; // of the package's folder and its one file
        const char* waitText;
        // Brings the package, its row ticked once it transfers, to the wait.
        std::function<void(DownloadAggregate&, DownloadPanel&)> wait;
        std::function<void(DownloadAggregate&)> startAgain;
        double bytesHeld; // by the transfer after the wait
    } cases[] = {
        {"checking", DownloadPanel::kCheckingText, [](DownloadAggregate&, DownloadPanel&) {}, [](DownloadAggregate&) {},
         16},
        {"queued", "In queue...",
         [&](DownloadAggregate& package, DownloadPanel& row) {
             // The silent transfer ends after a second, and its file waits to be tried again: on
             // the next tick, as no hand-out between ticks gives it out meanwhile.
             VInternet::SetLowSpeedTime(1);
             ASSERT_TRUE(UpdateUntil([&] { return transferHolds(package, 16); }));
             row.OnTimer();
             Manager().SetHandOutBetweenTicks(false);
             ASSERT_TRUE(waitUntil([&] { return !package.HasRunningJobs(); }));
             Manager().SetHandOutBetweenTicks(true);
             VInternet::SetLowSpeedTime(VInternet::kDefaultLowSpeedSeconds);
         },
         [](DownloadAggregate&) {}, 32},
        {"failed", "1 files failed to download properly",
         [&](DownloadAggregate& package, DownloadPanel&) {
             ASSERT_TRUE(UpdateUntil([&] { return package.IsFinished() && !package.HasRunningJobs(); }));
             ASSERT_TRUE(package.HasFailures());
         },
         [&](DownloadAggregate& package) {
             s_rig->PutFile("after-wait/failed", bytes);
             package.Retry();
         },
         16},
    };
    struct RestoreLowSpeedTime {
        ~RestoreLowSpeedTime() { VInternet::SetLowSpeedTime(VInternet::kDefaultLowSpeedSeconds); }
    } restoreLowSpeedTime;
    DownloadsPanel& page = MakePage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The failed file is not on the server until the retry: each attempt is answered 404.
        const std::string name = c.name;
        if (name != "failed")
            s_rig->PutFile("after-wait/" + name, bytes);
        const std::string ticket = Ticket(name, DescriptorXml(s_rig->PyHttpsUrl("stall-at/16/after-wait"), name, "",
                                                              "After A Wait", {{name, bytes}}, "1000000"));
        DownloadsPanel::AddDownloadTickets({ticket});
        VObjectRef<DownloadAggregate> package = Manager().FindPackage(SString(ticket));
        ASSERT_TRUE(package);
        page.RefreshRows();
        ASSERT_EQ(page.GetRowCount(), 1);
        DownloadPanel& row = *page.GetRow(0);
        const auto statistics = [&] { return LabelText(row, "StatsLabel"); };
        const fs::path beside = fs::path(package->GetPackageFolder().Str()) / "beside.bin";
        const auto setFolderBytes = [&](size_t count) { ZpTest::WriteFileBytes(beside, std::string(count, 'x')); };

        c.wait(*package, row);
        setFolderBytes(500000);
        row.OnTimer();
        EXPECT_NE(statistics().find(c.waitText), std::string::npos) << statistics();

        c.startAgain(*package);
        ASSERT_TRUE(UpdateUntil([&] { return transferHolds(*package, c.bytesHeld); }));
        row.OnTimer();
        EXPECT_EQ(statistics().substr(statistics().find(" | ")), " | Time remaining: Unknown... | Download speed: ?")
            << "the 500,000 bytes from before the transfer are no transfer since";
        setFolderBytes(550000);
        g_seconds += DownloadPanel::kPackageSampleSeconds;
        row.OnTimer();
        // 50,000 bytes in 5 s: 10 KB/sec, and (1,000,000 - 550,016) / 50,000 x 5 s = 44.998 s left.
        EXPECT_EQ(statistics().substr(statistics().find(" | ")),
                  " | Time remaining: About 44 seconds | Download speed: 10 KB/sec");

        package->Remove(true);
        ASSERT_TRUE(UpdateUntil([&] { return Manager().GetPackageCount() == 0; }));
    }
}

// A row made while its package transfers (the page rebuilds its rows whenever the list changes)
// counts none of the bytes already in the folder as transferred: its first figures used to read
// the folder's 500,000 bytes as 100 KB/sec. The folder's size is set by hand beside the file the
// server holds still.
TEST_F(DownloadsPage, ARowMadeWhileItsPackageTransfersMeasuresOnlyTheTransferSince)
{
    VObjectRef<DownloadAggregate> package = HeldPackage("made-while");
    ASSERT_FALSE(HasFailure());
    const fs::path beside = fs::path(package->GetPackageFolder().Str()) / "beside.bin";
    ZpTest::WriteFileBytes(beside, std::string(500000, 'x'));

    DownloadsPanel& page = MakePage();
    ASSERT_EQ(page.GetRowCount(), 1);
    DownloadPanel& row = *page.GetRow(0);
    const auto figures = [&] {
        const std::string text = LabelText(row, "StatsLabel");
        return text.substr(text.find(" | ") + 3);
    };
    Tick();
    EXPECT_EQ(figures(), "Time remaining: Unknown... | Download speed: ?");
    g_seconds += DownloadPanel::kPackageSampleSeconds;
    Tick();
    EXPECT_EQ(figures(), "Time remaining: Unknown... | Download speed: ?")
        << "the 500,016 bytes there when the row was made are no transfer since";
    ZpTest::WriteFileBytes(beside, std::string(550000, 'x'));
    g_seconds += DownloadPanel::kPackageSampleSeconds;
    Tick();
    // 50,000 bytes in 5 s: 10 KB/sec, and (1,000,000 - 550,016) / 50,000 x 5 s = 44.998 s left.
    EXPECT_EQ(figures(), "Time remaining: About 44 seconds | Download speed: 10 KB/sec");
}

// Removed while it transfers and asked for again at once, a ticket's row stands for the new
// package, before and after the removed one has left the list, and the new one downloads.
TEST_F(DownloadsPage, ARowFollowsATicketAskedForAgainWhileItsRemovalRuns)
{
    const std::string ticket = Ticket("asked-again", DescriptorXml(s_rig->PyHttpsUrl("held"), "asked-again", "",
                                                                   "Asked Again", {{"stall-1000000", "x"}}));
    DownloadsPanel& page = MakePage();
    DownloadsPanel::AddDownloadTickets({ticket});
    VObjectRef<DownloadAggregate> removed = Manager().FindPackage(SString(ticket));
    ASSERT_TRUE(TickUntil([&] { return removed->GetActiveProgress(true).size() == 1; }));
    m_answers = {true, false};
    Click(Button(*page.GetRow(0), "Clear"));
    ASSERT_TRUE(removed->IsRemoved());

    DownloadsPanel::AddDownloadTickets({ticket});
    Tick();
    VObjectRef<DownloadAggregate> again = Manager().FindPackage(SString(ticket));
    ASSERT_NE(again.Get(), removed.Get());
    ASSERT_EQ(page.GetRowCount(), 1);
    EXPECT_EQ(page.GetRow(0)->GetAggregate(), again.Get());
    ASSERT_TRUE(TickUntil([&] { return Manager().GetPackageCount() == 1; }));
    EXPECT_EQ(page.GetRow(0)->GetAggregate(), again.Get());
    EXPECT_TRUE(TickUntil([&] { return again->GetActiveProgress(true).size() == 1; })) << "it downloads";
}

// Between two speed samples of a package (5 s apart; the test's clock stands still, so no second
// one comes) the line's bytes follow every tick, as the footer's do; the speed stays as sampled.
TEST_F(DownloadsPage, TheByteTextFollowsEveryTickBetweenSpeedSamples)
{
    s_rig->PutFile("between-samples/b.bin", ZpTest::RandomBytes(500000, 22));
    const std::string ticket =
        Ticket("between-samples", DescriptorXml(s_rig->HttpsUrl("slow/between-samples"), "between-samples", "",
                                                "Between Samples", {{"b.bin", "x"}}, "500000"));
    DownloadsPanel& page = MakePage();
    DownloadsPanel::AddDownloadTickets({ticket});
    VObjectRef<DownloadAggregate> package = Manager().FindPackage(SString(ticket));
    ASSERT_TRUE(package);
    const auto statistics = [&] { return page.GetRowCount() == 1 ? LabelText(*page.GetRow(0), "StatsLabel") : ""; };
    const auto speedPart = [](const std::string& text) { return text.substr(text.find(" | ")); };
    ASSERT_TRUE(TickUntil([&] { return statistics().find("Download speed: ") != std::string::npos; }));
    const std::string first = statistics();
    const uint64_t received = package->GetBytesReceived();
    ASSERT_TRUE(TickUntil([&] { return package->GetBytesReceived() > received + 120000; })) << first;
    const uint64_t beforeTick = package->GetBytesReceived();
    Tick();
    const std::string later = statistics();
    EXPECT_NE(later, first) << "the bytes moved on";
    EXPECT_GE(std::atof(later.c_str() + std::strlen("Downloaded: ")),
              static_cast<double>(beforeTick) / 1048576.0 - 0.051)
        << later;
    EXPECT_EQ(speedPart(later), speedPart(first)) << "the speed waits for its sample";
}

TEST_F(DownloadsPage, AShownRunTooltipFollowsTheRowsState)
{
    const SString url(s_rig->PyHttpsUrl("stall-after-headers/2000000"));
    ShellGuiTest::SteppedRoot window(800, 400);
    VObjectRef<VCtrl::CtrlToolTip> tooltip(new VCtrl::CtrlToolTip());
    window.root->SetToolTipControl(VObjectRef<VCtrl::Ctrl>(tooltip.Get()));
    DownloadsPanel& page = MakePage();
    window.root->AddChild(&page);
    Manager().AddDownload(url, DownloadLocationPath(), SString("tip.bin"));
    ASSERT_TRUE(TickUntil([&] { return page.GetRowCount() == 1 && page.GetRow(0)->GetRunTip() == "Pause"; }));
    DownloadPanel& row = *page.GetRow(0);
    CtrlButton* run = Button(row, "Run");

    // The pointer rests on the button: its tooltip is the root's.
    VCtrl::TPoint<int> centre(run->GetRect().w / 2, run->GetRect().h / 2);
    for (const VCtrl::Ctrl* part = run; part && part != window.root.Get(); part = part->GetParent())
        centre = VCtrl::TPoint<int>(centre.x + part->GetRect().x, centre.y + part->GetRect().y);
    window.root->OnMouseMove(centre, 0);
    ASSERT_TRUE(window.root->IsToolTipOwner(run));
    EXPECT_EQ(window.root->GetToolTipText().Str(), "Pause");

    Click(run);
    Tick();
    EXPECT_EQ(window.root->GetToolTipText().Str(), "Run") << "paused: the tooltip says what a click does now";
    Click(run);
    Tick();
    EXPECT_EQ(window.root->GetToolTipText().Str(), "Pause");
    window.root->RemoveChild(&page);
    window.root->SetToolTipControl(VObjectRef<VCtrl::Ctrl>());
}

TEST_F(DownloadsPage, TheChooserAddsEachChosenDescriptorOnce)
{
    const std::string ticket = ServedTicket("chosen", "", {{"d.bin", ZpTest::RandomBytes(100, 9)}});
    std::vector<std::string> asked;
    std::vector<SString> answer{SString(ticket)};
    bool accept = true;
    DesktopHandOff desktop;
    desktop.chooseFilesToOpen = [&](const VFoundation::VString& message, const VFoundation::VString& start,
                                    const VCtrl::FileDialog::FilterList& filters,
                                    std::vector<VFoundation::VString>& paths) {
        asked.push_back(message.Str() + "|" + start.Str() + "|" + filters.GetAt(0)->GetPattern().Str() + "|" +
                        filters.GetAt(0)->GetDescription().Str());
        for (const SString& path : answer)
            paths.emplace_back(path);
        return accept;
    };
    SetDesktopHandOff(desktop);
    EXPECT_TRUE(DownloadsPanel::OpenDownloadTickets());
    EXPECT_TRUE(DownloadsPanel::OpenDownloadTickets());
    EXPECT_EQ(Manager().GetPackageKeys(), std::vector<std::string>{ticket}) << "the same descriptor twice: one package";
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "Please choose the download file|" + VFoundation::GetDownloadsDirectory().Str() +
                            "|zarndownload|Zarnworks directory structure files");
    accept = false;
    EXPECT_FALSE(DownloadsPanel::OpenDownloadTickets());
}

// A complete row above a row in progress (one of its two files done, the other held by the
// server), drawn by a root 800 x 200.
TEST_F(DownloadsPage, ThePageDrawsARowInProgressAndACompleteOne)
{
    using ZpTest::PixelNear;
    using ZpTest::Rgba;
    const std::string done = ZpTest::RandomBytes(1000000, 10);
    const std::string complete =
        ServedTicket("drawn-complete", "Setup.pkg", {{"Setup.pkg", ZpTest::RandomBytes(100000, 11)}}, "Tempo Delay 2");
    s_rig->PutFile("drawn-done.bin", done);
    const std::string inProgress =
        Ticket("drawn-progress",
               DescriptorXml(s_rig->PyHttpsUrl("held"), "drawn-progress", "", "Quellan Synth Factory Library",
                             {{"drawn-done.bin", done}, {"stall-1500000", "x"}}, "2500000"));
    DownloadsPanel::AddDownloadTickets({complete, inProgress});
    VObjectRef<DownloadAggregate> progressing = Manager().FindPackage(SString(inProgress));
    ASSERT_TRUE(UpdateUntil([&] {
        const auto active = progressing->GetActiveProgress(true);
        return progressing->GetSucceededCount() == 1 && active.size() == 1 && active[0].downloadedBytes == 16;
    }));
    ShellGuiTest::SteppedRoot window(800, 200);
    DownloadsPanel& page = MakePage();
    page.SetBounds(0, 0, 800, 200);
    window.root->AddChild(&page);
    Tick();
    DownloadPanel& row = *page.GetRow(1);
    EXPECT_EQ(LabelText(row, "StatsLabel"), "Downloaded: 1.0/2.4 MB | Time remaining: Unknown... | Download speed: ?")
        << "the bytes at once, checking no files; the speed waits for its sample";
    // What reaches the folder from now on is the transfer: 500,000 bytes more over the interval.
    ZpTest::WriteFileBytes(fs::path(progressing->GetPackageFolder().Str()) / "beside.bin", std::string(500000, 'x'));
    g_seconds += DownloadPanel::kPackageSampleSeconds;
    Tick();
    // 500,000 bytes in 5 s: 100 KB/sec, and (2,500,000 - 1,500,016) / 500,000 x 5 s = 9.99984 s left.
    EXPECT_EQ(LabelText(row, "StatsLabel"),
              "Downloaded: 1.0/2.4 MB | Time remaining: About 9 seconds | Download speed: 100 KB/sec")
        << "the folder's 1,000,016 bytes from before the row are no transfer since";
    EXPECT_NEAR(Fraction(row), 0.4f, 1e-4) << "1,000,016 of the package's 2,500,000 bytes, not one file of two";

    ZpTest::TestCanvas canvas(800, 200);
    window.DrawInto(canvas);

    const Rgba accent{52, 120, 198, 255}, track{225, 228, 232, 255}, green{64, 160, 90, 255}, orange{222, 160, 50, 255},
        white{255, 255, 255, 255};
    // Bars run from x 16 to 800 - 184 = 616, 35 to 45 below each row's top.
    EXPECT_TRUE(PixelNear(canvas, 16 + 590, 40, accent)) << "the complete row's bar is full";
    EXPECT_TRUE(PixelNear(canvas, 16 + 150, 80 + 40, accent)) << "the row in progress: its first 40 %";
    EXPECT_TRUE(PixelNear(canvas, 16 + 270, 80 + 40, track)) << "and the empty rest (45 % of 600 from its start)";
    EXPECT_TRUE(PixelNear(canvas, 16 + 450, 80 + 40, track));
    // The Run buttons (from x 632) take their state's colour; Reveal shows only when complete.
    EXPECT_TRUE(PixelNear(canvas, 632 + 5, 24 + 16, green));
    EXPECT_TRUE(PixelNear(canvas, 632 + 5, 80 + 24 + 16, orange));
    EXPECT_TRUE(ZpTest::PixelNotNear(canvas, 680 + 5, 24 + 16, white)) << "Reveal on the complete row";
    EXPECT_TRUE(PixelNear(canvas, 680 + 5, 80 + 24 + 16, {246, 247, 249, 255})) << "none on the row in progress";
    EXPECT_TRUE(PixelNear(canvas, 400, 190, white)) << "below the rows";
    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/app/shell/golden/downloads-page.png",
                                         ZpTest::ImageTolerance{4, 0.002}));
    window.root->RemoveChild(&page);
}

TEST_F(DownloadsPage, RowsKeepClearOfTheVerticalBarThroughResizes)
{
    std::vector<std::string> tickets;
    for (const char* name : {"bar-1", "bar-2", "bar-3"})
        tickets.push_back(ServedTicket(name, "", {{"e.bin", ZpTest::RandomBytes(100, 12)}}));
    DownloadsPanel::AddDownloadTickets(tickets);
    DownloadsPanel& page = MakePage();
    const int bar = page.GetTable()->GetScrollBarDim();
    const struct {
        int width, height;
        int rowWidth;
    } cases[] = {{800, 400, 800}, {800, 200, 800 - bar}, {700, 200, 700 - bar}, {900, 300, 900}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        page.SetBounds(0, 0, c.width, c.height);
        EXPECT_EQ(page.GetTable()->GetVerticalScrollBar()->IsVisible(), c.rowWidth != c.width)
            << "three rows of 80 need the bar below 240";
        for (int i = 0; i < page.GetRowCount(); ++i)
            EXPECT_EQ(page.GetRow(i)->GetWidth(), c.rowWidth) << "row " << i;
    }
}

TEST_F(DownloadsPage, TooltipsSayWhatEachButtonDoes)
{
    VObjectRef<DownloadAggregate> package(
        new DownloadFileAggregate(SString(s_rig->HttpsUrl("never.bin")), DownloadLocationPath(), SString()));
    VObjectRef<DownloadPanel> row(new DownloadPanel());
    row->SetAggregate(package);
    row->OnTimer();
    const struct {
        VCtrl::Ctrl* control;
        const char* tip;
    } cases[] = {{Button(*row, "Run"), "Pause"},
                 {Button(*row, "Clear"), "Remove download"},
                 {Button(*row, "Reveal"), "Show downloaded file"},
                 {row->FindChildByName("StatsLabel", true), "unchanged"}};
    for (const auto& c : cases) {
        ASSERT_NE(c.control, nullptr);
        EXPECT_EQ(c.control->GetToolTipProvider() != nullptr, std::string(c.tip) != "unchanged");
        const VCtrl::CToolTipProviderRequest request(c.control, VCtrl::TPoint<int>(1, 1), 0, 1);
        VFoundation::VString text("unchanged");
        VCtrl::TRect<int> anchor(1, 2, 3, 4);
        row->GetToolTipText(&request, text, anchor);
        EXPECT_EQ(text.Str(), c.tip);
        EXPECT_EQ(anchor, VCtrl::TRect<int>(1, 2, 3, 4)) << "the anchor is left alone";
    }
}

namespace {

// A package whose files, once every one has arrived, are written out to its drive: held there, as
// by a busy or slow drive, until the test lets the write-out go.
class HeldAtWriteOut : public DownloadAggregate {
public:
    using DownloadAggregate::DownloadAggregate;
    int WriteOutFiles() override
    {
        if (GetSucceededCount() == static_cast<unsigned>(GetFileCount())) {
            std::unique_lock<std::mutex> hold(m_heldLock);
            m_held = true;
            m_heldChanged.notify_all();
            m_heldChanged.wait(hold, [this] { return m_letGo; });
        }
        return DownloadAggregate::WriteOutFiles();
    }
    bool WaitUntilHeld(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> hold(m_heldLock);
        return m_heldChanged.wait_for(hold, timeout, [this] { return m_held; });
    }
    void LetGo()
    {
        const std::lock_guard<std::mutex> hold(m_heldLock);
        m_letGo = true;
        m_heldChanged.notify_all();
    }

private:
    std::mutex m_heldLock;
    std::condition_variable m_heldChanged;
    bool m_held = false;
    bool m_letGo = false;
};

// A download server of one worker for the package, stopped at its end once the package's write-out
// is let go, whatever the test found: the server waits for its worker.
struct ServerWritingOut {
    explicit ServerWritingOut(HeldAtWriteOut& held) : package(held) { server->Start(); }
    ~ServerWritingOut()
    {
        package.LetGo();
        server->StopThreads();
    }
    HeldAtWriteOut& package;
    VObjectRef<VFoundation::VJobServer> server{new VFoundation::VJobServer("DownloadServer_1", 10, 1)};
};

} // namespace

// While a package's files are written out to its drive, once every one has arrived, its row says
// so under a full bar, and offers no Pause, which would hold nothing: the Run button is gone, and
// a click that was on its way does nothing. Once written out, the row offers the installer.
TEST_F(DownloadsPage, ARowWhoseFilesAreWrittenOutSaysSoAndOffersNoPause)
{
    const std::string one = ZpTest::RandomBytes(300000, 81), two = ZpTest::RandomBytes(200000, 82);
    s_rig->PutFile("writing-out/one.bin", one);
    s_rig->PutFile("writing-out/two.bin", two);
    const std::string ticket =
        Ticket("writing-out", DescriptorXml(s_rig->HttpsUrl("writing-out"), "writing-out", "two.bin", "Written Pack",
                                            {{"one.bin", one}, {"two.bin", two}}, "500000"));
    VObjectRef<HeldAtWriteOut> package(new HeldAtWriteOut(SString(ticket), DownloadLocationPath()));
    const ServerWritingOut driver(*package);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!package->WaitUntilHeld(std::chrono::milliseconds(2))) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the files never arrived";
        if (driver.server->GetPendingJobCount() == 0)
            package->ScheduleNextJob(driver.server.Get());
    }
    VObjectRef<DownloadPanel> row(new DownloadPanel());
    row->SetAggregate(VObjectRef<DownloadAggregate>(package.Get()));
    row->OnTimer();
    EXPECT_EQ(LabelText(*row, "ProductName"), "Written Pack");
    EXPECT_EQ(LabelText(*row, "StatsLabel"), "Downloaded: 0.5/0.5 MB | Writing to the drive...");
    EXPECT_FLOAT_EQ(Fraction(*row), 1.0f);
    EXPECT_FALSE(Button(*row, "Run")->IsVisible()) << "no Pause that holds nothing";
    EXPECT_FALSE(Button(*row, "Reveal")->IsVisible());
    EXPECT_TRUE(Button(*row, "Clear")->IsVisible());
    EXPECT_EQ(row->GetRunTip().Str(), "");
    g_seconds += 10.0; // long after the button changed its offer: a press then acts on it
    row->OnRunPressed();
    Click(Button(*row, "Run"));
    EXPECT_FALSE(package->IsPaused());

    package->LetGo();
    ASSERT_TRUE(TickUntil([&] {
        row->OnTimer();
        return package->IsComplete();
    }));
    row->OnTimer();
    EXPECT_EQ(LabelText(*row, "StatsLabel"), "Downloaded: 0.5/0.5 MB");
    EXPECT_TRUE(Button(*row, "Run")->IsVisible());
    EXPECT_EQ(row->GetRunTip().Str(), "Run installer");
}

// Run on a complete package whose drive has gone says so and names its folder, whether the drive
// went while its installer was read beside the main loop (it lies in its folder before its ticket
// comes, found whole by its CRC, 2 MiB, sparse) or before the press, and whatever lies where the
// package was: nothing, or a copy of its installer on the disk beneath the drive's folder, which
// is not the file that arrived. Nothing starts and no folder is shown.
TEST_F(DownloadsPage, RunOnAnInstallerWhoseDriveHasGoneSaysSo)
{
    const fs::path drive = ZpTest::MakeScratchDir("USB");
    std::string whyNot;
    auto mounted = LocationOnADrive(drive, whyNot);
    if (!mounted)
        GTEST_SKIP() << whyNot;
    const std::string head = "#!/bin/sh\nexit 0\n";
    const off_t size = off_t(2) << 20;
    const fs::path folder = drive / "unplugged-run", installer = folder / "setup.sh";
    ZpTest::WriteFileBytes(installer, head);
    ASSERT_EQ(truncate(installer.c_str(), size), 0);
    const std::string ticket =
        Ticket("unplugged-run", DescriptorXml(s_rig->HttpsUrl("unplugged-run"), "unplugged-run", "setup.sh",
                                              "unplugged-run", {{"setup.sh", head, CrcOfHeadAndZeros(head, size)}}));
    DownloadsPanel& page = MakePage();
    ASSERT_TRUE(AddAndCompleteAll(page, {ticket}));
    DownloadPanel& row = *page.GetRow(0);
    Tick();
    const std::vector<std::string> box = {
        "Something went wrong!: Zarn Pellucor could not run \"" + installer.string() +
        "\". It was not started: its drive is away: \"" + folder.string() + "\". The folder \"" + drive.string() +
        "\" is no longer the one it was: the drive or share that held it has gone. Press Run again once the drive "
        "is back."};
    const struct {
        const char* name;
        std::function<void()> before;    // the press
        std::function<void()> meanwhile; // the read
    } cases[] = {
        {"pulled out while its installer was read", [] {}, [&] { mounted.reset(); }},
        {"nothing where it was", [] {}, [] {}},
        {"a copy beneath",
         [&] {
             ZpTest::WriteFileBytes(installer, head);
             fs::resize_file(installer, static_cast<uintmax_t>(size));
         },
         [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_started.clear();
        m_shown.clear();
        c.before();
        SetInstallerReadHook(c.meanwhile);
        Click(Button(row, "Run"));
        while (InstallerBeingChecked(SString(installer.string())))
            g_main_context_iteration(nullptr, TRUE);
        SetInstallerReadHook(nullptr);
        EXPECT_EQ(m_messages, box);
        EXPECT_TRUE(m_started.empty());
        EXPECT_TRUE(m_shown.empty());
        m_messages.clear();
    }
    ShellTest::ClearAppPreferences();
}

// Files that failed because the drive of the download location went: the retry question names the
// drive, not the network's causes.
TEST_F(DownloadsPage, TheRetryQuestionAfterTheDriveWentNamesTheDrive)
{
    const fs::path drive = ZpTest::MakeScratchDir("USB");
    std::string whyNot;
    auto mounted = LocationOnADrive(drive, whyNot);
    if (!mounted)
        GTEST_SKIP() << whyNot;
    const std::string ticket = ServedTicket("unplugged", "", {{"one.bin", "one"}, {"two.bin", "two"}});
    DownloadsPanel& page = MakePage();
    DownloadsPanel::AddDownloadTickets({ticket});
    mounted.reset();
    ASSERT_TRUE(TickUntil([&] {
        DownloadPanel* row = page.GetRow(0);
        return row && row->GetAggregate()->IsFinished() && !row->GetAggregate()->HasRunningJobs();
    }));
    Tick();
    EXPECT_EQ(m_messages.size(), 1u) << "the drive's going is told";
    m_messages.clear();

    Click(Button(*page.GetRow(0), "Run"));
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0], "Some of the files have failed to download properly because of the drive holding the "
                              "download location:\n\n * The folder \"" +
                                  drive.string() +
                                  "\" is no longer the one it was: the drive or share that held it has gone.\n\n"
                                  "The files that have arrived are kept. Please connect the drive again before you "
                                  "retry the download.\nWould you like to retry the downloads now?");
    ShellTest::ClearAppPreferences();
}

// A stick with the download location, pulled out without being ejected: every write fails while
// the desktop has not yet unmounted it (ext4's shutdown), and creating a folder too.

// Pulled before the first file of a package starts, its folder cannot be made: the row and the one
// box name the drive, and no file asks the server for anything.
TEST_F(DownloadsPage, AStickPulledBeforeTheFirstFileIsNamedInTheRowAndTheBox)
{
    const fs::path drive = ZpTest::MakeScratchDir("USB");
    std::string whyNot = ZpTest::EnterPrivateMountNamespace();
    ZpTest::MountedStick stick;
    if (whyNot.empty())
        stick = ZpTest::MountNewStick(ZpTest::MakeScratchDir("images") / "stick.img", drive, whyNot);
    if (whyNot.empty())
        whyNot = ZpTest::PullOutExt4(drive, true);
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    const std::string ticket =
        ServedTicket("pulled-early", "", {{"one.bin", ZpTest::RandomBytes(3000, 41)}, {"two.bin", "two"}});
    DownloadsPanel& page = MakePage();
    ASSERT_TRUE(Manager().AddDownload(SString(ticket), SString(drive.string()), SString()));
    ASSERT_TRUE(TickUntil([&] {
        DownloadPanel* row = page.GetRow(0);
        return row && row->GetAggregate()->IsFinished() && !row->GetAggregate()->HasRunningJobs();
    }));
    Tick();
    const std::string problem =
        "The drive cannot be written: it has gone or failed (it holds " + (drive / "pulled-early").string() + ")";
    const std::string stats = LabelText(*page.GetRow(0), "StatsLabel");
    EXPECT_EQ(stats.substr(stats.find(" | ") + 3), problem) << stats;
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find(": " + problem + "."), std::string::npos) << m_messages[0];
    m_messages.clear();
    EXPECT_TRUE(s_rig->RequestsFor("/pulled-early/one.bin").empty());
}

// Pulled while files of a package transfer, and unmounted once they have failed: the files that
// failed are not tried again (no further request), and the retry question names the drive, asking
// for what the drive needs as it is when the question is shown: mounted yet refusing writes, away,
// then plugged in again (another device, the same file system), where the retry completes the
// package with every file's bytes.
TEST_F(DownloadsPage, AStickPulledMidPackageIsNamedByTheRetryQuestionAsItIsThen)
{
    const fs::path image = ZpTest::MakeScratchDir("images") / "stick.img";
    const fs::path drive = ZpTest::MakeScratchDir("USB");
    std::string whyNot = ZpTest::EnterPrivateMountNamespace();
    ZpTest::MountedStick stick;
    if (whyNot.empty())
        stick = ZpTest::MountNewStick(image, drive, whyNot);
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    // The two large ones take about three seconds each at the rig's slow rate.
    const std::vector<Entry> entries = {{"small.bin", ZpTest::RandomBytes(30000, 42)},
                                        {"large-1.bin", ZpTest::RandomBytes(400000, 43)},
                                        {"large-2.bin", ZpTest::RandomBytes(400000, 44)}};
    for (const Entry& entry : entries)
        s_rig->PutFile("pulled-mid/" + entry.filePath, entry.bytes);
    const std::string ticket =
        Ticket("pulled-mid", DescriptorXml(s_rig->HttpsUrl("slow/pulled-mid"), "pulled-mid", "", "Pulled", entries));
    DownloadsPanel& page = MakePage();
    ASSERT_TRUE(Manager().AddDownload(SString(ticket), SString(drive.string()), SString()));
    VObjectRef<DownloadAggregate> package = Manager().FindPackage(SString(ticket));
    ASSERT_TRUE(package);
    ASSERT_TRUE(TickUntil([&] {
        const auto active = package->GetActiveProgress(true);
        return package->GetSucceededCount() == 1 && active.size() == 2 && active[0].downloadedBytes > 20000 &&
               active[1].downloadedBytes > 20000;
    }));
    if (whyNot = ZpTest::PullOutExt4(drive, true); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    ASSERT_TRUE(TickUntil([&] { return package->IsFinished() && !package->HasRunningJobs(); }));
    Tick();
    ASSERT_EQ(m_messages.size(), 1u) << "the drive is named in one box";
    m_messages.clear();

    const std::string asked = "Some of the files have failed to download properly because of the drive holding the "
                              "download location:\n\n * The drive cannot be written: it has gone or failed (it "
                              "holds " +
                              (drive / "pulled-mid").string() + ").\n\n";
    const std::string retry = "\nWould you like to retry the downloads now?";
    DownloadPanel& row = *page.GetRow(0);
    m_answers = {true}; // a retry while the drive still refuses writes is told so again, and fetches nothing
    Click(Button(row, "Run"));
    Tick();
    EXPECT_EQ(package->GetFailedCount(), 2u);
    EXPECT_EQ(m_messages.size(), 1u);
    m_messages.clear();
    for (const char* large : {"/slow/pulled-mid/large-1.bin", "/slow/pulled-mid/large-2.bin"})
        EXPECT_EQ(s_rig->RequestsFor(large).size(), 1u) << large << ": tried again while the drive refuses writes";
    stick.mount.reset(); // the desktop unmounts it
    Click(Button(row, "Run"));
    const ZpTest::LoopDevice again(image);
    ASSERT_FALSE(again.Path().empty()) << again.WhyNot();
    ZpTest::ScopedMount mounted(again.Path(), drive, "ext4");
    ASSERT_TRUE(mounted.IsMounted()) << mounted.WhyNot();
    m_answers = {true};
    Click(Button(row, "Run"));
    ASSERT_EQ(m_questions.size(), 3u);
    EXPECT_EQ(m_questions[0], asked +
                                  "The files that have arrived are kept. The drive still cannot be written: please "
                                  "connect it again, or make it writable, before you retry the download." +
                                  retry);
    EXPECT_EQ(m_questions[1], asked +
                                  "The files that have arrived are kept. Please connect the drive again before you "
                                  "retry the download." +
                                  retry);
    EXPECT_EQ(m_questions[2], asked +
                                  "The drive can be written again: the retry checks the files that have arrived and "
                                  "fetches the rest." +
                                  retry);
    ASSERT_TRUE(TickUntil([&] { return package->IsComplete(); })) << package->GetFailedFilesReport().Str();
    for (const Entry& entry : entries)
        EXPECT_TRUE(ZpTest::ReadFileBytes(drive / "pulled-mid" / entry.filePath) == entry.bytes) << entry.filePath;
}
// A refused row's line, too wide for it, keeps what to do whole: the words' last steps, found after
// the names whatever those hold. The location in the names is shortened first, down to "...",
// then what comes before the steps loses its end at a word's end; too narrow even for the steps,
// the line is left to the label's own shortening. Measured one unit a byte.
TEST(StatusLine, WhatToDoStaysWholeAndTheNamesGiveWayFirst)
{
    const std::string location = "/media/usb: one. two/Zarnworks";
    const std::string words = InstallerRule::EntryInTheWay(
        {SString(location + "/Notes: v2. final"), geteuid(), VInternet::FileDownloader::EntryInTheWay::Kind::kFolder});
    const std::string toDo = "move or rename it, or choose another download location in the preferences, then retry "
                             "with \u25B6";
    ASSERT_EQ(InstallerRule::WhatToDo(words), toDo);
    EXPECT_EQ(InstallerRule::WhatToDo("The disk holding " + location + " is full"), "") << "no steps to keep";
    const std::string line = "Downloaded: 0.0/? MB | " + words;
    const auto fit = [&](size_t width) {
        return StatusLineLabel::FitKeepingTheEnding(SString(line), SString(toDo), SString(location),
                                                    static_cast<float>(width),
                                                    [](const SString& text) { return static_cast<int>(text.Length()); })
            .Str();
    };
    const std::string named = "Downloaded: 0.0/? MB | Your folder \"" + location + "/Notes: v2. final\"";
    const std::string after = " is where the download goes: ";
    const struct {
        const char* what;
        size_t width;
        std::string drawn;
    } cases[] = {
        {"wide enough", line.size(), line},
        {"the location shortened in its middle", line.size() - 10,
         "Downloaded: 0.0/? MB | Your folder \"/media/u...arnworks/Notes: v2. final\"" + after + toDo},
        {"the location gone, and the end of what comes before the steps", line.size() - location.size() - 8,
         "Downloaded: 0.0/? MB | Your folder \".../Notes: v2. final\" is where the... " + toDo},
        {"too narrow for the steps", toDo.size() + 4, ""},
    };
    ASSERT_EQ(line, named + after + toDo);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fit(c.width), c.drawn);
        EXPECT_LE(fit(c.width).size(), c.width);
    }
}

namespace {

// A package folder another user made first (another member's own download of the package, it may
// be) is written nothing into, and the row says so with what the user can do: download the package
// into another location, never remove the other member's folder. The row's statistics line, too
// long for it, is shortened in its middle, so that what to do stays readable at its end.
TEST_F(DownloadsPage, APackageFolderOfAnotherUsersIsToldWithWhatTheUserCanDo)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a folder to another user";
    const std::string ticket =
        ServedTicket("Theirs", "", {{"a.bin", ZpTest::RandomBytes(1000, 3)}}, "Quellan Factory Library");
    const fs::path folder = fs::path(DownloadLocationPath().Str()) / "Theirs";
    fs::create_directories(folder);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    DownloadsPanel& page = MakePage();
    DownloadsPanel::AddDownloadTickets({ticket});
    ASSERT_TRUE(TickUntil([&] {
        const auto package = Manager().FindPackage(SString(ticket));
        return package && package->IsFinished() && !package->HasRunningJobs();
    }));
    Tick();
    const std::string remedy = "the download writes only into a folder of yours alone. Choose another download "
                               "location in the preferences, then retry with \u25B6";
    const std::string stats = LabelText(*page.GetRow(0), "StatsLabel");
    EXPECT_NE(stats.find("belongs to another user, \"nobody\""), std::string::npos) << stats;
    EXPECT_TRUE(stats.ends_with(remedy)) << stats;
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find(remedy), std::string::npos) << m_messages[0];
    m_messages.clear();
    const auto label = VCtrl::FindNamedControl<CtrlLabel>(page.GetRow(0), "StatsLabel");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->GetEffectiveStyle()->GetEnum(VCtrl::CtrlStyle::kEnumTextShortenAlgorithm), VCtrl::kShortenMiddle)
        << "a statistics line too long for its row loses its last words";
    EXPECT_TRUE(fs::is_empty(folder)) << "written into";
}

// Each step that a refusal's words name is taken from where the user stands, as they say, to a
// completed download: the refused row, its box, the preferences (which take another location
// while the row is listed) and the row's play button, whose retry downloads the package into the
// location chosen; or, for a folder of the user's own (a package folder others may write, or a
// folder in a single file's place), the row's Show button, the folder's removal or move as the
// words ask, and the same retry into the same location. A refused download comes back at the next
// start with its words and its Show button (which it lost there), without a box and without running
// on its own; a retry into another location is kept for the start after it, there. The refused
// folder is written nothing into. At the window's default width the row keeps what to do whole,
// its names shortened (it lost "Remove that folder", its first step), and the retry's question
// says which files have not been written (it said "Some" where none had been).
TEST_F(DownloadsPage, EveryStepARefusedFoldersWordsNameLeadsToACompletedDownload)
{
    const std::string steps = "choose another download location in the preferences, then retry with \u25B6";
    const std::string removeIt = "Remove that folder, or " + steps;
    const std::string elsewhere = "C" + steps.substr(1);
    const std::string notAlone = ": the download writes only into a folder of yours alone. ";
    const std::string moveIt = "move or rename it, or " + steps;
    const std::string askThem = "ask them to move it, or " + steps;
    enum class Remedy { kAnotherLocation, kMoveTheFolder };
    const struct {
        const char* what;
        bool single;  // a single file, a folder in its place; else a package, its folder refused
        uid_t owner;  // of that folder, made before the download
        mode_t mode;  // its mode
        bool restart; // the application quits and starts again after the box, and after the retry
        Remedy remedy;
        std::string before, after; // the words, around the folder's path
        std::string toDo;          // their last words, what the user can do
    } cases[] = {
        {"another user's package folder", false, 65534, 0755, false, Remedy::kAnotherLocation, "The folder \"",
         "\" belongs to another user, \"nobody\", who may put files in it" + notAlone + elsewhere, elsewhere},
        {"another user's package folder, across two starts", false, 65534, 0755, true, Remedy::kAnotherLocation,
         "The folder \"", "\" belongs to another user, \"nobody\", who may put files in it" + notAlone + elsewhere,
         elsewhere},
        {"a package folder of the user's that anyone may write", false, geteuid(), 0777, false, Remedy::kMoveTheFolder,
         "The folder \"", "\" lets anyone put files in it" + notAlone + removeIt, removeIt},
        {"a package folder of the user's that anyone may write, across two starts", false, geteuid(), 0777, true,
         Remedy::kMoveTheFolder, "The folder \"", "\" lets anyone put files in it" + notAlone + removeIt, removeIt},
        {"a folder of the user's in a single file's place, across two starts", true, geteuid(), 0755, true,
         Remedy::kMoveTheFolder, "Your folder \"", "\" is where the download goes: " + moveIt, moveIt},
        {"another user's folder in a single file's place", true, 65534, 0755, false, Remedy::kAnotherLocation,
         "Another user, \"nobody\", has a folder \"", "\" where the download goes: " + askThem, askThem},
    };
    const std::vector<Entry> entries = {{"a.bin", ZpTest::RandomBytes(2000, 61)},
                                        {"sub/b.bin", ZpTest::RandomBytes(3000, 62)}};
    const int defaultWidth = PellucorWindow::StoredWindowRect().w;
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.owner != geteuid() && geteuid() != 0) {
            std::cout << "Skipped (only the superuser can give a folder to another user): " << c.what << "\n";
            continue;
        }
        // What other tests left for the next start is not this start's.
        const fs::path kept = ShellServices().RunningDownloadsPath().Str();
        fs::remove_all(kept);
        const std::string name = "Refused" + std::to_string(++number);
        const fs::path first = ZpTest::MakeScratchDir("refused-first");
        const fs::path chosen = ZpTest::MakeScratchDir("refused-chosen");
        ASSERT_TRUE(StoreDownloadLocationPath(first.string()));
        // What the download fills: the package folder with its files, or the single file's place.
        const fs::path folder = first / (c.single ? "setup.bin" : name);
        const fs::path packageFolder = c.single ? first : folder;
        std::string ticket;
        std::string description = "Quellan Factory Library " + name;
        if (c.single) {
            s_rig->PutFile(name + "/setup.bin", entries[0].bytes);
            ticket = s_rig->HttpsUrl(name + "/setup.bin");
            description = "Downloading setup.bin";
        } else {
            ticket = ServedTicket(name, "", entries, description);
        }
        fs::create_directory(folder);
        ASSERT_EQ(chown(folder.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        DownloadsPanel* page = &MakePage();
        if (c.single)
            ASSERT_TRUE(Manager().AddDownload(SString(ticket), DownloadLocationPath(), SString()));
        else
            DownloadsPanel::AddDownloadTickets({ticket});
        ASSERT_TRUE(TickUntil([&] {
            const auto package = Manager().FindPackage(SString(ticket));
            return package && package->IsFinished() && !package->HasRunningJobs();
        }));
        Tick();
        const std::string words = c.before + folder.string() + c.after;
        EXPECT_EQ(Manager().FindPackage(SString(ticket))->GetFailedCount(), c.single ? 1u : 2u);
        ASSERT_EQ(m_messages.size(), 1u);
        // Nothing has arrived: the box speaks of nothing kept.
        EXPECT_EQ(m_messages[0], "Something went wrong!: " + words +
                                     ".\n\nPlease retry the download with \u25B6 once this is put right.");
        EXPECT_EQ(LabelText(*page->GetRow(0), "ProductName"), description + " (With errors)");
        EXPECT_EQ(LabelText(*page->GetRow(0), "StatsLabel"), "Downloaded: 0.0/? MB | " + words);
        m_messages.clear();
        // At the window's default width: the figures, what stands where and whose it is, and what
        // to do whole; a package folder's own name after its location's.
        const auto drawnAtTheDefaultWidth = [&] {
            page->SetBounds(0, 0, defaultWidth, 400);
            const std::string drawn = DrawnText(*page->GetRow(0), "StatsLabel");
            EXPECT_TRUE(drawn.ends_with(" " + c.toDo)) << drawn;
            const std::string whatAndWhose = c.before.substr(0, c.before.size() - 2); // up to the name
            EXPECT_EQ(drawn.rfind("Downloaded: 0.0/? MB | " + whatAndWhose, 0), 0u) << drawn;
            if (!c.single) {
                EXPECT_NE(drawn.find("/" + name + "\""), std::string::npos) << drawn;
            }
            page->SetBounds(0, 0, 800, 400);
        };
        drawnAtTheDefaultWidth();

        if (c.restart) {
            // Quit and start again: the package is listed with its words, and runs only at the retry.
            page = &Restart();
            Tick();
            Tick();
            ASSERT_EQ(page->GetRowCount(), 1);
            const VObjectRef<DownloadAggregate> held = page->GetRow(0)->GetAggregate();
            EXPECT_TRUE(m_messages.empty()) << "told again at the start: " << m_messages.front();
            m_messages.clear();
            EXPECT_FALSE(held->HasRunningJobs()) << "run again on its own";
            EXPECT_EQ(held->GetFailedCount(), 0u) << "run again on its own";
            EXPECT_EQ(LabelText(*page->GetRow(0), "ProductName"),
                      description + " (Stopped: retry with \u25B6 once this is put right)");
            EXPECT_EQ(LabelText(*page->GetRow(0), "StatsLabel"), "Downloaded: 0.0/? MB | " + words);
            EXPECT_TRUE(Button(*page->GetRow(0), "Reveal")->IsVisible()) << "no Show button, which the words need";
            drawnAtTheDefaultWidth();
        }

        std::string advice;
        if (c.remedy == Remedy::kAnotherLocation) {
            // Zarn Pellucor > Preferences..., Browse, the folder chosen, Done.
            VObjectRef<PreferencesDialog> preferences(new PreferencesDialog());
            SetChooseFolderFunction([&](const SString&, const SString&, const SString&, SString& folderChosen) {
                folderChosen = chosen.string();
                return true;
            });
            Tick();
            EXPECT_TRUE(preferences->GetListedNotice()->IsVisible());
            Click(preferences->GetBrowseButton());
            SetChooseFolderFunction(nullptr);
            EXPECT_EQ(DownloadLocationPath().Str(), chosen.string());
            Click(preferences->GetDoneButton());
            advice = "The download location is now \"" + chosen.string() + "\": the retry downloads " +
                     (c.single ? "the file" : "the whole package") + " there, and leaves \"" + packageFolder.string() +
                     "\" as it is.";
        } else {
            // Shown in the file manager by the row's Show button, and removed or moved there.
            ASSERT_TRUE(Button(*page->GetRow(0), "Reveal")->IsVisible());
            Click(Button(*page->GetRow(0), "Reveal"));
            EXPECT_EQ(m_shown, std::vector<std::string>{packageFolder.string()});
            m_shown.clear();
            if (c.single)
                fs::rename(folder, first / "setup.bin folder");
            else
                fs::remove_all(folder);
            advice = "The download location is still \"" + first.string() +
                     "\": the retry writes into it again, and goes on only once this has been put right.";
        }
        const fs::path location = c.remedy == Remedy::kAnotherLocation ? chosen : first;
        m_answers = {true};
        EXPECT_EQ(Button(*page->GetRow(0), "Run")->GetText().Str(), "\u25B6");
        Click(Button(*page->GetRow(0), "Run"));
        ASSERT_EQ(m_questions.size(), 1u);
        const std::string notWritten = c.single    ? "The file has not been written"
                                       : c.restart ? "Not all of the files have been written"
                                                   : "None of the files have been written";
        EXPECT_EQ(m_questions[0],
                  notWritten + ":\n\n * " + words + ".\n\n" + advice + "\nWould you like to retry the download now?");
        m_questions.clear();
        if (c.restart) {
            // Quit at once: the next start takes it up where the retry sent it.
            page = &Restart();
        }
        // Restored, a package is known by its kept copy: its row tells.
        ASSERT_TRUE(
            TickUntil([&] { return page->GetRowCount() == 1 && page->GetRow(0)->GetAggregate()->IsComplete(); }));
        Tick();
        const VObjectRef<DownloadAggregate> done = page->GetRow(0)->GetAggregate();
        EXPECT_EQ(done->GetDownloadLocation().Str(), location.string());
        EXPECT_EQ(LabelText(*page->GetRow(0), "ProductName"),
                  description + " (100%. Please run the installer by clicking the \"play\" button.)");
        if (c.single) {
            EXPECT_EQ(ZpTest::ReadFileBytes(location / "setup.bin"), entries[0].bytes);
        } else {
            for (const Entry& entry : entries)
                EXPECT_EQ(ZpTest::ReadFileBytes(location / name / entry.filePath), entry.bytes) << entry.filePath;
        }
        if (c.remedy == Remedy::kAnotherLocation) {
            EXPECT_TRUE(fs::is_empty(folder)) << "written into";
        }
        EXPECT_TRUE(m_messages.empty()) << m_messages.front();
        m_messages.clear();
        Click(Button(*page->GetRow(0), "Clear"));
        ASSERT_TRUE(TickUntil([&] { return page->GetRowCount() == 0; }));
        EXPECT_TRUE(!fs::exists(kept) || fs::is_empty(kept)) << "kept past its end";
    }
}

// A row retried into another location stays where the user saw it, between the same rows, as a
// retried item of a browser's download list does: the user who presses ▶ on the next held row
// then retries that row, not the one retried before. Four rows refused their package folders (of
// the user's, which anyone may write), another location chosen: the second is retried there, by
// the pointer, and stays the second row, in the manager's list and on the page, selected, once the
// refused one has left the list and the retry has completed. The pointer, not moved, presses the
// third row's ▶: its question is that row's, and its retry, the application quitting at once,
// is the middle row of the three the next start lists.
TEST_F(DownloadsPage, ARowRetriedIntoAnotherLocationKeepsItsPlace)
{
    const fs::path kept = ShellServices().RunningDownloadsPath().Str();
    fs::remove_all(kept); // what other tests left for the next start is not this start's
    const fs::path first = ZpTest::MakeScratchDir("kept-place-first");
    const fs::path chosen = ZpTest::MakeScratchDir("kept-place-chosen");
    ASSERT_TRUE(StoreDownloadLocationPath(first.string()));
    std::vector<std::string> tickets;
    for (const char* name : {"Place1", "Place2", "Place3", "Place4"}) {
        tickets.push_back(ServedTicket(name, "", {{"a.bin", ZpTest::RandomBytes(1000, 71)}}));
        fs::create_directory(first / name);
        ASSERT_EQ(chmod((first / name).c_str(), 0777), 0);
    }
    ShellGuiTest::SteppedRoot window(800, 400);
    DownloadsPanel* page = &MakePage();
    window.root->AddChild(page);
    DownloadsPanel::AddDownloadTickets(tickets);
    ASSERT_TRUE(TickUntil([&] {
        for (const std::string& ticket : tickets) {
            const auto package = Manager().FindPackage(SString(ticket));
            if (!package || !package->IsFinished() || package->HasRunningJobs())
                return false;
        }
        return true;
    }));
    Tick();
    ASSERT_FALSE(m_messages.empty()) << "refused without a word";
    m_messages.clear();
    ASSERT_TRUE(StoreDownloadLocationPath(chosen.string()));
    // The manager's packages, and the page's rows, in their order: each package and where it
    // downloads. The restored ones have keys of their own, their kept copies.
    const auto named = [](const DownloadAggregate& package) {
        return package.GetPackageName().Str() + " in " + package.GetDownloadLocation().Str();
    };
    const auto listed = [&] {
        std::vector<std::string> packages;
        for (const std::string& key : Manager().GetPackageKeys())
            packages.push_back(named(*Manager().FindPackage(SString(key))));
        return packages;
    };
    const auto shown = [&] {
        std::vector<std::string> rows;
        for (int row = 0; row < page->GetRowCount(); ++row)
            rows.push_back(named(*page->GetRow(row)->GetAggregate()));
        return rows;
    };
    const auto in = [](const char* name, const fs::path& location) { return name + (" in " + location.string()); };
    const auto runOf = [&](int row) { return CentreInRoot(*Button(*page->GetRow(row), "Run"), *window.root); };

    m_answers = {true};
    const VCtrl::TPoint<int> second = runOf(1);
    window.root->OnMouseMove(second, 0);
    PlayOnTheRowsClock(*window.root, second, ShellGuiTest::kSingleClick);
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_NE(m_questions[0].find((first / "Place2").string()), std::string::npos) << m_questions[0];
    m_questions.clear();
    const std::vector<std::string> retried = {in("Place1", first), in("Place2", chosen), in("Place3", first),
                                              in("Place4", first)};
    EXPECT_EQ(listed(), retried);
    ASSERT_TRUE(TickUntil([&] {
        const auto package = Manager().FindPackage(SString(tickets[1]));
        return Manager().GetPackageCount() == tickets.size() && package && package->IsComplete();
    }));
    Tick();
    EXPECT_EQ(listed(), retried);
    EXPECT_EQ(shown(), retried);
    const auto& rows = page->GetTable()->GetPanel();
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(rows->IsRowSelected(row), row == 1) << "row " << row;

    // The next press, where the pointer stands over the third row's ▶.
    m_answers = {true};
    const VCtrl::TPoint<int> third = runOf(2);
    window.root->OnMouseMove(third, 0);
    PlayOnTheRowsClock(*window.root, third, ShellGuiTest::kSingleClick);
    ASSERT_EQ(m_questions.size(), 1u) << "the press landed on a row that asks nothing";
    EXPECT_NE(m_questions[0].find((first / "Place3").string()), std::string::npos) << m_questions[0];
    m_questions.clear();
    EXPECT_TRUE(m_started.empty() && m_shown.empty() && m_opened.empty());
    window.root->RemoveChild(page);

    // Quit at once: the completed row is not kept, the retried one is, in its place.
    page = &Restart();
    const std::vector<std::string> restored = {in("Place1", first), in("Place3", chosen), in("Place4", first)};
    Tick();
    EXPECT_EQ(listed(), restored);
    ASSERT_TRUE(TickUntil([&] {
        return std::ranges::any_of(Manager().GetPackageKeys(), [](const std::string& key) {
            const auto package = Manager().FindPackage(SString(key));
            return package->GetPackageName().Str() == "Place3" && package->IsComplete();
        });
    }));
    Tick();
    EXPECT_EQ(shown(), restored);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    m_messages.clear();
}

} // namespace
