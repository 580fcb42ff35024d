// The history dialog: its rows from a fixture history log (order, blank, damaged, short and
// overlong lines, spaces, a history grown huge), the Name column's width, a second showing, the
// Reveal and Run icons through the desktop seam (nothing is started), and the dialog drawn
// against a reference image.

#include "app/ApplicationPreferences.h"
#include "app/DesktopHandOff.h"
#include "app/DownloadLocation.h"
#include "app/InstallerWatch.h"
#include "app/Language.h"
#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/ShellServicesImpl.h"
#include "app/WellKnownPaths.h"
#include "app/dialogs/HistoryDialog.h"
#include "app/downloads/DownloadFolderRule.h"
#include "app/downloads/HistoryLog.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/tables/CtrlCell.h"
#include "gui/controls/tables/CtrlCellHost.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/tables/CtrlTableViewPanel.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "tests/app/shell/FakeAccountClient.h"
#include "tests/app/shell/ShellGuiSupport.h"
#include "tests/support/RowDeadline.h"
#include "tests/support/StandIns.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/VisualTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using ShellGuiTest::SteppedRoot;
using VCtrl::CtrlTableColumn;
using VCtrl::TPoint;
using VCtrl::TRect;
using VFoundation::SString;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::Framework);
const auto* const kEnglish = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::EnglishLanguage);

// What the desktop and the message box were asked to do.
struct DesktopRecord {
    std::vector<std::string> revealed, launched, opened, boxes; // questions too, after "Confirm / "
    pid_t launchAnswer = 4242;
    bool confirmAnswer = false;
};

class HistoryTest : public testing::Test {
protected:
    HistoryTest() : m_window(640, 440)
    {
        DesktopHandOff recorders;
        recorders.showInFileManager = [this](const SString& path) {
            m_record.revealed.push_back(path.Str());
            return true;
        };
        recorders.startProgram = [this](const SString& program, const SString&) {
            m_record.launched.push_back(program.Str());
            return m_record.launchAnswer;
        };
        recorders.openWithDefaultApplication = [this](const SString& path) {
            m_record.opened.push_back(path.Str());
            return true;
        };
        SetDesktopHandOff(std::move(recorders));
        SetMessageBoxFunction([this](const SString& title, const SString& text) {
            m_record.boxes.push_back(title.Str() + " / " + text.Str());
        });
        SetConfirmFunction([this](const SString& question) {
            m_record.boxes.push_back("Confirm / " + question.Str());
            return m_record.confirmAnswer;
        });
        std::error_code ignored;
        fs::remove(HistoryLogPath().Str(), ignored);
        // The application runs: a press on Run stands while it does.
        Pellucor::CreateInstance(std::make_unique<ShellTest::FakeAccountClient>());
    }
    ~HistoryTest() override
    {
        SettleRuns();
        Pellucor::DestroyInstance();
        if (m_dialog)
            m_dialog->SetHost(nullptr);
        SetDesktopHandOff({});
        SetMessageBoxFunction({});
        SetConfirmFunction({});
        StoreDownloadLocationPath(SString());
    }

    // A new folder in the download location, where the history's packages are.
    static fs::path PackageFolder(const std::string& stem)
    {
        static int counter = 0;
        const fs::path folder = fs::path(DownloadLocationPath().Str()) / (stem + "-" + std::to_string(counter++));
        fs::create_directories(folder);
        return folder;
    }

    static void WriteLog(const std::string& text)
    {
        fs::create_directories(fs::path(HistoryLogPath().Str()).parent_path());
        ZpTest::WriteFileBytes(HistoryLogPath().Str(), text);
    }

    HistoryDialog& Shown()
    {
        if (!m_dialog) {
            m_dialog = HistoryDialog::Create();
            m_dialog->SetHost(VObjectRef<VCtrl::Ctrl>(m_window.root.Get()));
        }
        m_dialog->ShowDialog();
        m_window.Step(300);
        return *m_dialog;
    }

    int RowCount() const { return m_dialog->GetNameColumn()->GetCellCount(); }
    std::string Name(int row) const { return m_dialog->GetNameColumn()->GetCell(row)->GetText().Str(); }
    static bool HasIcon(CtrlTableColumn* column, int row)
    {
        return column->GetCell(row)->IsKindOf(VCtrl::CtrlCellHost::GetStaticClass());
    }

