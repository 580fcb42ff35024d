/*
 * Turns clicks and edits in a table of named styles into changes of the style registry, then
 * brings the table back in line with it. A row keeps no pointer to its style: the name shown in
 * its first cell is the key, looked up again whenever the style is needed. Adding and deleting
 * rebuild the rows, while renaming and parent changes rewrite the existing cells by position.
 * Rebuilding also empties the style editor and the row selection, so whatever should be shown or
 * selected has to be set afterwards. Row selection, resizing and the parent popup's loss of focus
 * arrive through the listener method, cell and button actions through lambdas.
 */
#include "gui/inspectors/CtrlStyleInspector.h"

#include <algorithm>
#include <vector>

#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/menus/CtrlOptionMenu.h"
#include "gui/controls/scrolling/CtrlScrollContainer.h"
#include "gui/controls/tables/CtrlCellHost.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableHeaderCell.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/tables/CtrlTableViewPanel.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/core/CtrlAnchorNames.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/containers/CtrlLayoutBox.h"
#include "gui/graphics/VColour.h"
#include "gui/gtk/FileDialog.h"
#include "gui/inspectors/CtrlParentInspector.h"
#include "gui/inspectors/CtrlStyleEditor.h"
#include "gui/inspectors/InspectorAnchors.h"
#include "gui/inspectors/InspectorCells.h"

namespace VCtrl {

using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlStyleInspector, CtrlPanel)

namespace {

using namespace InspectorAnchors;
using namespace InspectorCells;
constexpr int kStretchAll = 3;
constexpr int kLeftAligned = 0;
constexpr int kButtonSize = 15;
// Has to match the number of AddColumn calls in AddColumns, since BuildStyleTable clears and
// unlocks columns 0 to kColumnCount - 1.
constexpr int kColumnCount = 4;

// Transparent, flat, left-aligned: a cell control that looks like the table's own text.
void MakeCellLook(Ctrl& control)
{
    control.SetStyleColour(CtrlStyle::kColFill, VColour::Transparent());
    control.SetStyleColour(CtrlStyle::kColBorder, VColour::Transparent());
    control.SetStyleBool(CtrlStyle::kOptDrawShadow, false);
    control.SetTransient(true);
}

VObjectRef<CtrlButton> MakeSmallButton(const char* text, Ctrl* row)
{
    VObjectRef<CtrlButton> button = CtrlButton::Create();
    button->SetText(text);
    button->SetMomentary(true);
    button->SetTransient(true);
    button->Setup(0, TRect<int>(0, 0, kButtonSize, kButtonSize), row, nullptr);
    return button;
}

} // namespace

// The default alert and question open native dialogs. They are set before ConstructControls runs
// and can be replaced later through the setters.
CtrlStyleInspector::CtrlStyleInspector(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlPanel(std::move(style), ThisClassOr(cls)),
      m_alert([](const SString& message) { ShowAlert(message); }),
      m_question([](const char* message) { return ConfirmYesNo(message); })
{
    SetAnchorStretch(kStretchAll);
    ConstructControls();
}

// Releases the popup first and the table last, the reverse of the declaration order. The popup's
// action handler and listener entry both point back to this panel.
CtrlStyleInspector::~CtrlStyleInspector()
{
    m_parentInspector.Reset();
    m_styleEditor.Reset();
    m_removeButton.Reset();
    m_addButton.Reset();
    m_table.Reset();
}

// The order matters: BuildStyleTable at the end empties the style editor and fetches columns 0 to
// 3, so the editor, the table and its columns must exist by then.
void CtrlStyleInspector::ConstructControls()
{
    m_styleEditor = CtrlStyleEditor::Create();
    m_styleEditor->SetTransient(true);
    m_styleEditor->Setup(0, TRect<int>(0, 10, 245, 400), this, nullptr);
    m_styleEditor->SetAxisResizeInfo(Make(kFixedNear, 10, kFixedFar, 310, kFixedNear, 10, kFixedNear, 10));

    m_table = CtrlTableView::Create();
    m_table->SetTransient(true);
    m_table->SetMultiRowSelection(true);
    m_table->SetAllowRowSelection(true);
    m_table->SetMultiColumnSelection(false);
    m_table->SetAllowColumnSelection(false);
    m_table->Setup(0, TRect<int>(0, 10, 245, 400), this, this);
    // Selection actions come from the table's inner panel, not from the table itself;
    // HandleControlEvent compares the event source with this same panel.
    m_table->GetPanel()->AddListener(this);
    m_table->SetAxisResizeInfo(Make(kFixedNear, 10, kFixedNear, 10, kFixedNear, 30, kFixedNear, 320));
    AddColumns();

    VObjectRef<CtrlLayoutBox> row = CtrlLayoutBox::Create();
    row->SetLayout(2, 0, 0, 0, 0, false);
    row->SetTransient(true);
    row->Setup(0, TRect<int>(10, GetHeight() - 5, 32, 15), this, nullptr);
    row->SetAxisResizeInfo(Make(kFixedFar, 25, kFixedNear, 10, kFixedNear, 10, kNone, 0));
    m_addButton = MakeSmallButton("+", row.Get());
    m_addButton->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) { ShowStyleClassMenu(); });
    m_removeButton = MakeSmallButton("-", row.Get());
    m_removeButton->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) { DeleteSelectedStyles(); });

    BuildStyleTable();
    m_table->SetWheelStepToRowHeight();
    if (CtrlScrollBar* bar = m_table->GetVerticalScrollBar())
        bar->AddListener(this);
}

