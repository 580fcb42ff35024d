/*
 * Saves a control into a serialization node and shows the node's attributes as table rows, each a
 * name beside an editor chosen by that name. SetControls takes the selection and shows its first
 * control; ShowAttributes fits the rows, reuses or replaces the editors and gives each its row
 * number as id. A commit returns through HandleControlEvent, which turns that id back into an
 * attribute name, changes the one value in a fresh save of each selected control and loads the
 * node back. The edited row is then filled again from the first control.
 */
#include "gui/inspectors/CtrlAttributeInspector.h"

#include <cstring>
#include <memory>

#include "foundation/serialization/SerializationNode.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/tables/CtrlCellHost.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableHeaderCell.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/controls/text/CtrlValueStepper.h"
#include "gui/controls/text/ValueBoxConvertors.h"
#include "gui/core/renderers/CheckBoxButtonRenderer.h"
#include "gui/graphics/Geometry.h"
#include "gui/graphics/VColour.h"
#include "gui/inspectors/InspectorCells.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlAttributeInspector, CtrlPanel)

namespace {

constexpr int kStretchAll = 3;
constexpr int kCentre = 6;
constexpr int kLeftAligned = 0;
// Every number a control keeps from a skin lies within the geometry bound, so a row's range
// covers each of them: a row that showed less would write its end over the control's value.
constexpr auto kStepperLimit = static_cast<float>(kMaxGeometry);

// What a skin never shows as an attribute of a control: placement, identity and style.
const char* const kHiddenAttributes[] = {"style",         "rect",   "id",       "displayName",
                                         "overloadClass", "zorder", "renderer", "drawingCacheUID"};

// Showing and writing back both start from this save, so the names in the table are the same keys
// that HandleControlEvent later looks up. The caller owns the node.
std::unique_ptr<SerializationNode> SaveControl(Ctrl& control)
{
    auto node = std::make_unique<SerializationNode>("root", SString(), 1);
    control.Serialize(node.get(), VFoundation::kSerializeSave);
    return node;
}

void DropHiddenAttributes(SerializationNode::AttributeMap& attributes)
{
    for (const char* name : kHiddenAttributes)
        attributes.erase(name);
    // Also drops names that begin with "AR", in capitals only. erase returns the iterator after
    // the removed entry, so the loop steps forward by itself only for an entry it keeps; stepping
    // from an erased iterator would be invalid.
    for (auto it = attributes.begin(); it != attributes.end();)
        it = std::strncmp(it->first.c_str(), "AR", 2) == 0 ? attributes.erase(it) : std::next(it);
}

VObjectRef<GraphicsRenderer> SharedCheckBoxRenderer()
{
    return VObjectRef<GraphicsRenderer>(
        dynamic_cast<GraphicsRenderer*>(VClass::GetSharedInstance(CheckBoxButtonRenderer::GetStaticClass())));
}

// Case-sensitive. A text shorter than the prefix does not match, because the comparison meets the
// text's terminator first.
bool StartsWith(const SString& text, const char* prefix)
{
    return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

} // namespace

// Creates the table but no columns; ShowAttributes adds those when the first control is shown.
CtrlAttributeInspector::CtrlAttributeInspector(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlPanel(std::move(style), ThisClassOr(cls))
{
    m_table = CtrlTableView::Create();
    m_table->SetMultiRowSelection(false);
    m_table->SetAllowRowSelection(false);
    m_table->SetMultiColumnSelection(false);
    m_table->SetAllowColumnSelection(false);
    m_table->SetTransient(true);
    m_table->Setup(0, TRect<int>(0, 10, 245, 400), this, nullptr);
    m_table->SetAnchorStretch(kStretchAll);
    // Starting from an empty selection leaves the table disabled. This has to follow the creation
    // of m_table, which SetControls uses without a check.
    SetControls(Controls());
    SetStyleBool(CtrlStyle::kOptDrawShadow, false);
}

// The columns are released before the table that made them.
CtrlAttributeInspector::~CtrlAttributeInspector()
{
    m_valueColumn.Reset();
    m_attributeColumn.Reset();
    m_table.Reset();
}

// Until a control has been shown there is no value column, and the lookup is handed null.
Ctrl* CtrlAttributeInspector::GetValueControl(int row) const
{
    return InspectorCells::HostedControlAt(m_valueColumn.Get(), row);
}

void CtrlAttributeInspector::SetControls(const Controls& controls)
{
    // A caller may pass the inspector's own array; clearing m_controls would then empty the
    // argument before it could be copied.
    if (&controls != &m_controls) {
        m_controls.Clear();
        m_controls.AppendArray(controls);
    }
    // Relies on GetAt(0) giving null for an empty array; that null makes sameClass false and so
    // disables the table.
    Ctrl* first = m_controls.GetAt(0);
    bool sameClass = first != nullptr;
    // Null entries are passed over. The classes must be identical: a control of a derived class
    // beside one of its base class counts as mixed.
    for (size_t i = 1; sameClass && i < m_controls.GetCount(); ++i)
        if (Ctrl* other = m_controls.GetAt(i))
            sameClass = other->GetClass() == first->GetClass();
    if (sameClass)
        ShowAttributes(*first);
    else
        m_table->SetEnabled(false);
    Invalidate();
}

// Only the prefix decides. The "int" and "real" prefixes share one editor, and ShowValue tests
// "int" again to choose the convertor, so a new numeric prefix has to be considered in both
// places.
CtrlAttributeInspector::eEditor CtrlAttributeInspector::EditorForName(const SString& name)
{
    if (StartsWith(name, "opt"))
        return eEditor::kCheck;
    if (StartsWith(name, "real") || StartsWith(name, "int"))
        return eEditor::kStepper;
    return eEditor::kText;
}

// The order of the attribute map is the row order, and the row number ties together the name cell,
// the value cell and the editor's id.
void CtrlAttributeInspector::ShowAttributes(Ctrl& control)
{
    m_table->SetEnabled(true);
    std::unique_ptr<SerializationNode> node = SaveControl(control);
    SerializationNode::AttributeMap& attributes = node->GetAttributes();
    DropHiddenAttributes(attributes);
    // Both columns are made together on the first show. HandleControlEvent takes a null
    // m_attributeColumn to mean that no row exists yet.
    if (!m_attributeColumn) {
        m_attributeColumn = m_table->AddColumn("Attribute", 150, 150, -1);
        m_valueColumn = m_table->AddColumn("Value", 150, 150, -1);
    }
    // Must come before the loop, which looks up the cells by row number.
    FitRowCount(static_cast<int>(attributes.size()));
    int row = 0;
    for (const auto& [name, attribute] : attributes) {
        if (VObjectRef<CtrlCell> nameCell = m_attributeColumn->GetCell(static_cast<unsigned>(row)))
            nameCell->SetText(name);
        VObjectRef<CtrlCell> cell = m_valueColumn->GetCell(static_cast<unsigned>(row));
        // PrepareEditor casts this cell to CtrlCellHost without a check of its own, so this test
        // has to stay in front of it.
        if (cell && cell->IsKindOf(CtrlCellHost::GetStaticClass())) {
            Ctrl* editor = PrepareEditor(row, EditorForName(name));
            ShowValue(*editor, name, attribute.value);
            // HandleControlEvent reads this id to find the name cell of the edited row; an editor
            // with a wrong id would write to another attribute.
            editor->SetId(row);
            cell->SetBounds(cell->GetRect());
        }
        ++row;
    }
    m_attributeColumn->LayoutContents();
    m_valueColumn->LayoutContents();
    m_table->Invalidate();
}

// Adds or removes rows at the end only, so the remaining rows keep their numbers and their editors
// can be reused. With 5 rows and a count of 3, children 4 and 3 go. Only the name column is
// counted, so both columns must grow and shrink together.
void CtrlAttributeInspector::FitRowCount(int count)
{
    int rows = m_attributeColumn->GetCellCount();
    for (; rows > count; --rows) {
        m_attributeColumn->RemoveChild(m_attributeColumn->GetChildAt(rows - 1));
        if (Ctrl* value = m_valueColumn->GetChildAt(rows - 1))
            m_valueColumn->RemoveChild(value);
    }
    for (; rows < count; ++rows) {
        VObjectRef<CtrlCell> nameCell = m_attributeColumn->AddTextCell("TO ENTER");
        nameCell->SetStyleEnum(CtrlStyle::kEnumTextHorizontalAlign, kLeftAligned);
        // The host starts without a control; PrepareEditor puts one in once the row's attribute
        // name is known.
        CtrlCellHost::New()->SetParent(m_valueColumn.Get());
    }
}

// The row's control when it is of the editor's class, else a new one in its place.
Ctrl* CtrlAttributeInspector::PrepareEditor(int row, eEditor editor)
{
    auto* host = static_cast<CtrlCellHost*>(m_valueColumn->GetCell(static_cast<unsigned>(row)).Get());
    VClass* wanted = editor == eEditor::kCheck     ? CtrlButton::GetStaticClass()
                     : editor == eEditor::kStepper ? CtrlValueStepper::GetStaticClass()
                                                   : CtrlTextBox::GetStaticClass();
    // A reused editor keeps its listener and styling from when it was made, so adding the listener
    // again here is not needed.
    if (host->GetControl() && host->GetControl()->IsKindOf(wanted))
        return host->GetControl().Get();
    if (editor == eEditor::kCheck) {
        VObjectRef<CtrlButton> check = CtrlButton::Create();
        check->SetMomentary(false);
        check->AddListener(this);
        check->SetRenderer(SharedCheckBoxRenderer());
        check->SetStyleColour(CtrlStyle::kColAltFill, VColour::Transparent());
        check->SetStyleBool(CtrlStyle::kOptDrawShadow, false);
        host->SetControl(check.Get(), {AxisResizeInfo{kCentre, 5.0f}, AxisResizeInfo{kCentre, 10.0f},
                                       AxisResizeInfo{kCentre, 5.0f}, AxisResizeInfo{kCentre, 10.0f}});
        // 68 plus half of 14 is 75, the middle of the value column's initial width of 150.
        check->SetBounds(68, 3, 14, 14);
        // The local reference ends here, so the returned pointer depends on the host holding the
        // control.
        return check.Get();
    }
    // Both branches are converted to VObjectRef<Ctrl>, since the conditional needs one common
    // type.
    VObjectRef<Ctrl> control = editor == eEditor::kStepper ? VObjectRef<Ctrl>(CtrlValueStepper::Create())
                                                           : VObjectRef<Ctrl>(CtrlTextBox::Create());
    // Brings the editor's commits to HandleControlEvent.
    control->AddListener(this);
    control->SetStyleColour(CtrlStyle::kColBorder, VColour::Transparent());
    control->SetStyleColour(CtrlStyle::kColFill, VColour::Transparent());
    control->SetStyleBool(CtrlStyle::kOptDrawShadow, false);
    control->SetAnchorStretch(kStretchAll);
    host->SetControl(control.Get());
    return control.Get();
}

// Goes by the editor's class; the name matters only for a stepper. For a check box "true" in any
// letter case is checked and every other text is unchecked.
void CtrlAttributeInspector::ShowValue(Ctrl& editor, const SString& name, const SString& value)
{
    if (editor.IsKindOf(CtrlButton::GetStaticClass())) {
        editor.SetValue(value.EqualsNoCase("true"));
    } else if (editor.IsKindOf(CtrlValueStepper::GetStaticClass())) {
        auto& stepper = static_cast<CtrlValueStepper&>(editor);
        // Set on every call, because a reused stepper may have served an "int" attribute before
        // and a "real" one now. EditedText later reads the convertor to tell the two apart.
        if (StartsWith(name, "int"))
            stepper.SetConvertor(&CtrlValueBoxIntConvertor::Shared());
        else
            stepper.SetConvertor(&CtrlValueBoxFloatConvertor::Shared());
        stepper.SetRange(-kStepperLimit, kStepperLimit, 1.0f);
        stepper.SetValue(ParseClampedValue(value, -kStepperLimit, kStepperLimit));
    } else if (editor.IsKindOf(CtrlTextBox::GetStaticClass())) {
        static_cast<CtrlTextBox&>(editor).SetText(value);
    }
}

// The reverse of ShowValue: the text to store in the node for what the editor now holds. An editor
// of none of the three classes gives an empty text.
SString CtrlAttributeInspector::EditedText(const Ctrl& source)
{
    auto& control = const_cast<Ctrl&>(source);
    if (source.IsKindOf(CtrlButton::GetStaticClass()))
        return control.GetBoolValue() ? "true" : "false";
    if (source.IsKindOf(CtrlValueStepper::GetStaticClass())) {
        // An int row stores the whole number it shows (rounded as its convertor rounds), not the
        // fraction that was typed or dragged to: the control would read that back truncated.
        const auto& stepper = static_cast<const CtrlValueStepper&>(source);
        const bool whole = dynamic_cast<CtrlValueBoxIntConvertor*>(stepper.GetValueBox()->GetConvertor()) != nullptr;
        const double value = whole ? control.GetIntValue() : control.GetFloatValue();
        // Whole numbers are written with decimals too: 12 becomes "12.000000" and 2.5 becomes
        // "2.500000".
        return VFoundation::FormatString("%f", value);
    }
    if (source.IsKindOf(CtrlTextBox::GetStaticClass()))
        return SString(static_cast<const CtrlTextBox&>(source).GetText());
    return SString();
}

// Only commits from an editor whose id names an existing row are handled; everything else returns
// before a control is touched.
void CtrlAttributeInspector::HandleControlEvent(const CtrlEvent& event)
{
    if (event.GetType() != CtrlEvent::eAction || !event.GetSource() || !m_attributeColumn)
        return;
    const int row = event.GetSource()->GetId();
    // A negative id is refused before the cast, which would turn -1 into the largest unsigned
    // number.
    VObjectRef<CtrlCell> nameCell = row < 0 ? nullptr : m_attributeColumn->GetCell(static_cast<unsigned>(row));
    if (!nameCell)
        return;
    const SString name = nameCell->GetText();
    const SString text = EditedText(*event.GetSource());
    for (size_t i = 0; i < m_controls.GetCount(); ++i) {
        Ctrl* control = m_controls.GetAt(i);
        if (!control)
            continue;
        // Each control is saved afresh, so only the edited attribute changes and the others keep
        // that control's own values, even when several controls are selected.
        std::unique_ptr<SerializationNode> node = SaveControl(*control);
        node->GetChildren().clear(); // loading must not rebuild the control's children
        auto found = node->GetAttributes().find(name);
        // A control that does not save this attribute is left alone; the attribute is not added to
        // it.
        if (found == node->GetAttributes().end())
            continue;
        found->second.value = text;
        control->Serialize(node.get(), VFoundation::kSerializeLoad);
        control->Invalidate();
    }
    ShowHeldValue(*event.GetSource(), name);
}

// A control may keep another value than the one typed (a negative height as 0): the row shows
// what the control holds, so that what it shows is what the next commit writes.
void CtrlAttributeInspector::ShowHeldValue(Ctrl& editor, const SString& name)
{
    // The first control is also the one ShowAttributes displays, so the row stays consistent with
    // its neighbours when several are selected.
    Ctrl* shown = m_controls.GetAt(0);
    if (!shown)
        return;
    // Saved again after the load, since the node used for writing still carries the typed text.
    std::unique_ptr<SerializationNode> node = SaveControl(*shown);
    auto held = node->GetAttributes().find(name);
    if (held != node->GetAttributes().end())
        ShowValue(editor, name, held->second.value);
}

} // namespace VCtrl
