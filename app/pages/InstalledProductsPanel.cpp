/*
 * Shows the local system's products in one table and, for the products selected there, their
 * downloads in a second one with version, status and action buttons. Reloading or clearing
 * replaces the product list and then refills both tables; a selection only refills the second.
 * Rows and button handlers refer to products by index into m_products, so the tables have to be
 * rebuilt whenever that list changes. The second table's columns are made at its first update and
 * fitted again after each fill and resize, from the widest status text of the current rows.
 */
#include "app/pages/InstalledProductsPanel.h"

#include "app/AppCommands.h"
#include "app/Language.h"
#include "app/Pellucor.h"
#include "app/WellKnownPaths.h"
#include "app/products/InstalledProductsRegistry.h"
#include "app/products/SkuCatalogue.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/scrolling/CtrlScrollBar.h"
#include "gui/controls/tables/CtrlCell.h"
#include "gui/controls/tables/CtrlCellHost.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableHeader.h"
#include "gui/controls/tables/CtrlTableHeaderCell.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/tables/CtrlTableViewPanel.h"
#include "gui/core/containers/CtrlLayoutBox.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/text/MeasureText.h"
#include "gui/gtk/VWindowDelegate.h"

#include <algorithm>

using VCtrl::Ctrl;
using VCtrl::CtrlButton;
using VCtrl::CtrlCell;
using VCtrl::CtrlCellHost;
using VCtrl::CtrlEvent;
using VCtrl::CtrlLabel;
using VCtrl::CtrlPanel;
using VCtrl::CtrlStyle;
using VCtrl::CtrlTableColumn;
using VCtrl::CtrlTableView;
using VCtrl::SColour;
using VFoundation::SString;
using VFoundation::VObjectRef;
using VFoundation::VString;

namespace {

// The columns of the contents table. The spacer, installed-version and actions columns keep their
// widths; the status column takes the rest, and where the table is too narrow for that to hold
// its texts, the contents column gives up to the difference, down to its minimum.
constexpr int kSpacerWidth = 24;
constexpr int kContentsWidth = 435;
constexpr int kContentsMinWidth = 200;
constexpr int kInstalledVersionWidth = 150;
constexpr int kActionsWidth = 180;
// Serves as the status column's own minimum, which FitContentColumns reads back as the least it
// must leave.
constexpr int kStatusMinWidth = 150;
// Beside a status text on either side, so that it stands clear of the column's edges.
constexpr int kStatusPadding = 6;
constexpr int kNameWidth = 435;
// Given as a column's maximum width; the status column uses it because it takes up whatever room
// is left.
constexpr int kNoMaximum = -1;
// Between the Download and Uninstall buttons of a row.
constexpr int kActionGap = 4;

constexpr int kFNear = 1;
constexpr int kFFar = 2;

// Puts the same inset on all four sides, so that a hosted control follows its parent's size at a
// constant margin.
Ctrl::Anchors InsetAnchors(float inset)
{
    const Ctrl::AxisResizeInfo edge{kFNear, inset};
    return {edge, edge, edge, edge};
}

VObjectRef<CtrlStyle> NamedStyle(const char* name) { return CtrlStyle::FindStyleByName(name); }

SColour UpToDateColour() { return SColour(VCtrl::VColour::Green()).Darker(0.7f); }

SColour AttentionColour() { return SColour(VCtrl::VColour::Purple()); }

// Left-aligned texts keep this far from the cell's left edge.
constexpr float kTextInset = 6.0f;

// Returns the cell so that callers can add to its style: a text offset for left-aligned texts, a
// colour for a status.
VObjectRef<CtrlCell> AddTextCell(CtrlTableColumn& column, const SString& text, const char* style)
{
    VObjectRef<CtrlCell> cell = column.AddTextCell(text);
    cell->SetStyle(NamedStyle(style));
    return cell;
}

VObjectRef<CtrlCell> AddLeftTextCell(CtrlTableColumn& column, const SString& text)
{
    VObjectRef<CtrlCell> cell = AddTextCell(column, text, "LeftLabelStyle");
    cell->SetStyleReal(CtrlStyle::kRealTextOffset, kTextInset);
    return cell;
}

VObjectRef<CtrlButton> NewRowButton(const char* text, const char* style)
{
    VObjectRef<CtrlButton> button = CtrlButton::New();
    button->SetStyle(NamedStyle(style));
    button->SetText(text);
    button->SetMomentary(true);
    // Each starts something: a download, an uninstaller, a window.
    button->SetOneActionPerClickRun(true);
    return button;
}

// Removes every cell of the column and gives it the table's height at its place.
void EmptyColumn(CtrlTableColumn& column, const CtrlTableView& table)
{
    column.RemoveAllChildren();
    // Position and width stay as they are, so refilling does not undo a width that was fitted
    // earlier.
    column.SetBounds(column.GetX(), 0, column.GetWidth(), table.GetHeight());
}

// The status of one catalogue entry against the product's installed version.
struct Status {
    VString text;
    SColour colour;
};

// The order of the tests matters: several installed versions, or none, give no single version to
// compare with the offer, so both are settled first. With 2.1 installed, an offer of 2.3 reads
// "Update available: 2.3", while 2.1 or an older 2.0 reads "Up to date".
Status StatusOf(const SoftwareVersion& installed, const SoftwareVersion& offered)
{
    if (installed.IsMultiple())
        return {"Multiple versions detected!", AttentionColour()};
    if (installed.IsNone())
        return {VString("Version available: ") + offered.ToString(), AttentionColour()};
    if (offered > installed)
        return {VString("Update available: ") + offered.ToString(), AttentionColour()};
    return {"Up to date", UpToDateColour()};
}

} // namespace