// The order of these calls fixes the column indices used elsewhere: 0 is the name, 1 the class, 2
// the parents and 3 the file.
void CtrlStyleInspector::AddColumns()
{
    m_table->AddColumn("Name", kNameWidth, 0, -1);
    m_table->AddColumn("Class", kClassWidth, 0, -1);
    m_table->AddColumn("Parents", kParentsWidth, 0, -1);
    m_table->AddColumn("Filename", kFileWidth, 0, -1);
}

// Copies the registry's styles, in its iteration order, into a new array, so that callers do not
// walk the registry itself. The array is empty when there is no registry. Entries are not filtered
// here: callers skip null and unnamed styles themselves.
VObjectRef<CtrlStyleInspector::StyleArray> CtrlStyleInspector::GetRegisteredStyles()
{
    VObjectRef<StyleArray> styles(new StyleArray());
    if (const auto* registry = CtrlStyle::GetRegistry())
        for (const auto& [name, style] : *registry)
            styles->Append(style);
    return styles;
}

SString CtrlStyleInspector::GetParentNames(const CtrlStyle& style)
{
    SString names;
    for (const VObjectRef<CtrlStyle>& parent : style.GetParents()) {
        // Null and unnamed parents leave no gap. The separator depends on the text gathered so
        // far, not on the index, so the parents null, "A", unnamed, "B" give "A, B".
        if (!parent || !parent->HasName())
            continue;
        if (!names.IsEmpty())
            names += ", ";
        names += parent->GetName();
    }
    return names;
}

// Discards all rows and makes them again from the registry. Callers that want a style shown in the
// editor must set it after this call, as AddNewStyle does.
void CtrlStyleInspector::BuildStyleTable()
{
    m_styleEditor->EditThisStyle(nullptr);
    // The rows are made anew, perhaps in another order: a selection kept by index would mark a
    // row whose style the emptied editor does not show.
    m_table->GetPanel()->ClearRowSelection();
    VObjectRef<StyleArray> styles = GetRegisteredStyles();
    for (int c = 0; c < kColumnCount; ++c) {
        VObjectRef<CtrlTableColumn> column = m_table->GetColumn(c);
        column->RemoveAllChildren();
        // Locked for all columns while rows are added; the loop at the end must unlock the same
        // columns.
        column->SetChildPositionsLocked(true);
    }
    // Counts the rows made, not the styles visited: for "A", an unnamed style and "B", the last
    // one gets row 1. AddRow stores this number in the parents button, so it must equal the cell
    // index.
    int row = 0;
    for (size_t i = 0; i < styles->GetCount(); ++i) {
        CtrlStyle* style = styles->GetAt(i);
        if (style && style->HasName())
            AddRow(*style, row++);
    }
    for (int c = 0; c < kColumnCount; ++c)
        m_table->GetColumn(c)->SetChildPositionsLocked(false);
    m_table->SetWheelStepToRowHeight();
}

