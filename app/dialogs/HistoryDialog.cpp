#include "app/dialogs/HistoryDialog.h"

#include <algorithm>

#include "app/DesktopHandOff.h"
#include "app/DownloadLocation.h"
#include "app/Language.h"
#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/WellKnownPaths.h"
#include "app/downloads/HistoryLog.h"
#include "app/downloads/InstallerRule.h"
#include "app/widgets/BindButton.h"
#include "foundation/files/VFileSystem.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlImageView.h"
#include "gui/controls/scrolling/CtrlScrollBar.h"
#include "gui/controls/tables/CtrlCell.h"
#include "gui/controls/tables/CtrlCellHost.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableHeaderCell.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/tables/CtrlTableViewPanel.h"
#include "gui/core/CtrlAnchorNames.h"

using VCtrl::Ctrl;
using VCtrl::CtrlEvent;
using VCtrl::CtrlStyle;
using VCtrl::CtrlTableColumn;
using VCtrl::CtrlTableView;
using VFoundation::SString;
using VFoundation::VObjectRef;

namespace {

// Pins the icon 2 pixels from the top and bottom and 14 from the sides of its cell.
Ctrl::Anchors IconAnchors()
{
    constexpr int kFixedNear = 1;
    Ctrl::Anchors anchors;
    anchors[VCtrl::kEdgeTop] = {kFixedNear, 2.0f};
    anchors[VCtrl::kEdgeLeft] = {kFixedNear, 14.0f};
    anchors[VCtrl::kEdgeBottom] = {kFixedNear, 2.0f};
    anchors[VCtrl::kEdgeRight] = {kFixedNear, 14.0f};
    return anchors;
}

} // namespace

V_IMPLEMENT_CREATABLE_CLASS(HistoryDialog, DialogBase)

HistoryDialog::HistoryDialog(VFoundation::VClass* cls) : DialogBase(ThisClassOr(cls)) { LoadSkin(); }

HistoryDialog::~HistoryDialog() = default;

void HistoryDialog::LoadSkin()
{
    LoadDialogSkin("HistoryDialog.skin");
    m_table = VCtrl::FindNamedControl<CtrlTableView>(this, "TableView");
    BindButton(this, m_doneButton, "DoneButton", [this](const CtrlEvent&) { CloseDialog(); });
    SetKeyButtons(m_doneButton.Get(), m_doneButton.Get());
    if (m_table) {
        m_table->SetHeaderHeight(0);
        m_table->SetMultiRowSelection(false);
        m_table->SetAllowColumnSelection(false);
    }
    SortChildrenByZOrder(kThisLevel);
    m_revealImage = VCtrl::VImage::Load(ResourcesPath().WithPathComponent(kRevealIcon));
    m_runImage = VCtrl::VImage::Load(ResourcesPath().WithPathComponent(kRunIcon));
}

void HistoryDialog::ShowDialog()
{
    LoadHistory();
    DialogBase::ShowDialog();
}

void HistoryDialog::CreateColumns()
{
    const VCtrl::CtrlScrollBar* bar = m_table->GetVerticalScrollBar();
    const int usable = m_table->GetWidth() - (bar && bar->IsVisible() ? m_table->GetScrollBarDim() : 0);
    const int nameWidth = std::max(usable, kMinimumNameWidth + 2 * kIconColumnWidth) - 2 * kIconColumnWidth;
    m_nameColumn = m_table->AddColumn("Name", nameWidth, kMinimumNameWidth, -1);
    m_runColumn = m_table->AddColumn("Run", kIconColumnWidth, kIconColumnWidth, kIconColumnWidth);
    m_revealColumn = m_table->AddColumn("Reveal", kIconColumnWidth, kIconColumnWidth, kIconColumnWidth);
    for (CtrlTableColumn* column : {m_nameColumn.Get(), m_runColumn.Get(), m_revealColumn.Get()})
        column->SetChildDimension(kRowHeight);
}

