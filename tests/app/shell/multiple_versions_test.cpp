// The multiple-versions dialog: its rows, the whole path as the tooltip of a cut path, the
// confirm button held back while the dialog slides in, and the Show button handing the copy's
// folder to the desktop (a test application registered as the default for folders records it).

#include "app/dialogs/MultipleVersionsDialog.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/tables/CtrlCell.h"
#include "gui/controls/tables/CtrlCellHost.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/tables/CtrlTableViewPanel.h"
#include "gui/core/popups/ToolTipProvider.h"
#include "tests/app/shell/ShellGuiSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using ShellGuiTest::ResultLog;
using ShellGuiTest::SteppedRoot;
using VCtrl::CtrlButton;
using VCtrl::CtrlCell;
using VCtrl::CtrlCellHost;
using VCtrl::CtrlEvent;
using VFoundation::VObjectRef;
using VFoundation::VString;
namespace fs = std::filesystem;

namespace {

// Both environments register themselves while the globals of this file are initialised, before the
// tests run, and gtest owns them from then on. It sets them up in the order of registration and
// tears them down in reverse, so the framework is up before the language is and outlasts it: keep
// these two lines in this order.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::Framework);
const auto* const kEnglish = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::EnglishLanguage);

using Row = MultipleVersionsDialog::Row;

// Each test gets a fixture of its own: a stepped window, a dialog hosted in its root and a log of
// the results the dialog reports. The helpers read the dialog through its table, as a user would
// see it. Time in the window moves by Step, so a test decides how far a slide has come.
class MultipleVersions : public testing::Test {
protected:
    MultipleVersions() : m_window(1150, 600), m_dialog(MultipleVersionsDialog::Create())
    {
        m_dialog->SetHost(VObjectRef<VCtrl::Ctrl>(m_window.root.Get()));
        m_dialog->AddListener(&m_results);
    }
    // This body runs before the members are destroyed, so the dialog leaves the root while the
    // window still exists.
    ~MultipleVersions() override { m_dialog->SetHost(nullptr); }

    VCtrl::CtrlTableView& Table() { return *m_dialog->GetTable(); }
    // The cell is used unchecked: fill the table first and ask only for a row that is there.
    std::string Text(int column, int row) { return Table().GetCell(column, row)->GetText().c_str(); }
    // Column 3 holds a control inside its cell. Each cast follows a check of the class, so a
    // missing cell, a plain cell or another control gives null. The pointer is raw and belongs to
    // the present rows: fetch it anew after SetModules.
    CtrlButton* ShowButton(int row)
    {
        VObjectRef<CtrlCell> cell = Table().GetCell(3, row);
        if (!cell || !cell->IsKindOf(CtrlCellHost::GetStaticClass()))
            return nullptr;
        VCtrl::Ctrl* hosted = static_cast<CtrlCellHost*>(cell.Get())->GetControl().Get();
        return hosted && hosted->IsKindOf(CtrlButton::GetStaticClass()) ? static_cast<CtrlButton*>(hosted) : nullptr;
    }
    // The dialog's tooltip for the cell, as the root would ask for it.
    std::string ToolTipOf(int column, int row)
    {
        VObjectRef<CtrlCell> cell = Table().GetCell(column, row);
        // The request below goes straight to the dialog, so without this check a cell that names
        // no provider would go unnoticed.
        EXPECT_EQ(cell->GetToolTipProvider(), m_dialog.Get());
        VCtrl::CToolTipProviderRequest request(cell.Get(), VCtrl::TPoint<int>(5, 5), 0, 1);
        VString text;
        VCtrl::TRect<int> anchor;
        m_dialog->GetToolTipText(&request, text, anchor);
        return text.c_str();
    }

    SteppedRoot m_window;
    VObjectRef<MultipleVersionsDialog> m_dialog;
    ResultLog m_results;
};