V_IMPLEMENT_CREATABLE_CLASS(InstalledProductsPanel, VCtrl::CtrlPanel)

InstalledProductsPanel::InstalledProductsPanel(VFoundation::VClass* cls)
    : CtrlPanel(CtrlStyle::GetInvisibleStyle(), ThisClassOr(cls))
{
    LoadSkin();
}

InstalledProductsPanel::~InstalledProductsPanel() = default;

void InstalledProductsPanel::LoadSkin()
{
    // The skin's top element describes the page itself (its anchors in the page area); the
    // window gives it its rectangle afterwards.
    LoadSkinFile(VString(ResourcesPath().WithPathComponent("InstalledProductsPanel.skin")), kTakeFromSkin,
                 kTakeFromSkin, kTakeFromSkin, kSkinDescribesSelf);
    // Only the controls are set up here; the tables get their columns and rows from UpdateTables,
    // once products are loaded or cleared.
    SetupProductListTable();
    SetupContentListTable();
    m_divider = VCtrl::FindNamedControl<CtrlPanel>(this, "DividerPanel");
    SetEventHandler(CtrlEvent::eResized, [this](const CtrlEvent&) { FitContentColumns(); });
}

void InstalledProductsPanel::SetupProductListTable()
{
    m_productTable = VCtrl::FindNamedControl<CtrlTableView>(this, "ProductListTableView");
    if (!m_productTable)
        return;
    m_productTable->SetMultiRowSelection(true);
    m_productTable->SetAllowColumnSelection(false);
    // The action of the table's panel stands for a change of selection: the contents are rebuilt
    // from the rows selected at that moment.
    m_productTable->GetPanel()->SetEventHandler(CtrlEvent::eAction,
                                                [this](const CtrlEvent&) { UpdateContentListTable(); });
    if (VCtrl::CtrlScrollBar* bar = m_productTable->GetVerticalScrollBar())
        bar->SetWheelStep(kWheelStep);
}

void InstalledProductsPanel::SetupContentListTable()
{
    m_contentsTable = VCtrl::FindNamedControl<CtrlTableView>(this, "ProductContentsTableView");
    if (!m_contentsTable)
        return;
    m_contentsTable->SetAllowRowSelection(false);
    m_contentsTable->SetAllowColumnSelection(false);
    if (VCtrl::CtrlScrollBar* bar = m_contentsTable->GetVerticalScrollBar())
        bar->SetWheelStep(kWheelStep);
}

// ---- The product list ----

void InstalledProductsPanel::ReloadProducts()
{
    if (Pellucor::HasInstance())
        m_products = Pellucor::GetInstance()->GetLocalSystem().products;
    else
        m_products.clear();
    // Indices held by the old rows and handlers no longer fit the new list, so both tables are
    // rebuilt at once.
    UpdateTables();
}

void InstalledProductsPanel::ClearProducts()
{
    m_products.clear();
    UpdateTables();
}