void HistoryDialog::LoadHistory()
{
    if (!m_table)
        return;
    const std::vector<HistoryLog::Entry> entries = HistoryLog::Read(HistoryLogPath());
    if (!m_nameColumn)
        CreateColumns();
    const auto columns = {m_nameColumn.Get(), m_runColumn.Get(), m_revealColumn.Get()};
    for (CtrlTableColumn* column : columns) {
        column->RemoveAllChildren();
        column->SetBounds(column->GetX(), 0, column->GetWidth(), m_table->GetHeight());
        column->SetChildPositionsLocked(true);
    }
    // The rows are new: a row highlighted before would mark another package now.
    m_table->GetPanel()->ClearRowSelection();
    const VObjectRef<CtrlStyle> style = CtrlStyle::FindStyleByName("LeftLabelStyle");
    for (const HistoryLog::Entry& entry : entries)
        AddRow(entry, style);
    for (CtrlTableColumn* column : columns)
        column->SetChildPositionsLocked(false);
}

void HistoryDialog::AddRow(const HistoryLog::Entry& entry, const VObjectRef<CtrlStyle>& style)
{
    if (!m_nameColumn)
        return;
    VObjectRef<VCtrl::CtrlCell> name = m_nameColumn->AddTextCell(entry.name);
    if (style)
        name->SetStyle(style);
    // Clear of the table's left edge, as the captions above it are.
    name->SetStyleReal(CtrlStyle::kRealTextOffset, kNameInset);
    if (!entry.folder.IsEmpty())
        AddIconCell(*m_revealColumn, m_revealImage, [folder = entry.folder] { RevealFolder(folder); });
    else
        m_revealColumn->AddTextCell(SString());
    if (!entry.installerPath.IsEmpty())
        AddIconCell(*m_runColumn, m_runImage,
                    [entry] { RunInstaller(entry.installerPath, entry.folder, InstallerRule::WhatItRecords(entry)); });
    else
        m_runColumn->AddTextCell(SString());
}

void HistoryDialog::AddIconCell(CtrlTableColumn& column, const VObjectRef<VCtrl::VImage>& image,
                                std::function<void()> action)
{
    VObjectRef<VCtrl::CtrlCellHost> host = VCtrl::CtrlCellHost::New();
    VObjectRef<VCtrl::CtrlImageView> icon = VCtrl::CtrlImageView::New();
    icon->SetImage(image, 1.0f);
    icon->SetStyle(CtrlStyle::GetInvisibleStyle());
    host->SetControl(icon.Get(), IconAnchors());
    host->SetStyle(CtrlStyle::GetInvisibleStyle());
    icon->SetBounds(14, 2, 20, 20);
    icon->SetEventHandler(CtrlEvent::eMouseLButtonDown, [action = std::move(action)](const CtrlEvent&) { action(); });
    icon->SetOneActionPerClickRun(true);
    column.AddChild(host.Get());
}

void HistoryDialog::ShowUnableToLaunch()
{
    ShowMessageBox(SString(Translate("Something went wrong!")), SString(Translate("UnableToLaunch")));
}

void HistoryDialog::RevealFolder(const SString& folder)
{
    // The hand-off reports its own failures.
    if (!VFoundation::IsDirectory(folder))
        ShowUnableToLaunch();
    else
        ShowInFileManager(folder);
}

void HistoryDialog::RunInstaller(const SString& installer, const SString& folder, HistoryLog::Kind kind)
{
    // The engine writes the installer as a path inside the package folder, inside the download
    // location of its day; a line that says otherwise (damaged, or split by a comma in a name) must
    // not start whatever it names, and the folder it names is no more trusted than the line: by
    // now it may be a link. The history keeps no CRC: the checks are the rule's others. The
    // hand-off reports its failures. A package on the location's drive is out of reach while that
    // drive is away. A press that joins a check under way stands while the application runs.
    RunPress press;
    press.stands = [] { return Pellucor::HasInstance(); };
    press.whyDriveAway = [folder] { return WhyTheLocationsDriveIsAway(folder); };
    RunRecordedInstaller(installer, folder, DownloadLocationPath(), std::move(press), kind);
}