    // The centre of the icon of row in column, in the root.
    static TPoint<int> IconCentre(CtrlTableColumn* column, int row)
    {
        auto* host = static_cast<VCtrl::CtrlCellHost*>(column->GetCell(row).Get());
        const TRect<int> icon = host->GetControl()->GetAbsoluteRect();
        return TPoint<int>(icon.x + icon.w / 2, icon.y + icon.h / 2);
    }
    // Runs the main loop until every press on Run has been judged beside it and acted on.
    static void SettleRuns()
    {
        while (InstallerChecksUnderWay())
            g_main_context_iteration(nullptr, TRUE);
    }
    // A press on the icon of row in column, through the root, and what it asked for carried out.
    void PressIcon(CtrlTableColumn* column, int row)
    {
        const TPoint<int> at = IconCentre(column, row);
        m_window.root->OnMouseLButtonDown(at, 0);
        m_window.root->OnMouseLButtonUp(at, 0);
        SettleRuns();
    }

    SteppedRoot m_window;
    VObjectRef<HistoryDialog> m_dialog;
    DesktopRecord m_record;
};

} // namespace

TEST_F(HistoryTest, ItsSkinGivesTheTableAndDoneAndTheTableHasNoHeader)
{
    HistoryDialog& dialog = Shown();
    EXPECT_EQ(dialog.GetPreferredSize(), VCtrl::TSize<int>(600, 400));
    ASSERT_NE(dialog.GetTable(), nullptr);
    ASSERT_NE(dialog.GetDoneButton(), nullptr);
    EXPECT_EQ(dialog.GetTable()->GetHeaderHeight(), 0);
    EXPECT_EQ(RowCount(), 0) << "no history log yet: an empty table";
    EXPECT_EQ(dialog.GetNameColumn()->GetTitle().Str(), "Name");
    EXPECT_EQ(dialog.GetRunColumn()->GetTitle().Str(), "Run");
    EXPECT_EQ(dialog.GetRevealColumn()->GetTitle().Str(), "Reveal");
}

TEST_F(HistoryTest, OneRowPerLineInFileOrderWithTheIconsItsFieldsAllow)
{
    WriteLog("Grand Piano,/dl/Grand Piano,/dl/Grand Piano/Setup\n"
             "\n"
             "   Strings  ,  /dl/Strings  ,\t/dl/Strings/install.sh  \n"
             "Only A Name\n"
             "Name And Folder,/dl/Folder\n"
             "Drums, Vol. 2,/dl/Drums,/dl/Drums/setup\n"
             "Last Without Line Feed,/dl/Last,/dl/Last/setup");
    HistoryDialog& dialog = Shown();

    const struct {
        const char* name;
        bool reveal, run;
    } expected[] = {
        {"Grand Piano", true, true},
        {"Strings", true, true},
        {"Only A Name", false, false},
        {"Name And Folder", true, false},
        {"Drums, Vol. 2", true, true}, // a comma in the description keeps the row whole
        {"Last Without Line Feed", true, true},
    };
    ASSERT_EQ(RowCount(), static_cast<int>(std::size(expected))) << "the blank line adds no row";
    ASSERT_EQ(dialog.GetRunColumn()->GetCellCount(), RowCount());
    ASSERT_EQ(dialog.GetRevealColumn()->GetCellCount(), RowCount());
    for (int row = 0; row < RowCount(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Name(row), expected[row].name);
        EXPECT_EQ(HasIcon(dialog.GetRevealColumn(), row), expected[row].reveal);
        EXPECT_EQ(HasIcon(dialog.GetRunColumn(), row), expected[row].run);
        for (CtrlTableColumn* column : {dialog.GetNameColumn(), dialog.GetRunColumn(), dialog.GetRevealColumn()})
            EXPECT_EQ(column->GetCell(row)->GetRect().h, HistoryDialog::kRowHeight);
        EXPECT_EQ(dialog.GetNameColumn()->GetCell(row)->GetRect().y, row * HistoryDialog::kRowHeight);
        EXPECT_EQ(dialog.GetNameColumn()->GetCell(row)->GetStyle()->GetName().Str(), "LeftLabelStyle");
    }
    // The icon sits in the middle of its 48 x 24 cell.
    auto* host = static_cast<VCtrl::CtrlCellHost*>(dialog.GetRunColumn()->GetCell(0).Get());
    EXPECT_EQ(host->GetRect().w, 48);
    EXPECT_EQ(host->GetControl()->GetRect(), TRect<int>(14, 2, 20, 20));
}