void InstalledProductsPanel::UpdateTables()
{
    // The product table goes first, because the contents are built from its selection.
    UpdateProductListTable();
    UpdateContentListTable();
}

void InstalledProductsPanel::SetSelectionEnabled(bool on)
{
    if (!m_productTable)
        return;
    m_productTable->SetAllowRowSelection(on);
    m_productTable->SetMultiRowSelection(on);
}

std::vector<int> InstalledProductsPanel::GetSelectedRows() const
{
    std::vector<int> rows;
    if (m_productTable)
        m_productTable->GetPanel()->GetRowSelection().GetRows(rows);
    // Without a product table the result is empty, and the contents table then shows no rows.
    return rows;
}

// ---- The product table ----

void InstalledProductsPanel::UpdateProductListTable()
{
    if (!m_productTable)
        return;
    // The column is made once and kept; later updates only replace its cells. Equal minimum and
    // maximum keep it at 435.
    if (!m_nameColumn) {
        m_nameColumn = m_productTable->AddColumn(Translate("Name"), kNameWidth, kNameWidth, kNameWidth);
        m_nameColumn->SetChildDimension(kRowHeight);
    }
    EmptyColumn(*m_nameColumn, *m_productTable);
    m_nameColumn->SetChildPositionsLocked(true);
    // One cell for each product in list order, so a selected row number is directly an index into
    // m_products.
    for (const Software& product : m_products)
        AddLeftTextCell(*m_nameColumn, GetProductDescription(product));
    m_nameColumn->SetChildPositionsLocked(false);
}

// ---- The contents table ----

int InstalledProductsPanel::SharedColumnSpace() const
{
    // The width left for the contents and status columns together. A table 1000 wide with a
    // visible bar of 16 gives 984, and less 24, 150 and 180 for the three fixed columns that is
    // 630.
    int space = m_contentsTable->GetWidth();
    const VCtrl::CtrlScrollBar* bar = m_contentsTable->GetVerticalScrollBar();
    if (bar && bar->IsVisible())
        space -= m_contentsTable->GetScrollBarDim();
    return space - kSpacerWidth - kInstalledVersionWidth - kActionsWidth;
}

void InstalledProductsPanel::MakeContentColumns()
{
    const auto add = [this](const SString& title, int width, int minimum, int maximum) {
        VObjectRef<CtrlTableColumn> column = m_contentsTable->AddColumn(title, width, minimum, maximum);
        column->SetChildDimension(kRowHeight);
        return column;
    };
    m_spacerColumn = add(" ", kSpacerWidth, kSpacerWidth, kSpacerWidth);
    m_contentsColumn = add("Contents", kContentsWidth, kContentsWidth, kContentsWidth);
    m_installedVersionColumn =
        add("Installed version", kInstalledVersionWidth, kInstalledVersionWidth, kInstalledVersionWidth);
    m_actionsColumn = add("Actions", kActionsWidth, kActionsWidth, kActionsWidth);
    // Added last, so a status column that exists tells FitContentColumns that the contents column
    // does too.
    m_statusColumn = add(Translate("Status"), kStatusMinWidth, kStatusMinWidth, kNoMaximum);
    FitContentColumns();
}

void InstalledProductsPanel::FitContentColumns()
{
    // A resize can come before the first update has made the columns; there is nothing to fit
    // then.
    if (!m_contentsTable || !m_statusColumn)
        return;
    const int space = SharedColumnSpace();
    // A widest text of 170 needs 170 + 2 * 6 = 182, more than the minimum of 150; a text of 100
    // needs only 112, so the minimum holds.
    const int statusNeeds = std::max(m_statusColumn->GetMinWidth(), m_widestStatusText + 2 * kStatusPadding);
    // With a status need of 182, a space of 630 leaves 448, cut to 435 for the contents and 195
    // for the status. A space of 500 gives 318 and 182. At 300 the contents stop at 200 and the
    // status keeps 182, so the columns together are wider than the table.
    const int contents = std::clamp(space - statusNeeds, kContentsMinWidth, kContentsWidth);
    SetColumnWidth(*m_contentsColumn, contents);
    // Never less than the texts need, and more when the contents column has reached its maximum
    // and room is left over.
    SetColumnWidth(*m_statusColumn, std::max(statusNeeds, space - contents));
}

