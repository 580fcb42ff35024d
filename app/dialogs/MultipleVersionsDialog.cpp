/*
 * Fills a four-column table with one row per module copy and offers the whole text as a tooltip
 * where a cell cuts it. LoadSkin, run from the constructor, binds the skin's controls; SetModules
 * then makes the columns when first needed and rebuilds the cells on later calls. The text cells
 * name the dialog as their tooltip provider, which leads back to GetToolTipText. The two animation
 * methods hold the confirm button back during the slide.
 */
#include "app/dialogs/MultipleVersionsDialog.h"

#include "app/DesktopHandOff.h"
#include "app/Language.h"
#include "app/widgets/BindButton.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/scrolling/CtrlScrollBar.h"
#include "gui/controls/tables/CtrlCell.h"
#include "gui/controls/tables/CtrlCellHost.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableHeaderCell.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/text/MeasureText.h"
#include "gui/gtk/FileDialog.h"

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
using VFoundation::SString;
using VFoundation::VObjectRef;
using VFoundation::VString;

namespace {

constexpr int kNameWidth = 285;
constexpr int kVersionWidth = 110;
constexpr int kPathWidth = 360;
constexpr int kShowWidth = 50;
// The row height less the inset above and below: 24 - 2 - 2 = 20. Change it together with
// kRowHeight and kShowButtonInset.
constexpr int kShowButtonHeight = 20;
constexpr float kShowButtonInset = 2.0f;
// Left-aligned texts keep this far from the cell's left edge.
constexpr float kTextInset = 6.0f;

constexpr const char* kRecommendation = "We recommend copying your plugin from %s to your custom location.";
constexpr const char* kPluginFolders = "/Library/Audio/Plug-Ins/VST or /Library/Audio/Plug-Ins/Components";

} // namespace

V_IMPLEMENT_CREATABLE_CLASS(MultipleVersionsDialog, DialogBase)

MultipleVersionsDialog::MultipleVersionsDialog(VFoundation::VClass* cls) : DialogBase(ThisClassOr(cls)) { LoadSkin(); }

MultipleVersionsDialog::~MultipleVersionsDialog() = default;

void MultipleVersionsDialog::LoadSkin()
{
    LoadDialogSkin("MultipleVersionsDialog.skin");
    m_titleLabel = VCtrl::FindNamedControl<CtrlLabel>(this, "Title");
    m_instructionLabel = VCtrl::FindNamedControl<CtrlLabel>(this, "InstructionLabel");
    m_instructionLabel2 = VCtrl::FindNamedControl<CtrlLabel>(this, "InstructionLabel2");
    m_divider = VCtrl::FindNamedControl<CtrlPanel>(this, "Divider");
    m_table = VCtrl::FindNamedControl<CtrlTableView>(this, "TableView");
    BindButton(this, m_confirmButton, "ConfirmButton", [this](const CtrlEvent&) { CloseDialog(); });
    // The one button serves both key roles, so either key closes the dialog as a click does.
    SetKeyButtons(m_confirmButton.Get(), m_confirmButton.Get());
    if (m_table) {
        m_table->SetMultiRowSelection(false);
        m_table->SetAllowColumnSelection(false);
        if (VCtrl::CtrlScrollBar* bar = m_table->GetVerticalScrollBar())
            bar->SetWheelStep(kWheelStep);
    }
    if (m_instructionLabel2)
        m_instructionLabel2->SetText(VString(VFoundation::FormatString(kRecommendation, kPluginFolders).c_str()));
    SortChildrenByZOrder(true);
}

void MultipleVersionsDialog::AnimatingInStarted()
{
    // The base class goes first, so that hiding the button has the last word on its state.
    DialogBase::AnimatingInStarted();
    if (m_confirmButton)
        m_confirmButton->SetVisibleAndEnabled(false);
}

void MultipleVersionsDialog::AnimatingInFinished()
{
    DialogBase::AnimatingInFinished();
    if (m_confirmButton)
        m_confirmButton->SetVisibleAndEnabled(true);
}

// ---- The table ----

void MultipleVersionsDialog::MakeColumns()
{
    const auto add = [this](const SString& title, int width) {
        VObjectRef<CtrlTableColumn> column = m_table->AddColumn(title, width, width, width);
        // Each column stacks its own cells, so the same height in all four is what keeps the cells
        // of one row level.
        column->SetChildDimension(kRowHeight);
        return column;
    };
    m_nameColumn = add(Translate("Name"), kNameWidth);
    m_versionColumn = add(Translate("Version"), kVersionWidth);
    m_pathColumn = add("Path", kPathWidth);
    m_showColumn = add("Show", kShowWidth);
}