TEST_F(HistoryTest, EveryShowingListsTheFileAsItIsThenWithoutDuplicates)
{
    WriteLog("First,/dl/First,/dl/First/setup\n");
    Shown();
    EXPECT_EQ(RowCount(), 1);
    m_dialog->GetTable()->SelectRow(0);

    WriteLog("First,/dl/First,/dl/First/setup\nSecond,/dl/Second,/dl/Second/setup\n");
    Shown();
    ASSERT_EQ(RowCount(), 2);
    EXPECT_EQ(Name(0), "First");
    EXPECT_EQ(Name(1), "Second");
    EXPECT_EQ(m_dialog->GetRunColumn()->GetCellCount(), 2);
    EXPECT_EQ(m_dialog->GetTable()->GetPanel()->GetRowSelection().GetCount(), 0) << "no row is left highlighted";

    std::error_code ignored;
    fs::remove(HistoryLogPath().Str(), ignored);
    Shown();
    EXPECT_EQ(RowCount(), 0) << "a log that has gone gives an empty table";
}

// The dialog reads the history within the caps of every read of it: of a history grown huge only
// the newest part, and no line longer than any package writes.
TEST_F(HistoryTest, ItReadsTheHistoryWithinItsCaps)
{
    WriteLog(std::string(HistoryLog::kMaxReadBytes, 'o') + ",/old,/old/i\nKept,/k,/k/i\n" +
             std::string(HistoryLog::kMaxLineBytes + 1, 'x') + ",/x,/x/i\nNewest,/n,/n/i\n");
    Shown();
    ASSERT_EQ(RowCount(), 2);
    EXPECT_EQ(Name(0), "Kept");
    EXPECT_EQ(Name(1), "Newest");
}

namespace {

// The shell's services, keeping the lines written to the application log.
class LogRecordingShell : public ShellServicesImpl {
public:
    void WriteLogLine(const SString& line) override { lines.push_back(line.Str()); }
    std::vector<std::string> lines;
};

} // namespace

// The history is read only as it is written: the user's own plain file, never through a link and
// never waiting on a pipe. Anything else in its place shows an empty table at once, and the log
// says why in one line.
TEST_F(HistoryTest, WhatStandsInTheHistorysPlaceShowsNoRowsAndNeverWaits)
{
    const std::string path = HistoryLogPath().Str();
    const std::string line = "Kit,/dl/Kit,/dl/Kit/setup\n";
    const fs::path elsewhere = ZpTest::MakeScratchDir("history-elsewhere") / "history.log";
    ZpTest::WriteFileBytes(elsewhere, line);
    ZpTest::StandIns standIns(path, line, elsewhere);
    LogRecordingShell shell;
    SetShellServices(&shell);
    for (size_t row = 0; row < ZpTest::StandIns::kCount; ++row) {
        SCOPED_TRACE(ZpTest::StandIns::What(row));
        fs::remove_all(path);
        fs::create_directories(fs::path(path).parent_path());
        standIns.Plant(row);
        shell.lines.clear();
        {
            const ZpTest::RowDeadline deadline(std::chrono::seconds(10));
            Shown();
        }
        standIns.CloseWriter();
        EXPECT_EQ(RowCount(), 0);
        ASSERT_EQ(shell.lines.size(), 1u) << testing::PrintToString(shell.lines);
        EXPECT_NE(shell.lines[0].find(path), std::string::npos) << shell.lines[0];
    }
    SetShellServices(nullptr);
    fs::remove_all(path);
    EXPECT_EQ(ZpTest::ReadFileBytes(elsewhere), line);
}