TEST_F(MultipleVersions, ListsOneRowPerCopyWithItsShowButton)
{
    ASSERT_NE(m_dialog->GetTable(), nullptr);
    m_dialog->SetModules({{"Alpha", "1.2.0.0", "/Library/Audio/Plug-Ins/Components/Alpha.component"},
                          {"Alpha", "1.3.0.0", "/Volumes/Studio/Plug-Ins/Alpha.component"}});
    // An assertion, as the loop reads rows 0 and 1 without checking them.
    ASSERT_EQ(Table().GetPanel()->GetRowCount(), 2);
    const std::vector<std::vector<std::string>> expected{
        {"Alpha", "1.2.0.0", "/Library/Audio/Plug-Ins/Components/Alpha.component"},
        {"Alpha", "1.3.0.0", "/Volumes/Studio/Plug-Ins/Alpha.component"},
    };
    for (int row = 0; row < 2; ++row) {
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((std::vector<std::string>{Text(0, row), Text(1, row), Text(2, row)}), expected[row]);
        ASSERT_NE(ShowButton(row), nullptr);
        EXPECT_EQ(ShowButton(row)->GetText().Str(), "Show");
        EXPECT_EQ(ShowButton(row)->GetRect(), VCtrl::TRect<int>(2, 2, 46, 20));
    }
    std::vector<std::string> titles;
    std::vector<int> widths;
    for (int column = 0; column < 4; ++column) {
        titles.push_back(Table().GetColumn(column)->GetTitle().c_str());
        widths.push_back(Table().GetColumn(column)->GetWidth());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Name", "Version", "Path", "Show"}));
    EXPECT_EQ(widths, (std::vector<int>{285, 110, 360, 50}));
    EXPECT_EQ(m_dialog->GetSecondInstructionLabel()->GetText().Str(),
              "We recommend copying your plugin from /Library/Audio/Plug-Ins/VST or "
              "/Library/Audio/Plug-Ins/Components to your custom location.");

    // A fill replaces the rows: were they added to, the count would still be 2.
    m_dialog->SetModules({});
    EXPECT_EQ(Table().GetPanel()->GetRowCount(), 0) << "the rows of the last fill are gone";
    EXPECT_TRUE(m_dialog->GetModules().empty());
}

TEST_F(MultipleVersions, ACutPathShowsWholeAsTheTooltip)
{
    const std::string longPath = "/Volumes/Studio Sessions/Archive/2026/Plug-Ins/Components/Alpha Extended.component";
    // The path column is 360 wide. The 82 characters of the long path would have to fit in under
    // 4.4 each, the 24 of the short one have 15 each.
    m_dialog->SetModules({{"Alpha", "1.2.0.0", longPath}, {"Alpha", "1.3.0.0", "/plugins/Alpha.component"}});
    EXPECT_EQ(ToolTipOf(2, 0), longPath);
    EXPECT_EQ(ToolTipOf(2, 1), "") << "a path that fits";
    EXPECT_EQ(ToolTipOf(0, 0), "") << "a short name";
    // Not a cell: the text is left as it was.
    VCtrl::CToolTipProviderRequest request(m_dialog->GetConfirmButton(), VCtrl::TPoint<int>(1, 1), 0, 1);
    // Starting from a word rather than an empty text tells "left alone" from "cleared".
    VString text("unchanged");
    VCtrl::TRect<int> anchor;
    m_dialog->GetToolTipText(&request, text, anchor);
    EXPECT_EQ(text.Str(), "unchanged");
}

TEST_F(MultipleVersions, TheConfirmButtonWaitsForTheSlideAndClosesWithMinusOne)
{
    CtrlButton* confirm = m_dialog->GetConfirmButton();
    ASSERT_NE(confirm, nullptr);
    m_dialog->ShowDialog();
    // The slide is still under way after 150 and over by 300, the sum of both steps.
    m_window.Step(150);
    EXPECT_FALSE(confirm->IsVisible());
    EXPECT_FALSE(confirm->IsEnabled());
    m_window.Step(150);
    EXPECT_TRUE(confirm->IsVisible());
    EXPECT_TRUE(confirm->IsEnabled());

    confirm->RaiseEvent(CtrlEvent::eAction);
    m_window.Step(300);
    m_window.Step(300);
    // Comparing the whole list also catches a result reported twice.
    EXPECT_EQ(m_results.results, std::vector<int>{-1});
    EXPECT_EQ(m_dialog->GetParent(), nullptr);
}

TEST_F(MultipleVersions, ShowHandsTheCopysFolderToTheDesktop)
{
    // The test application: the default for folders; it writes what it was started with.
    const fs::path home = ZpTest::TestHome();
    const fs::path record = home / "tools/opened.txt";
    // The script writes one line per argument to a ".part" file and then renames it, so the wait
    // below cannot find a half-written record. A path split at the space in "studio plug-ins"
    // would show as two lines.
    ZpTest::WriteFileBytes(home / "tools/opener", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record.string() +
                                                      ".part\" && mv \"" + record.string() + ".part\" \"" +
                                                      record.string() + "\"\n");
    fs::permissions(home / "tools/opener", fs::perms::owner_all);
    ZpTest::WriteFileBytes(home / ".local/share/applications/zp-test-opener.desktop",
                           "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" +
                               (home / "tools/opener").string() + " %u\nMimeType=inode/directory;\n");
    // The entry is named here by its file name, so the two must agree.
    ZpTest::WriteFileBytes(home / ".config/mimeapps.list",
                           "[Default Applications]\ninode/directory=zp-test-opener.desktop\n");
    // A module copy is a bundle: a folder.
    const fs::path copy = ZpTest::MakeScratchDir("studio plug-ins") / "Alpha.component";
    fs::create_directories(copy / "Contents");

    m_dialog->SetModules({{"Alpha", "1.3.0.0", copy.string()}});
    ASSERT_NE(ShowButton(0), nullptr);
    ShowButton(0)->RaiseEvent(CtrlEvent::eAction);

    // The opener runs as a process of its own, so the test polls for its record. The 90 seconds
    // are a limit: the loop ends once the file exists.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The copy's own path is expected, not its parent's, and as a plain path with its space
    // unescaped.
    EXPECT_EQ(ZpTest::ReadFileBytes(record), copy.string() + "\n");
}

} // namespace