// Adds exactly one cell to each of the four columns, the empty file cell included. Leaving one out
// would shift that column against the others for the rows that follow.
void CtrlStyleInspector::AddRow(CtrlStyle& style, int row)
{
    VObjectRef<CtrlTextBox> name = CtrlTextBox::Create();
    name->SetText(style.GetName());
    // The display name keeps the registered name while the text is being edited. RenameStyle needs
    // it to find the style once the text already holds the new name.
    name->SetDisplayName(style.GetName().c_str());
    name->SetSingleClickEdit(false);
    MakeCellLook(*name);
    name->SetStyleEnum(CtrlStyle::kEnumTextHorizontalAlign, kLeftAligned);
    // The handler captures a plain pointer because it belongs to the box itself; a counted
    // reference there would make the box keep itself alive.
    CtrlTextBox* box = name.Get();
    name->SetEventHandler(CtrlEvent::eAction, [this, box](const CtrlEvent&) { RenameStyle(*box); });
    VObjectRef<CtrlCellHost> nameHost = CtrlCellHost::Create();
    nameHost->SetControl(name.Get());
    nameHost->SetParent(m_table->GetColumn(0).Get());

    m_table->GetColumn(1)->AddTextCell(style.GetClassName());

    VObjectRef<CtrlButton> parents = CtrlButton::Create();
    parents->SetText(GetParentNames(style));
    MakeCellLook(*parents);
    parents->SetMomentary(true);
    // OpenParentEditor reads the row back from this id.
    parents->SetId(row);
    Ctrl* button = parents.Get();
    parents->SetEventHandler(CtrlEvent::eAction, [this, button](const CtrlEvent&) { OpenParentEditor(*button); });
    VObjectRef<CtrlCellHost> parentsHost = CtrlCellHost::Create();
    parentsHost->SetControl(parents.Get());
    parentsHost->SetParent(m_table->GetColumn(2).Get());

    m_table->GetColumn(3)->AddTextCell(SString());
}

// Rewrites the cells in place, without adding or removing rows, so the selection by index is left
// as it was. The styles are filtered as in BuildStyleTable, which keeps the row numbers in step.
void CtrlStyleInspector::RefreshStyleTable()
{
    VObjectRef<StyleArray> styles = GetRegisteredStyles();
    int row = 0;
    for (size_t i = 0; i < styles->GetCount(); ++i) {
        CtrlStyle* style = styles->GetAt(i);
        if (!style || !style->HasName())
            continue;
        // The class is tested before the static_cast, and a cell without a hosted control is
        // passed over.
        if (Ctrl* name = HostedControl(m_table->GetCell(0, row));
            name && name->IsKindOf(CtrlTextBox::GetStaticClass())) {
            static_cast<CtrlTextBox*>(name)->SetText(style->GetName());
            // Text and display name must change together, or a later rename from this box would
            // look up the style that stood in the row before.
            name->SetDisplayName(style->GetName().c_str());
        }
        if (VObjectRef<CtrlCell> cls = m_table->GetCell(1, row))
            cls->SetText(style->GetClassName());
        if (Ctrl* parents = HostedControl(m_table->GetCell(2, row));
            parents && parents->IsKindOf(CtrlButton::GetStaticClass()))
            static_cast<CtrlButton*>(parents)->SetText(GetParentNames(*style));
        ++row;
    }
    Invalidate();
}

// Goes by the text the name cell shows at the moment. The result is null when the row has no cell
// host or no registered style has that name.
VObjectRef<CtrlStyle> CtrlStyleInspector::StyleOfRow(int row) const
{
    CtrlCellHost* host = AsCellHost(m_table->GetCell(0, row));
    return host ? CtrlStyle::FindStyleByName(host->GetControlText()) : VObjectRef<CtrlStyle>();
}

// --- Events ---