void InstalledProductsPanel::SetColumnWidth(const CtrlTableColumn& column, int width)
{
    // Through its header cell, which passes the width on to the column and moves the later ones.
    if (VObjectRef<VCtrl::CtrlTableHeaderCell> header = m_contentsTable->GetHeader()->GetHeaderCell(&column))
        header->SetWidth(width);
}

void InstalledProductsPanel::UpdateContentListTable()
{
    if (!m_contentsTable)
        return;
    if (!m_contentsColumn)
        MakeContentColumns();
    // Gathered only after MakeContentColumns, as the members are null until the first update has
    // run. All five are emptied and filled together, so their cells stay level row by row.
    CtrlTableColumn* const columns[] = {m_spacerColumn.Get(), m_contentsColumn.Get(), m_installedVersionColumn.Get(),
                                        m_actionsColumn.Get(), m_statusColumn.Get()};
    for (CtrlTableColumn* column : columns) {
        EmptyColumn(*column, *m_contentsTable);
        column->SetChildPositionsLocked(true);
    }
    // Starts again from nothing, or a long text from the previous selection would go on holding
    // the status column wide. AddContentRow raises it as rows come in.
    m_widestStatusText = 0;
    for (int row : GetSelectedRows()) {
        // Skips a selected row with no product behind it, as may happen when the list has become
        // shorter than the selection. The sign is tested before the cast, which would make a
        // negative row look huge.
        if (row < 0 || static_cast<size_t>(row) >= m_products.size())
            continue;
        // A product gives as many rows as it has downloads; one with none adds no row even while
        // selected.
        for (const DownloadInfo& download : GetProductDownloads(m_products[row]))
            AddContentRow(row, download);
    }
    // Unlocked before the fit below, which asks whether the vertical bar shows and so needs the
    // rows in place.
    for (CtrlTableColumn* column : columns)
        column->SetChildPositionsLocked(false);
    // The rows' status texts, and a vertical bar that they may have brought, change the room.
    FitContentColumns();
}

// Adds one cell to each of the five columns. A row exists only as cells at the same position in
// all of them, so leaving one out would shift that column's later cells against the others.
void InstalledProductsPanel::AddContentRow(int productIndex, const DownloadInfo& download)
{
    const Software& product = m_products[productIndex];
    // The spacer column's cell is empty text: every column needs a cell in every row.
    AddTextCell(*m_spacerColumn, "", "LeftLabelStyle");
    AddLeftTextCell(*m_contentsColumn, SString(GetProductDescription(product) + " " + download.description));
    m_installedVersionColumn->AddChild(MakeInstalledVersionCell(product).Get());
    m_actionsColumn->AddChild(MakeActionsCell(productIndex, download).Get());
    const Status status = StatusOf(product.version, download.version);
    VObjectRef<CtrlCell> statusCell = AddTextCell(*m_statusColumn, status.text, "CenterLabelStyle");
    statusCell->SetStyleColour(CtrlStyle::kColText, status.colour);
    // Measured with the cell's own font, hence after its style is set. The result feeds the width
    // that FitContentColumns reserves.
    m_widestStatusText = std::max(m_widestStatusText,
                                  VCtrl::MeasureText(status.text, statusCell->GetStyleFont(CtrlStyle::kFont).Get()).w);
}

VObjectRef<Ctrl> InstalledProductsPanel::MakeInstalledVersionCell(const Software& product)
{
    const bool installed = product.status == Software::kInstalled;
    // The plain cases need one text cell: "None" for a product that is not installed, whatever its
    // version says, "N/A" for an installed one without a known version, otherwise the version
    // itself.
    if (!installed || !product.version.IsMultiple()) {
        SString text = "None";
        if (installed)
            text = product.version.IsNone() ? SString("N/A") : SString(product.version.ToString());
        VObjectRef<CtrlCell> cell(new CtrlCell());
        cell->SetStyle(NamedStyle("CenterLabelStyleBold"));
        cell->SetText(text);
        return VObjectRef<Ctrl>(cell.Get());
    }

    // "Multiple", with the button that shows where the copies are at the cell's right end.
    VObjectRef<CtrlPanel> holder = CtrlPanel::New();
    holder->SetStyle(CtrlStyle::GetInvisibleStyle());
    VObjectRef<CtrlLabel> label = CtrlLabel::New();
    label->SetStyle(NamedStyle("CenterLabelStyleBold"));
    label->SetStyleColour(CtrlStyle::kColText, AttentionColour());
    label->SetText("Multiple");
    label->SetAxisResizeInfo(InsetAnchors(2));
    label->SetParent(holder.Get());
    VObjectRef<CtrlButton> more = NewRowButton("...", "TableRowButtonStyle");
    more->SetAxisResizeInfo({Ctrl::AxisResizeInfo{kFNear, 2}, Ctrl::AxisResizeInfo{kFFar, 32},
                             Ctrl::AxisResizeInfo{kFNear, 2}, Ctrl::AxisResizeInfo{kFNear, 2}});
    more->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) {
        // The callback is optional; without one the button does nothing.
        if (m_showMultipleVersions)
            m_showMultipleVersions();
    });
    more->SetParent(holder.Get());

    VObjectRef<CtrlCellHost> host(new CtrlCellHost(CtrlStyle::GetInvisibleStyle()));
    host->SetControl(holder.Get(), InsetAnchors(2));
    return VObjectRef<Ctrl>(host.Get());
}