void MultipleVersionsDialog::SetModules(std::vector<Row>&& rows)
{
    m_rows = std::move(rows);
    if (!m_table)
        return;
    // The four columns are made together, so the first stands for all of them; later calls reuse
    // them and replace only their cells.
    if (!m_nameColumn)
        MakeColumns();
    // Collected after MakeColumns, as the references are null before it has run.
    CtrlTableColumn* const columns[] = {m_nameColumn.Get(), m_versionColumn.Get(), m_pathColumn.Get(),
                                        m_showColumn.Get()};
    for (CtrlTableColumn* column : columns) {
        // Without this a second call would append its rows below the old ones.
        column->RemoveAllChildren();
        column->SetBounds(column->GetX(), 0, column->GetWidth(), m_table->GetHeight());
        // Held while the cells go in; the loop at the end releases every column again.
        column->SetChildPositionsLocked(true);
    }
    const auto addText = [this](CtrlTableColumn& column, const SString& text, const char* style) {
        VObjectRef<CtrlCell> cell = column.AddTextCell(text);
        cell->SetStyle(CtrlStyle::FindStyleByName(style));
        cell->SetToolTipProvider(this);
        return cell;
    };
    // Each row adds exactly one cell to each column, so the nth cells of the four columns belong
    // together. Leaving one out, for an empty version say, would move the later cells of that
    // column up a row.
    for (const Row& row : m_rows) {
        // The offset goes on after addText has set the style; the centred version cells need none.
        addText(*m_nameColumn, row.name, "LeftLabelStyle")->SetStyleReal(CtrlStyle::kRealTextOffset, kTextInset);
        addText(*m_versionColumn, row.version, "CenterLabelStyle");
        addText(*m_pathColumn, row.path, "LeftLabelStyle")->SetStyleReal(CtrlStyle::kRealTextOffset, kTextInset);
        AddShowButton(row.path);
    }
    for (CtrlTableColumn* column : columns)
        column->SetChildPositionsLocked(false);
}

void MultipleVersionsDialog::AddShowButton(const SString& path)
{
    VObjectRef<CtrlButton> button = CtrlButton::New();
    button->SetStyle(CtrlStyle::FindStyleByName("DefaultButtonStyle"));
    button->SetText("Show");
    button->SetMomentary(true);
    button->SetOneActionPerClickRun(true);
    // The path is captured by value: the next SetModules drops the rows, and a reference into them
    // would dangle.
    button->SetEventHandler(CtrlEvent::eAction, [path](const CtrlEvent&) {
        const SString target = path;
        ShowInFileManager(target);
    });
    // The button reaches the column inside a cell host, with the same inset on all four sides.
    VObjectRef<CtrlCellHost> host(new CtrlCellHost(CtrlStyle::GetInvisibleStyle()));
    const Ctrl::AxisResizeInfo inset{1, kShowButtonInset};
    host->SetControl(button.Get(), {inset, inset, inset, inset});
    // With the column 50 wide the button gets 50 - 4 = 46, which leaves 2 free on either side.
    button->SetBounds(2, 2, m_showColumn->GetWidth() - 4, kShowButtonHeight);
    m_showColumn->AddChild(host.Get());
}

// ---- Tooltips ----

void MultipleVersionsDialog::GetToolTipText(const VCtrl::CToolTipProviderRequest* request, VString& text,
                                            VCtrl::TRect<int>&)
{
    Ctrl* control = request ? request->GetControl() : nullptr;
    // Returning early leaves the text as the caller passed it. The kind is checked before the cast
    // below, which checks nothing itself.
    if (!control || !control->IsKindOf(CtrlCell::GetStaticClass()))
        return;
    auto* cell = static_cast<CtrlCell*>(control);
    const VObjectRef<CtrlStyle>& style = cell->GetEffectiveStyle();
    VObjectRef<VCtrl::VFont> font = style ? style->GetFont(CtrlStyle::kFont) : VObjectRef<VCtrl::VFont>();
    if (!font)
        return;
    // Measured in the cell's own font: in a cell 360 wide, a text of 420 is offered whole, while
    // one of 360 or less is not.
    if (cell->GetWidth() < VCtrl::MeasureText(cell->GetText(), font.Get()).w)
        text = VString(cell->GetText().c_str());
}