void CtrlStyleInspector::HandleControlEvent(const CtrlEvent& event)
{
    // The source is checked for selection and focus events, while a resize from any sender sets
    // the wheel step again. The null tests cover events that come while the table or the popup
    // does not exist.
    const Ctrl* source = event.GetSource();
    if (event.GetType() == CtrlEvent::eAction && m_table && source == m_table->GetPanel().Get())
        SelectionChanged();
    else if (event.GetType() == CtrlEvent::eResized && m_table)
        m_table->SetWheelStepToRowHeight();
    else if (event.GetType() == CtrlEvent::eFocusLost && m_parentInspector && source == m_parentInspector.Get())
        CloseParentEditor();
}

// The editor shows a style only for a selection of exactly one row; none or several empty it. If
// the row's name finds no style, the editor keeps what it had.
void CtrlStyleInspector::SelectionChanged()
{
    const TableRowSelection selection = m_table->GetPanel()->GetRowSelection();
    if (selection.GetCount() != 1) {
        m_styleEditor->EditThisStyle(nullptr);
        return;
    }
    std::vector<int> rows;
    selection.GetRows(rows);
    if (VObjectRef<CtrlStyle> style = StyleOfRow(rows.front()))
        m_styleEditor->EditThisStyle(style);
}

// Hides the popup but keeps the object for the next OpenParentEditor. Clearing its style and then
// refreshing its list makes it let go of the style just edited. The caller has checked that the
// popup exists.
void CtrlStyleInspector::CloseParentEditor()
{
    m_parentInspector->SetVisible(false);
    m_parentInspector->SetEditedStyle(nullptr);
    m_parentInspector->RefreshParentList();
}

// --- Adding ---

void CtrlStyleInspector::ShowStyleClassMenu()
{
    CtrlRoot* root = GetRoot();
    if (!root)
        return;
    auto* menu = dynamic_cast<CtrlOptionMenu*>(root->GetContextMenu(true, true, true, nullptr).Get());
    if (!menu)
        return;
    VClass* styleClass = CtrlStyle::GetStaticClass();
    std::vector<VClass*> classes;
    VClass::GetDerivedClasses(styleClass, classes);
    for (VClass* cls : classes) {
        // The base class is left out here and added by itself below the divider.
        if (cls == styleClass)
            continue;
        SString text = cls->GetName();
        // Puts the ancestors in front, up to but not including CtrlStyle, to form a submenu path.
        // For a class C derived from B, itself derived from CtrlStyle, "C" becomes "B/C". A direct
        // subclass keeps its bare name.
        for (VClass* base = cls->GetParent(); base && base != styleClass; base = base->GetParent()) {
            text = SString(base->GetName()) + "/" + text;
            menu->SetHierarchical(true);
        }
        menu->AddItem(
            text, [this, cls](const CtrlEvent&) { AddNewStyle(cls); }, true, nullptr);
    }
    menu->AddDivider();
    menu->AddItem(
        "CtrlStyle", [this, styleClass](const CtrlEvent&) { AddNewStyle(styleClass); }, true, nullptr);
    Ctrl* add = m_addButton.Get();
    // Opens at the button's lower left corner, given in the coordinates of the button's parent.
    menu->PopupMenu(TPoint<int>(add->GetRect().x, add->GetRect().y + add->GetHeight()), add->GetParent(), 0);
}