// Builds one or two controls side by side: a Download button, or a label where the entry has no
// address, and an Uninstall button only for an installed product.
VObjectRef<Ctrl> InstalledProductsPanel::MakeActionsCell(int productIndex, const DownloadInfo& download)
{
    VObjectRef<VCtrl::CtrlLayoutBox> box(new VCtrl::CtrlLayoutBox(CtrlStyle::GetInvisibleStyle()));
    box->SetLayout(kActionGap, 0, 0, 0, 0, VCtrl::CtrlContainer::kHorizontal);
    box->SetChildPositionsLocked(true);
    // Handlers keep the index rather than a reference to the product, which would dangle once
    // m_products is replaced. StartDownload and Uninstall check the index again when the click
    // arrives.
    const size_t index = static_cast<size_t>(productIndex);
    if (!download.url.IsEmpty()) {
        VObjectRef<CtrlButton> button = NewRowButton("Download", "TableRowButtonStyle");
        // Captured by value, so the handler keeps the address after the download entry it came
        // from has gone.
        const SString url = download.url;
        button->SetEventHandler(CtrlEvent::eAction, [this, index, url](const CtrlEvent&) {
            // Copies: the work may rebuild the table that holds this handler.
            const SString target = url;
            StartDownload(index, target);
        });
        button->SetParent(box.Get());
    } else {
        VObjectRef<CtrlLabel> label = CtrlLabel::New();
        label->SetStyle(NamedStyle("CenterLabelStyle"));
        label->SetText("No download");
        label->SetParent(box.Get());
    }
    // Reads the product list by index, so the caller must pass a valid one; UpdateContentListTable
    // has checked it.
    if (m_products[index].status == Software::kInstalled) {
        VObjectRef<CtrlButton> button = NewRowButton("Uninstall", "TableRowButtonStyle");
        button->SetEventHandler(CtrlEvent::eAction, [this, index](const CtrlEvent&) { Uninstall(index); });
        button->SetParent(box.Get());
    }
    box->SetChildPositionsLocked(false);

    VObjectRef<CtrlCellHost> host(new CtrlCellHost(CtrlStyle::GetInvisibleStyle()));
    host->SetControl(box.Get(), InsetAnchors(2));
    return VObjectRef<Ctrl>(host.Get());
}

// ---- Row actions ----

void InstalledProductsPanel::StartDownload(size_t productIndex, const SString& url)
{
    // The index serves only as a check that the list still reaches that far; what is downloaded
    // comes from the address alone.
    if (productIndex >= m_products.size())
        return;
    // The downloads page is asked for first, so that the user is there when the new download
    // appears. Without a window delegate the download still starts, with no change of page.
    if (m_windowDelegate)
        m_windowDelegate->MenuCommand(nullptr, CommandId(AppCommand::kShowDownloads));
    if (Pellucor::HasInstance())
        Pellucor::GetInstance()->GetContentDownloader().StartDownload(url);
}

void InstalledProductsPanel::Uninstall(size_t productIndex)
{
    // The list may have been cleared or shortened since the button was made; such a click does
    // nothing.
    if (productIndex >= m_products.size())
        return;
    // A copy: the message box RunUninstaller may show lets the page change meanwhile.
    const Software product = m_products[productIndex];
    RunUninstaller(product);
}