TEST_F(HistoryTest, TheNameColumnFillsTheTableBesideTheIconsButNeverBelow435)
{
    const struct {
        int tableWidth, nameWidth;
    } cases[] = {{560, 464}, {700, 604}, {531, 435}, {400, 435}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tableWidth);
        VObjectRef<HistoryDialog> dialog = HistoryDialog::Create();
        const TRect<int> table = dialog->GetTable()->GetRect();
        dialog->GetTable()->SetBounds(table.x, table.y, c.tableWidth, table.h);
        dialog->LoadHistory();
        EXPECT_EQ(dialog->GetNameColumn()->GetWidth(), c.nameWidth);
        EXPECT_EQ(dialog->GetNameColumn()->GetMinWidth(), 435);
        EXPECT_EQ(dialog->GetNameColumn()->GetMaxWidth(), -1);
        for (CtrlTableColumn* icons : {dialog->GetRunColumn(), dialog->GetRevealColumn()}) {
            EXPECT_EQ(icons->GetWidth(), 48);
            EXPECT_EQ(icons->GetMinWidth(), 48);
            EXPECT_EQ(icons->GetMaxWidth(), 48);
        }
    }
}

TEST_F(HistoryTest, TheIconsRevealTheFolderAndRunTheInstallerOfTheirRow)
{
    const fs::path package = PackageFolder("history-package");
    const fs::path installer = package / "Setup.run";
    const fs::path gone = fs::path(DownloadLocationPath().Str()) / "gone";
    ZpTest::WriteFileBytes(installer, "#!/bin/sh\nexit 0\n");
    fs::permissions(installer, fs::perms::owner_all);
    WriteLog("Gone," + gone.string() + "," + (gone / "setup").string() + "\nKit," + package.string() + "," +
             installer.string() + "\n");
    HistoryDialog& dialog = Shown();
    ASSERT_EQ(RowCount(), 2);

    PressIcon(dialog.GetRevealColumn(), 1);
    PressIcon(dialog.GetRunColumn(), 1);
    EXPECT_EQ(m_record.revealed, std::vector<std::string>{package.string()});
    EXPECT_EQ(m_record.launched, std::vector<std::string>{installer.string()});
    EXPECT_TRUE(m_record.boxes.empty());

    PressIcon(dialog.GetRevealColumn(), 0);
    PressIcon(dialog.GetRunColumn(), 0);
    EXPECT_EQ(m_record.revealed.size(), 1u) << "a folder that has gone is not handed to the file manager";
    EXPECT_EQ(m_record.launched.size(), 1u);
    const std::string unable =
        SString(Translate("Something went wrong!")).Str() + " / " + SString(Translate("UnableToLaunch")).Str();
    // The hand-off says why it refused the installer of a folder that has gone.
    const std::string refused = SString(Translate("Something went wrong!")).Str() +
                                " / Zarn Pellucor could not run \"" + (gone / "setup").string() +
                                "\". It was not started: it is missing.";
    EXPECT_EQ(m_record.boxes, (std::vector<std::string>{unable, refused}));
}

// A package on the download location's drive, while that drive is away (the location gives way
// to the default meanwhile): Run says the drive is away and names the package folder, as the
// downloads row does, and looks for nothing where the package was.
TEST_F(HistoryTest, RunOfAPackageWhoseDriveIsAwaySaysSo)
{
    const std::string location = "/media/zp-absent-stick/Zarnworks";
    VFoundation::SMountedDrive stick;
    stick.m_mountPoint = "/media/zp-absent-stick";
    stick.m_root = "/";
    stick.m_type = "ext4";
    stick.m_source = "/dev/zp-absent";
    WriteAppPreference(kDownloadLocationKey, SString(location));
    WriteAppPreference(kDownloadLocationDriveKey, DriveRecord(SString(location), stick));
    ASSERT_NE(DownloadLocationPath().Str(), location);
    const std::string folder = location + "/Away";
    WriteLog("Away," + folder + "," + folder + "/setup.sh\n");
    HistoryDialog& dialog = Shown();
    PressIcon(dialog.GetRunColumn(), 0);
    EXPECT_EQ(m_record.boxes,
              std::vector<std::string>{
                  SString(Translate("Something went wrong!")).Str() + " / Zarn Pellucor could not run \"" + folder +
                  "/setup.sh\". It was not started: its drive is away: \"" + folder + "\". The folder \"" + location +
                  "\" is no longer the one it was: the drive or share that held it has gone. "
                  "Press Run again once the drive is back."});
    EXPECT_TRUE(m_record.launched.empty() && m_record.revealed.empty());
}