void CtrlStyleInspector::AddNewStyle(VClass* styleClass)
{
    if (!styleClass)
        return;
    VObjectRef<VObject> made;
    VClass::CreateInstance(made, styleClass);
    // Null when no instance could be made or when it is not a style; nothing has been registered
    // at that point.
    VObjectRef<CtrlStyle> style = VObjectRef<CtrlStyle>::CastFrom(made);
    if (!style)
        return;
    const SString base = SString(styleClass->GetName()) + "Style";
    SString name = base;
    // For a class named "Foo" the candidates are "FooStyle", then "FooStyleStyle-1" up to
    // "FooStyleStyle-49". The loop stops at the first free one, or with the last one still
    // unchecked.
    for (int i = 1; CtrlStyle::FindStyleByName(name) && i < kNameCandidates; ++i)
        name = VFoundation::FormatString("%sStyle-%d", base.c_str(), i);
    // The last candidate taken as well: registering would overwrite the style that holds it.
    if (CtrlStyle::FindStyleByName(name)) {
        m_alert(kNoFreeNameAlert);
        return;
    }
    // The name comes before Register, because the registry lists styles by name.
    style->SetName(name);
    style->AddParent(CtrlStyle::FindStyleByName(kApplicationStyleName));
    CtrlStyle::Register(style, kRegisterCopyValues);
    BuildStyleTable();
    // Must follow BuildStyleTable, which empties the editor.
    m_styleEditor->EditThisStyle(style);
    // The registry's order decides where the new row lands, so it is searched for by its text.
    // Ending the edit that starts here leads to RenameStyle.
    VObjectRef<CtrlTableColumn> names = m_table->GetColumn(0);
    for (int row = 0; row < names->GetCellCount(); ++row) {
        Ctrl* box = HostedControl(names->GetCell(static_cast<unsigned>(row)));
        if (box && box->IsKindOf(CtrlTextBox::GetStaticClass()) &&
            SString(static_cast<CtrlTextBox*>(box)->GetText()) == name) {
            static_cast<CtrlTextBox*>(box)->StartEdit();
            break;
        }
    }
}

// --- Renaming ---

void CtrlStyleInspector::RenameStyle(CtrlTextBox& box)
{
    // The box's text is already the new name, so the style is looked up by the display name, which
    // still holds the old one.
    VObjectRef<CtrlStyle> style = CtrlStyle::FindStyleByName(SString(box.GetDisplayName()));
    if (!style)
        return;
    const SString wanted(box.GetText());
    // An unchanged name has to leave here: the check for a taken name further down would otherwise
    // find this very style and raise the alert.
    if (wanted == style->GetName())
        return;
    // Everything falls back to it by this name, as it cannot be deleted.
    if (style->GetName() == kApplicationStyleName) {
        m_alert(kRenameRefusal);
        box.SetText(style->GetName());
        return;
    }
    // Registering onto a taken name would copy this style over the other one.
    if (!wanted.IsEmpty() && CtrlStyle::FindStyleByName(wanted)) {
        m_alert(kNameTakenAlert);
        box.SetText(style->GetName());
        return;
    }
    // The old entry is removed while the style still carries the name it was registered under. The
    // local reference holds the style until it is registered again.
    if (style->HasName())
        CtrlStyle::Unregister(*style);
    style->SetName(wanted);
    // An empty name is not registered, so the style then stays out of the registry.
    if (!wanted.IsEmpty())
        CtrlStyle::Register(style, kRegisterCopyValues);
    box.SetDisplayName(wanted.c_str());
    // Rows are filled by position, so this box may now show another style. If "A" in the rows A,
    // B, C becomes "Z", the rows read B, C, Z and the edited box shows "B".
    RefreshStyleTable();
    // The rows now stand in the new name order: the selection follows the style being edited.
    if (!wanted.IsEmpty() && m_styleEditor->GetEditedStyle() == style)
        SelectRowOf(*style);
}

void CtrlStyleInspector::SelectRowOf(const CtrlStyle& style)
{
    CtrlTableViewPanel* panel = m_table->GetPanel().Get();
    panel->ClearRowSelection();
    for (int row = 0; row < m_table->GetColumn(0)->GetCellCount(); ++row) {
        // Compares the objects themselves, not their names. If no row shows the style, the
        // selection stays empty.
        if (StyleOfRow(row).Get() == &style) {
            // Toggling selects the row only because the selection has just been cleared.
            panel->ToggleRowSelection(row);
            break;
        }
    }
    Invalidate();
}

// --- Deleting ---

