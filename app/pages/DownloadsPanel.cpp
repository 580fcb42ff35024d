/*
 * Keeps a one-column table of package rows in step with the download manager's list. Each timer
 * tick lets the manager update first and then compares its keys and change count with those the
 * rows were built for; only a difference, or the lack of a column, has the rows dropped and built
 * anew. Row positions follow m_shownKeys, so the index of a key there is also the index of its
 * row, which selection relies on. Without a manager or a table the refresh does nothing.
 */
#include "app/pages/DownloadsPanel.h"

#include "app/DesktopHandOff.h"
#include "app/Pellucor.h"
#include "app/WellKnownPaths.h"
#include "app/downloads/DownloadManager.h"
#include "app/downloads/UnfinishedDownloads.h"
#include "app/pages/DownloadPanel.h"
#include "foundation/files/VFileSystem.h"
#include "gui/controls/scrolling/CtrlScrollBar.h"
#include "gui/controls/tables/CtrlCellHost.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableHeader.h"
#include "gui/controls/tables/CtrlTableHeaderCell.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/tables/CtrlTableViewPanel.h"

#include <algorithm>

using VCtrl::CtrlCellHost;
using VCtrl::CtrlPanel;
using VCtrl::CtrlTableColumn;
using VCtrl::CtrlTableView;
using VCtrl::TRect;
using VFoundation::SString;
using VFoundation::VObjectRef;
using VFoundation::VString;

V_IMPLEMENT_CREATABLE_CLASS(DownloadsPanel, CtrlPanel)

namespace {

// Pages alive: files go out between ticks while a page is, as they go out on its ticks.
int g_livePages = 0;

} // namespace

DownloadsPanel::DownloadsPanel(VFoundation::VClass* cls) : CtrlPanel(nullptr, ThisClassOr(cls)), CAutoTimerCallback(1)
{
    // Counted so that overlapping pages share one setting: with two alive, the end of the first
    // leaves 1 and hand-outs between ticks stay on; only the last page to go switches them off.
    ++g_livePages;
    if (DownloadManager* manager = Manager())
        manager->SetHandOutBetweenTicks(true);
    // The order matters: RefreshRows returns at once while LoadSkin has not found the table.
    LoadSkin();
    RefreshRows();
}

DownloadsPanel::~DownloadsPanel()
{
    if (--g_livePages == 0)
        if (DownloadManager* manager = Manager())
            manager->SetHandOutBetweenTicks(false);
}

DownloadManager* DownloadsPanel::Manager()
{
    // Null when no application instance exists, so callers test the result before use.
    return Pellucor::HasInstance() ? Pellucor::GetInstance()->GetDownloadManager() : nullptr;
}

// ---- The page and its table ----

void DownloadsPanel::LoadSkin()
{
    LoadSkinFile(VString(ResourcesPath().WithPathComponent("DownloadsPanel.skin")), kTakeFromSkin, kTakeFromSkin,
                 kTakeFromSkin, kSkinDescribesSelf);
    // Without its table the page shows nothing; the engine's heartbeat still runs.
    m_table = VCtrl::FindNamedControl<CtrlTableView>(this, "TableView");
    // m_table stays null here, which turns RefreshRows and FitRowsColumn into no-ops and leaves
    // the resize handler unset.
    if (!m_table)
        return;
    m_table->SetMultiRowSelection(true);
    m_table->SetAllowColumnSelection(false);
    m_table->SetHeaderHeight(0);
    if (VCtrl::CtrlScrollBar* bar = m_table->GetVerticalScrollBar())
        bar->SetWheelStep(kWheelStep);
    SetEventHandler(VCtrl::CtrlEvent::eResized, [this](const VCtrl::CtrlEvent&) { FitRowsColumn(); });
}

void DownloadsPanel::FitRowsColumn()
{
    if (!m_rowsColumn || !m_table)
        return;
    VObjectRef<VCtrl::CtrlTableHeaderCell> headerCell = m_table->GetHeader()->GetHeaderCell(m_rowsColumn.Get());
    if (!headerCell)
        return;
    // The table fits its grid to the rows, so its vertical bar shows exactly when they need it;
    // the one column then takes the width beside that bar.
    m_table->UpdateLayout();
    const VCtrl::CtrlScrollBar* bar = m_table->GetVerticalScrollBar();
    const bool barShows = bar && bar->IsVisible();
    // With a table 600 wide and a bar of 16, the column gets 584 while the bar shows and 600
    // otherwise.
    headerCell->SetWidth(m_table->GetWidth() - (barShows ? m_table->GetScrollBarDim() : 0));
}

// ---- The heartbeat ----

void DownloadsPanel::OnTimer()
{
    // Before the rows, so that a package the update adds or removes shows on this same tick.
    if (DownloadManager* manager = Manager())
        manager->Update();
    RefreshRows();
}