// The Run icon acts on the press: a single click and a double-click, as GDK delivers them through
// the pointer translation, each start the installer once. While it still runs, a later press
// starts no second copy beside it; once it has ended, a press starts it again.
TEST_F(HistoryTest, TheRunIconStartsOneCopyOfAnInstallerAtATime)
{
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    const fs::path package = PackageFolder("history-once");
    const fs::path installer = package / "setup.sh";
    ZpTest::WriteFileBytes(installer, ShellGuiTest::kGatedInstaller);
    fs::permissions(installer, fs::perms(0644));
    WriteLog("Once," + package.string() + "," + installer.string() + "\n");
    HistoryDialog& dialog = Shown();
    ASSERT_EQ(RowCount(), 1);
    const TPoint<int> at = IconCentre(dialog.GetRunColumn(), 0);
    m_window.root->OnMouseMove(at, 0);
    for (const auto* steps : {&ShellGuiTest::kSingleClick, &ShellGuiTest::kDoubleClick}) {
        m_record = DesktopRecord();
        ShellGuiTest::PlayLeftButton(*m_window.root, at, *steps);
        SettleRuns();
        EXPECT_EQ(m_record.launched, std::vector<std::string>{installer.string()});
    }

    DesktopHandOff desktop; // the installer really starts
    desktop.showInFileManager = [this](const SString& path) {
        m_record.revealed.push_back(path.Str());
        return true;
    };
    SetDesktopHandOff(std::move(desktop));
    m_record = DesktopRecord();
    ShellGuiTest::InstallerGate gate(package);
    ShellGuiTest::PlayLeftButton(*m_window.root, at, ShellGuiTest::kDoubleClick);
    SettleRuns();
    EXPECT_NE(InstallerWatch::Running(SString(installer.string())), 0);
    ShellGuiTest::PlayLeftButton(*m_window.root, at, ShellGuiTest::kSingleClick);
    SettleRuns();
    EXPECT_EQ(gate.StartsOnceEnded(SString(installer.string())), 1) << "a double-click, then a press while it ran";
    ShellGuiTest::PlayLeftButton(*m_window.root, at, ShellGuiTest::kSingleClick);
    SettleRuns();
    EXPECT_EQ(gate.StartsOnceEnded(SString(installer.string())), 2) << "a press once it had ended";
    EXPECT_TRUE(m_record.boxes.empty() && m_record.revealed.empty());
}