void CtrlStyleInspector::DeleteSelectedStyles()
{
    const TableRowSelection selection = m_table->GetPanel()->GetRowSelection();
    VObjectRef<CtrlTableColumn> names = m_table->GetColumn(0);
    if (selection.GetCount() == 0 || !names)
        return;
    // The references hold the styles through the steps below. An entry can be null when a cell's
    // text matches no registered style, which is why the later loops test each one.
    std::vector<VObjectRef<CtrlStyle>> doomed;
    for (int row = 0; row < names->GetCellCount(); ++row) {
        CtrlCellHost* host = AsCellHost(names->GetCell(static_cast<unsigned>(row)));
        if (!host || !selection.Contains(row))
            continue;
        const SString name = host->GetControlText();
        // Only the application style is refused; the other selected styles still go on to the
        // question.
        if (name == kApplicationStyleName)
            m_alert(kDeleteRefusal);
        else if (!name.IsEmpty())
            doomed.push_back(CtrlStyle::FindStyleByName(name));
    }
    if (doomed.empty())
        return;
    SString message = "You are about to remove the styles named:\n";
    for (const VObjectRef<CtrlStyle>& style : doomed)
        if (style)
            message += style->GetName() + "\n";
    message += "Are you sure you want to continue?";
    if (m_question(message.c_str()) != 0)
        return;

    if (CtrlRoot* root = GetRoot()) {
        Children controls;
        // The controls are gathered once, before any style changes. Those whose effective style is
        // being deleted have their own style set to null, so that they do not go on using it.
        root->FindChildrenOfClass(Ctrl::GetStaticClass(), &controls, true);
        for (const VObjectRef<CtrlStyle>& style : doomed)
            for (size_t i = 0; i < controls.GetCount(); ++i)
                if (Ctrl* control = controls.GetAt(i); style && control && control->GetEffectiveStyle() == style)
                    control->SetStyle(nullptr);
    }
    // Styles deleted together lose their parents, so that loops among them are broken.
    if (doomed.size() > 1)
        for (const VObjectRef<CtrlStyle>& style : doomed)
            if (style)
                style->EditParents().clear();
    for (const VObjectRef<CtrlStyle>& style : doomed)
        if (style)
            CtrlStyle::Unregister(*style);
    // Drops these references before the table is rebuilt; BuildStyleTable then empties the editor,
    // which may hold one of the styles too.
    doomed.clear();
    BuildStyleTable();
}

// --- The parent editor ---

void CtrlStyleInspector::OpenParentEditor(const Ctrl& button)
{
    CtrlTableViewPanel* panel = m_table->GetPanel().Get();
    // With several rows selected a click on a parents cell does nothing, which leaves the
    // selection intact.
    if (panel->GetRowSelection().GetCount() > 1)
        return;
    const int row = button.GetId();
    VObjectRef<CtrlStyle> style = StyleOfRow(row);
    if (!style)
        return;
    // Clearing first makes the toggle a plain select, so the clicked row ends up as the only one
    // selected.
    panel->ClearRowSelection();
    panel->ToggleRowSelection(row);
    // Made on first use and kept. Its action refreshes the parents column, and its focus loss
    // reaches HandleControlEvent, which closes it.
    if (!m_parentInspector) {
        m_parentInspector = CtrlParentInspector::Create();
        m_parentInspector->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) { RefreshStyleTable(); });
        m_parentInspector->AddListener(this);
    }
    // Adds up the offsets of all ancestors below this panel, which turns the button's position
    // into this panel's coordinates, where the popup is placed.
    TPoint<int> position = button.GetPosition();
    for (const Ctrl* up = button.GetParent(); up && up != this; up = up->GetParent())
        position = TPoint<int>(position.x + up->GetPosition().x, position.y + up->GetPosition().y);
    // At least kPopupSize wide and centred under the button. A button at x 600 and 100 wide gives
    // width 250 and x = 600 + 50 - 125 = 525; the anchor at 125 then points to 650, the button's
    // middle.
    const int width = std::max(kPopupSize, button.GetWidth());
    const int x = position.x + button.GetWidth() / 2 - width / 2;
    const int y = position.y + button.GetHeight();
    // The style is set before the list is refreshed, and both before the popup appears, so it
    // opens with this row's parents.
    m_parentInspector->SetEditedStyle(style);
    m_parentInspector->RefreshParentList();
    m_parentInspector->SetAnchorPoint(width / 2);
    m_parentInspector->ShowPopup(TRect<int>(x, y, width, kPopupSize), this, width / 2, kEdgeTop, 20);
}

} // namespace VCtrl