void DownloadsPanel::CreateRowsColumn()
{
    m_rowsColumn = m_table->AddColumn(" ", m_table->GetWidth(), 0, -1);
    if (m_rowsColumn)
        m_rowsColumn->SetChildDimension(kRowHeight);
}

void DownloadsPanel::RefreshRows()
{
    DownloadManager* manager = Manager();
    if (!m_table || !manager)
        return;
    // The same keys may stand for another package: one asked for again while its removal runs.
    if (m_rowsColumn && manager->GetListChanges() == m_shownListChanges && manager->HasPackageKeys(m_shownKeys)) {
        // An unchanged list may still hold a request: asking again for a listed package need not
        // alter the keys.
        SelectAskedRow(*manager);
        return;
    }
    // Recorded before the rows are built, as the loop below makes them from this very list.
    m_shownKeys = manager->GetPackageKeys();
    m_shownListChanges = manager->GetListChanges();

    if (!m_rowsColumn)
        CreateRowsColumn();
    if (!m_rowsColumn)
        return;
    // Every row goes, with its speed measurement; the new ones start afresh.
    m_rowsColumn->RemoveAllChildren();
    m_rowsColumn->SetBounds(m_rowsColumn->GetX(), 0, m_rowsColumn->GetWidth(), m_table->GetHeight());
    m_rowsColumn->SetChildPositionsLocked(true);
    // A key whose package is not found would still get a row, with a null package, so that row
    // indices keep matching key indices.
    for (const std::string& key : m_shownKeys) {
        VObjectRef<DownloadPanel> row(new DownloadPanel());
        row->SetAggregate(manager->FindPackage(SString(key)));
        VObjectRef<CtrlCellHost> host = CtrlCellHost::New();
        host->SetControl(row.Get());
        host->SetParent(m_rowsColumn.Get());
    }
    // Released before the fit, which depends on whether the finished rows bring up the scroll bar.
    m_rowsColumn->SetChildPositionsLocked(false);
    FitRowsColumn();
    SelectAskedRow(*manager);
}

// A package asked for again is not added twice: its row is selected, so the user sees it is there.
void DownloadsPanel::SelectAskedRow(DownloadManager& manager)
{
    const SString key = manager.TakeKeyToSelect();
    if (key.IsEmpty() || !m_table)
        return;
    // For keys a, b, c and the request b this selects row 1; a key that is not among them leaves
    // the selection alone.
    const auto row = std::find(m_shownKeys.begin(), m_shownKeys.end(), key.Str());
    if (row != m_shownKeys.end())
        m_table->SelectRow(static_cast<int>(row - m_shownKeys.begin()));
}

int DownloadsPanel::GetRowCount() const { return m_rowsColumn ? m_rowsColumn->GetCellCount() : 0; }

DownloadPanel* DownloadsPanel::GetRow(int index) const
{
    // Negative indices stop here, since the cast below would turn -1 into a huge unsigned
    // position.
    if (!m_rowsColumn || index < 0)
        return nullptr;
    VObjectRef<VCtrl::CtrlCell> cell = m_rowsColumn->GetCell(static_cast<unsigned>(index));
    // The class of the cell, and then of its control, is checked before each static_cast.
    if (!cell || !cell->IsKindOf(CtrlCellHost::GetStaticClass()))
        return nullptr;
    const VObjectRef<VCtrl::Ctrl>& control = static_cast<CtrlCellHost*>(cell.Get())->GetControl();
    if (!control || !control->IsKindOf(DownloadPanel::GetStaticClass()))
        return nullptr;
    return static_cast<DownloadPanel*>(control.Get());
}

// ---- Descriptor files ----

bool DownloadsPanel::OpenDownloadTickets()
{
    VCtrl::FileDialog::FilterList filters;
    VCtrl::FileDialog::AddFilter(filters, UnfinishedDownloads::kDescriptorExtension,
                                 "Zarnworks directory structure files");
    std::vector<VString> chosen;
    // No choice leaves the manager untouched.
    if (!ChooseFilesToOpen(kChooserMessage, VString(VFoundation::GetDownloadsDirectory()), filters, chosen))
        return false;
    std::vector<std::string> paths;
    // Empty paths are dropped, yet the result is true even if that leaves none: it reports the
    // choice, not what was added.
    for (const VString& path : chosen) {
        if (!path.IsEmpty())
            paths.push_back(path.Str());
    }
    AddDownloadTickets(paths);
    return true;
}

void DownloadsPanel::AddDownloadTickets(const std::vector<std::string>& paths)
{
    if (DownloadManager* manager = Manager())
        manager->AddTicketsAfterSpaceCheck(paths);
}