// The same rule as the downloads row's: programs start (their execute bit set then), other files
// open, a folder is shown, anything outside its package folder or not a plain file is refused. A
// package folder inside the download location is judged from the location, so that one that has
// become a link is refused; one elsewhere (the location has moved since) is judged from itself.
TEST_F(HistoryTest, RunStartsOnlyARegularFileInsideItsPackageFolder)
{
    const fs::path package = PackageFolder("history-run");
    const fs::path outside = ZpTest::MakeScratchDir("history-outside");
    const fs::path linked = PackageFolder("history-linked");
    fs::remove(linked);
    fs::create_directory_symlink(outside, linked);
    const auto file = [](const fs::path& path, bool executable, const char* bytes = "#!/bin/sh\nexit 0\n") {
        fs::create_directories(path.parent_path());
        ZpTest::WriteFileBytes(path, bytes);
        fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
        return path.string();
    };
    const std::string program = file(package / "bin" / "install.sh", true);
    const std::string archive = file(package / "Installer.zip", false, "PK\3\4");
    const std::string script = file(package / "setup.sh", false);
    const std::string stranger = file(outside / "evil.sh", true);
    fs::create_symlink(stranger, package / "link.sh");
    fs::create_directories(package / "Folder.app");

    const struct {
        const char* name;
        std::string installer;
        std::string folder;
        pid_t launchAnswer;
        size_t launched, opened, revealed, boxes;
    } cases[] = {
        {"an executable is started", program, package.string(), 4242, 1, 0, 0, 0},
        {"a script without its execute bit is started", script, package.string(), 4242, 1, 0, 0, 0},
        {"any other file is opened", archive, package.string(), 4242, 0, 1, 0, 0},
        {"a start that fails", program, package.string(), 0, 1, 0, 0, 1},
        {"a missing installer", (package / "missing.sh").string(), package.string(), 4242, 0, 0, 0, 1},
        {"a folder is shown", (package / "Folder.app").string(), package.string(), 4242, 0, 0, 1, 0},
        {"a file outside the folder", stranger, package.string(), 4242, 0, 0, 0, 1},
        {"a way out through ..", (package / fs::relative(outside, package) / "evil.sh").string(), package.string(),
         4242, 0, 0, 0, 1},
        {"a package folder outside today's download location", stranger, outside.string(), 4242, 1, 0, 0, 0},
        {"a package folder that has become a link leading out", (linked / "evil.sh").string(), linked.string(), 4242, 0,
         0, 0, 1},
        {"a link leading out", (package / "link.sh").string(), package.string(), 4242, 0, 0, 0, 1},
        {"a relative installer", "bin/install.sh", package.string(), 4242, 0, 0, 0, 1},
        {"no folder", program, "", 4242, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_record = DesktopRecord();
        m_record.launchAnswer = c.launchAnswer;
        HistoryDialog::RunInstaller(c.installer, c.folder);
        SettleRuns();
        EXPECT_EQ(m_record.launched.size(), c.launched);
        EXPECT_EQ(m_record.opened.size(), c.opened);
        EXPECT_EQ(m_record.revealed.size(), c.revealed);
        EXPECT_EQ(m_record.boxes.size(), c.boxes);
    }
}

// The history keeps the packages of earlier download locations, and a folder may be written
// through a link to it. Run starts a package whose folder lies outside today's location, and one
// whose folder and location are one folder however each is spelled; where Run is refused, the
// message says where the package is and offers to show it.
TEST_F(HistoryTest, RunFindsThePackageAfterTheLocationMovedOrThroughALink)
{
    const fs::path dir = ZpTest::MakeScratchDir("history-moved");
    const fs::path old = dir / "Old Downloads";
    const fs::path moved = dir / "New Downloads";
    const fs::path real = dir / "Real";
    const fs::path link = dir / "Link";
    for (const fs::path& folder : {old, moved, real})
        fs::create_directories(folder);
    fs::create_directory_symlink(real, link);
    const auto installer = [](const fs::path& folder) {
        ZpTest::WriteFileBytes(folder / "setup.sh", "#!/bin/sh\nexit 0\n");
        return (folder / "setup.sh").string();
    };
    installer(old / "Kit");
    installer(real / "Kit");

    const struct {
        const char* what;
        fs::path location; // today's
        fs::path folder;   // as the history names it
        std::string installer;
        bool confirm;
        std::vector<std::string> launched, revealed, boxes;
    } cases[] = {
        {"the location has moved since",
         moved,
         old / "Kit",
         (old / "Kit" / "setup.sh").string(),
         false,
         {(old / "Kit" / "setup.sh").string()},
         {},
         {}},
        {"the location is stored through a link",
         link,
         real / "Kit",
         (real / "Kit" / "setup.sh").string(),
         false,
         {(real / "Kit" / "setup.sh").string()},
         {},
         {}},
        {"the history names the folder through a link",
         real,
         link / "Kit",
         (link / "Kit" / "setup.sh").string(),
         false,
         {(link / "Kit" / "setup.sh").string()},
         {},
         {}},
        {"refused where the location has moved: shown on request",
         moved,
         old / "Kit",
         (old / "Kit" / "gone.sh").string(),
         true,
         {},
         {(old / "Kit").string()},
         {"Confirm / Zarn Pellucor could not run \"" + (old / "Kit" / "gone.sh").string() +
          "\". It was not started: it is missing. The package is in \"" + (old / "Kit").string() +
          "\". Show it in the file manager?"}},
        {"refused, and the user declines",
         moved,
         old / "Kit",
         (old / "Kit" / "gone.sh").string(),
         false,
         {},
         {},
         {"Confirm / Zarn Pellucor could not run \"" + (old / "Kit" / "gone.sh").string() +
          "\". It was not started: it is missing. The package is in \"" + (old / "Kit").string() +
          "\". Show it in the file manager?"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StoreDownloadLocationPath(c.location.string()));
        ASSERT_EQ(DownloadLocationPath().Str(), c.location.string());
        m_record = DesktopRecord();
        m_record.confirmAnswer = c.confirm;
        HistoryDialog::RunInstaller(c.installer, c.folder.string());
        SettleRuns();
        EXPECT_EQ(m_record.launched, c.launched);
        EXPECT_EQ(m_record.revealed, c.revealed);
        EXPECT_EQ(m_record.boxes, c.boxes);
    }
}

// A single file its line records, refused after the location moved: the box names it as a file,
// and, where its remedy downloads it again, sends the user to the new download's row or line, as
// this line keeps naming the file others may have written. A package's box names its package.
TEST_F(HistoryTest, ARefusedSingleFilesBoxNamesItAndTheDownloadToPress)
{
    const fs::path dir = ZpTest::MakeScratchDir("history-single");
    const fs::path old = dir / "Old Downloads", moved = dir / "New Downloads";
    fs::create_directories(moved);
    ZpTest::WriteFileBytes(old / "Guide.pdf", "%PDF-1.4");
    fs::permissions(old / "Guide.pdf", fs::perms(0666));
    ZpTest::WriteFileBytes(old / "Kit" / "setup.sh", "#!/bin/sh\nexit 0\n");
    fs::permissions(old / "Kit" / "setup.sh", fs::perms(0666));
    ASSERT_TRUE(StoreDownloadLocationPath(moved.string()));
    const struct {
        const char* what;
        fs::path installer, folder;
        HistoryLog::Kind kind;
        std::string box;
    } cases[] = {
        {"a single file", old / "Guide.pdf", old, HistoryLog::Kind::kSingleFile,
         "Confirm / Zarn Pellucor could not run \"" + (old / "Guide.pdf").string() +
             "\". It was not started: anyone may write to it, so what opens may be someone else's file. To make it "
             "yours alone: download the file again, then press Run on the new download's row, or on its own line in "
             "the history. The file is in \"" +
             old.string() + "\". Show it in the file manager?"},
        {"a package", old / "Kit" / "setup.sh", old / "Kit", HistoryLog::Kind::kPackage,
         "Confirm / Zarn Pellucor could not run \"" + (old / "Kit" / "setup.sh").string() +
             "\". It was not started: anyone may write to it, so what it runs may be someone else's code. To make it "
             "yours alone: download the package again into a folder of yours alone, then press Run on the new "
             "download's row, or on its own line in the history. The package is in \"" +
             (old / "Kit").string() + "\". Show it in the file manager?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_record = DesktopRecord();
        HistoryDialog::RunInstaller(c.installer.string(), c.folder.string(), c.kind);
        SettleRuns();
        EXPECT_TRUE(m_record.launched.empty());
        EXPECT_TRUE(m_record.opened.empty());
        EXPECT_EQ(m_record.boxes, std::vector<std::string>{c.box});
    }
}

// A line says what it records, and its Run icon has it judged so: a single file in the location
// of its day starts, beside a folder another user's archive kept there. A line an older version
// wrote says neither: where the single-file download wrote it ("Downloading <its file>", the file
// directly in its folder) it is judged as a single file the same; a package's line, described by
// its descriptor, has its script judged with the whole folder, as a package's, and refused.
TEST_F(HistoryTest, ItsRunIconJudgesWhatTheLineSaysItRecords)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may give a folder to another user";
    const fs::path dir = ZpTest::MakeScratchDir("history-kinds");
    const fs::path old = dir / "Old Downloads", moved = dir / "New Downloads";
    fs::create_directories(moved);
    ZpTest::WriteFileBytes(old / "setup.sh", "#!/bin/sh\nexit 0\n");
    ZpTest::WriteFileBytes(old / "install.sh", "#!/bin/sh\nexit 0\n");
    ZpTest::WriteFileBytes(old / "kept" / "notes.txt", "another user's");
    ASSERT_EQ(chown((old / "kept").c_str(), 64411, 64411), 0) << "only the superuser may give a folder away";
    ASSERT_TRUE(StoreDownloadLocationPath(moved.string()));
    const auto fields = [&old](const std::string& name) { return old.string() + "," + (old / name).string(); };
    const struct {
        const char* what;
        std::string line;
        std::string starts; // the file it starts; empty where it is refused
    } lines[] = {
        {"a line that says it records a single file", "Setup," + fields("setup.sh") + ",", "setup.sh"},
        {"an older line of the single-file download", "Downloading install.sh," + fields("install.sh"), "install.sh"},
        {"an older line of a package", "Setup," + fields("setup.sh"), ""},
    };
    std::string log;
    for (const auto& line : lines)
        log += line.line + "\n";
    WriteLog(log);
    HistoryDialog& dialog = Shown();
    ASSERT_EQ(RowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const auto& line = lines[row];
        SCOPED_TRACE(line.what);
        m_record = DesktopRecord();
        PressIcon(dialog.GetRunColumn(), row);
        SettleRuns();
        if (!line.starts.empty()) {
            EXPECT_EQ(m_record.launched, std::vector<std::string>{(old / line.starts).string()});
            EXPECT_TRUE(m_record.boxes.empty()) << m_record.boxes[0];
            continue;
        }
        EXPECT_TRUE(m_record.launched.empty()) << "a package's script started beside another user's folder";
        ASSERT_EQ(m_record.boxes.size(), 1u);
        EXPECT_NE(m_record.boxes[0].find("the folder \"" + (old / "kept").string() +
                                         "\" of its package belongs to "
                                         "another user"),
                  std::string::npos)
            << m_record.boxes[0];
    }
}

// The history of three packages, slid into a 640 x 440 window and drawn by the root.
TEST_F(HistoryTest, SlidInItDrawsItsRowsAndIconsInTheApplicationsLook)
{
    using ZpTest::PixelNear;
    using ZpTest::Rgba;
    WriteLog("Grand Piano Collection,/dl/Grand,/dl/Grand/Setup\n"
             "Vintage Strings,/dl/Strings\n"
             "Drum Kit Expansion,/dl/Drums,/dl/Drums/install.sh\n");
    HistoryDialog& dialog = Shown();
    ASSERT_EQ(dialog.GetRect(), TRect<int>(20, -1, 600, 400)) << "x = 640 / 2 - 600 / 2";

    ZpTest::TestCanvas canvas(640, 440);
    m_window.DrawInto(canvas);

    const Rgba surface{248, 249, 250, 255};
    const Rgba accent{52, 120, 198, 255};
    const Rgba runGreen{64, 160, 90, 255};
    const auto centreOf = [](VCtrl::Ctrl* control) {
        const TRect<int> rect = control->GetAbsoluteRect();
        return TPoint<int>(rect.x + rect.w / 2, rect.y + rect.h / 2);
    };
    EXPECT_TRUE(PixelNear(canvas, 20 + 8, 380, surface)) << "the dialog's body";
    const TPoint<int> done = centreOf(dialog.GetDoneButton());
    EXPECT_TRUE(PixelNear(canvas, done.x - 40, done.y, accent)) << "Done, the default button";
    // The Run icon's green disc, left of its white triangle, in the first and third rows only.
    for (int row : {0, 2}) {
        const TPoint<int> run =
            centreOf(static_cast<VCtrl::CtrlCellHost*>(dialog.GetRunColumn()->GetCell(row).Get())->GetControl().Get());
        EXPECT_TRUE(PixelNear(canvas, run.x - 6, run.y, runGreen, 24)) << "row " << row;
    }
    const TPoint<int> noRun = centreOf(dialog.GetRunColumn()->GetCell(1).Get());
    EXPECT_GT(canvas.PixelAt(noRun.x - 6, noRun.y).g, 200) << "no icon where the row has no installer";
    // The Reveal icon's blue folder in every row.
    for (int row : {0, 1, 2}) {
        const TPoint<int> reveal = centreOf(
            static_cast<VCtrl::CtrlCellHost*>(dialog.GetRevealColumn()->GetCell(row).Get())->GetControl().Get());
        EXPECT_TRUE(PixelNear(canvas, reveal.x, reveal.y + 3, accent, 24)) << "row " << row;
    }
    // The first name darkens the start of its cell.
    const TRect<int> name = dialog.GetNameColumn()->GetCell(0)->GetAbsoluteRect();
    int dark = 0;
    for (int x = name.x; x < name.x + 120; ++x)
        for (int y = name.y + 4; y < name.y + 20; ++y)
            dark += canvas.PixelAt(x, y).r < 120 ? 1 : 0;
    EXPECT_GT(dark, 20) << "text in the first row's name";

    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/app/shell/golden/history-dialog.png",
                                         ZpTest::ImageTolerance{4, 0.002}));
}
