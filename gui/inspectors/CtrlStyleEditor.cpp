/*
 * Shows the attributes of one style as rows of a two-column table, the name on the left and on the
 * right an editor suited to the attribute's type. EditThisStyle fits the number of rows, then
 * ShowRow chooses an editor for each, and ShowValue fills it and connects its handler. Text boxes,
 * check boxes and popups store through WriteBack, which also raises the editor's own eAction;
 * colours, fonts and images are stored directly by the picker or file dialog code. The row index
 * doubles as the attribute index throughout, and the handlers use whatever style m_style holds
 * when they run.
 */
#include "gui/inspectors/CtrlStyleEditor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/buttons/CtrlPopupButton.h"
#include "gui/controls/tables/CtrlCellHost.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableHeaderCell.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/controls/text/ValueBoxConvertors.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/renderers/CheckBoxButtonRenderer.h"
#include "gui/graphics/GeometryText.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/images/VImage.h"
#include "gui/graphics/text/VFont.h"
#include "gui/gtk/FileDialog.h"
#include "gui/inspectors/InspectorCells.h"
#include "gui/special/pickers/CtrlColourPicker.h"
#include "gui/special/pickers/CtrlFontPicker.h"

namespace VCtrl {

using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlStyleEditor, CtrlPanel)

namespace {

constexpr int kFixedNear = 1;
constexpr int kCentre = 6;
constexpr int kStretchBoth = 3;
constexpr int kLeftAligned = 0;
constexpr int kDrawnInLayerWhenDisabled = 1;
constexpr size_t kGeometryTextLimit = 64;

// The rectangle and point texts are cut at 64 characters.
template <class... Args>
SString FormatGeometry(const char* format, Args... args)
{
    // One more than the limit, for the terminating zero. The longest rectangle has four numbers of
    // 11 characters and three separators of 2, 4 * 11 + 3 * 2 = 50, so it fits whole.
    char buffer[kGeometryTextLimit + 1];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return SString(buffer);
}

// Read as every field reads a typed number, then kept within the geometry bound, as a skin's
// style number is.
int ReadInt(const SString& text) { return ReadTypedInt(text, -kMaxGeometry, kMaxGeometry); }

// As a value box reads what is typed, kept within the geometry bound.
float ReadReal(const SString& text)
{
    constexpr auto kFar = static_cast<float>(kMaxGeometry);
    return ParseClampedValue(text, -kFar, kFar);
}

// The callers pass different bold texts: ShowValue gives "Sans 12 , Bold" and the font picker's
// handler "Sans 12 Bold". A font that is not bold ends in two spaces instead.
SString FontText(const VFont& font, const char* boldText)
{
    return VFoundation::FormatString("%s %d %s", font.GetFontName().c_str(), font.GetSize(),
                                     font.IsBold() ? boldText : " ");
}

// The check boxes share one renderer, so a change to its state would show in all of them. The
// reference is null if the shared instance is not a GraphicsRenderer.
VObjectRef<GraphicsRenderer> SharedCheckBoxRenderer()
{
    return VObjectRef<GraphicsRenderer>(
        dynamic_cast<GraphicsRenderer*>(VClass::GetSharedInstance(CheckBoxButtonRenderer::GetStaticClass())));
}

// For editors that fill their cell. The check box does without it, since PrepareEditor gives it a
// fixed size in the middle of the cell.
void MakePlain(Ctrl& control)
{
    control.SetStyleBool(CtrlStyle::kOptDrawShadow, false);
    control.SetAnchorStretch(kStretchBoth);
}

} // namespace

// Leaves the table without columns or rows; the columns come with the first call of EditThisStyle.
CtrlStyleEditor::CtrlStyleEditor(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlPanel(std::move(style), ThisClassOr(cls))
{
    SetStyleEnum(CtrlStyle::kEnumDisabledDrawMode, kDrawnInLayerWhenDisabled);
    SetStyleReal(CtrlStyle::kRealDisabledAlpha, 0.5f);
    SetStyleBool(CtrlStyle::kOptDrawShadow, false);

    m_table = CtrlTableView::Create();
    m_table->SetAllowRowSelection(false);
    m_table->SetMultiRowSelection(false);
    m_table->SetAllowColumnSelection(false);
    m_table->SetMultiColumnSelection(false);
    m_table->Setup(0, TRect<int>(10, 10, 245, 400), this, nullptr);
    m_table->SetAxisResizeInfo({AxisResizeInfo{kFixedNear, 0.0f}, AxisResizeInfo{kFixedNear, 0.0f},
                                AxisResizeInfo{kFixedNear, 0.0f}, AxisResizeInfo{kFixedNear, 0.0f}});
}

CtrlStyleEditor::~CtrlStyleEditor()
{
    // The style goes first: WriteBack and the picker handlers test m_style and return when it is
    // null, so an event raised while the rest is released changes nothing.
    m_style.Reset();
    m_fontPicker.Reset();
    m_colourPicker.Reset();
    m_valueColumn.Reset();
    m_attributeColumn.Reset();
    m_table.Reset();
}

Ctrl* CtrlStyleEditor::GetEditorControl(int row) const
{
    // Gives the control that PrepareEditor placed in the value column; row is the attribute index.
    return InspectorCells::HostedControlAt(m_valueColumn.Get(), row);
}

// --- Showing a style ---

void CtrlStyleEditor::EditThisStyle(VObjectRef<CtrlStyle> style)
{
    m_style = std::move(style);
    // Stays 0 for a null style, so FitRowCount removes the rows and never reaches the loop that
    // reads m_style.
    int count = 0;
    if (m_style) {
        int first = 0;
        m_style->GetAttributeRange(first, count); // the rows always start at attribute 0
    }
    // The columns must exist before the rows are fitted, because FitRowCount counts the children
    // of the attribute column.
    EnsureColumns();
    FitRowCount(count);
    if (!m_style)
        return;
    for (int i = 0; i < count; ++i)
        ShowRow(i);
}

void CtrlStyleEditor::EnsureColumns()
{
    // The columns are made once and kept, so a later style reuses them together with the rows and
    // editors they hold.
    if (m_attributeColumn)
        return;
    m_attributeColumn = m_table->AddColumn("Attribute", 150, 150, -1);
    m_valueColumn = m_table->AddColumn("Value", 150, 150, -1);
}

void CtrlStyleEditor::FitRowCount(int count)
{
    // Only the difference is added or removed. Going from 12 attributes to 10 removes rows 11 and
    // 10, from the end so that the remaining indices do not move; going from 10 to 12 keeps the
    // first ten rows and their editors.
    int rows = m_attributeColumn->GetChildCount();
    for (; rows > count; --rows) {
        m_attributeColumn->RemoveChild(m_attributeColumn->GetChildAt(rows - 1));
        if (Ctrl* value = m_valueColumn->GetChildAt(rows - 1))
            m_valueColumn->RemoveChild(value);
    }
    for (int i = rows; i < count; ++i) {
        const char* name = m_style->GetAttributeInfo(static_cast<unsigned>(i), nullptr, nullptr);
        if (!name)
            continue;
        VObjectRef<CtrlCell> nameCell = m_attributeColumn->AddTextCell(name);
        nameCell->SetStyleEnum(CtrlStyle::kEnumTextHorizontalAlign, kLeftAligned);
        // The host starts empty; ShowRow has PrepareEditor put a control into it once the
        // attribute's type is known.
        VObjectRef<CtrlCellHost> host = CtrlCellHost::New();
        host->SetParent(m_valueColumn.Get());
    }
    // Runs after the rows are settled, to keep one entry per row. Kept rows retain their editor
    // kind, which lets PrepareEditor reuse the control, and new rows start at kNone.
    m_rowEditors.resize(static_cast<size_t>(m_attributeColumn->GetChildCount()), eEditor::kNone);
}

// The four kinds that are typed as text share one editor. A kind not listed falls through to kNone
// and gets no control; one that is given an editor here also needs a case in ShowValue and, if its
// edits pass through WriteBack, one there too.
CtrlStyleEditor::eEditor CtrlStyleEditor::EditorForKind(eKind kind)
{
    switch (kind) {
    case CtrlStyleAttribute::kInt:
    case CtrlStyleAttribute::kReal:
    case CtrlStyleAttribute::kRect:
    case CtrlStyleAttribute::kPoint: return eEditor::kText;
    case CtrlStyleAttribute::kBool: return eEditor::kCheck;
    case CtrlStyleAttribute::kColour: return eEditor::kColour;
    case CtrlStyleAttribute::kImage: return eEditor::kImage;
    case CtrlStyleAttribute::kFont: return eEditor::kFont;
    case CtrlStyleAttribute::kEnum: return eEditor::kPopup;
    case CtrlStyleAttribute::kObject: break;
    }
    return eEditor::kNone;
}

void CtrlStyleEditor::ShowRow(int index)
{
    int code = -1;
    CtrlStyleAttribute defaultValue;
    const char* name = m_style->GetAttributeInfo(static_cast<unsigned>(index), &code, &defaultValue);
    if (!name)
        return;
    // A row kept from an earlier style may still carry that style's attribute name.
    if (VObjectRef<CtrlCell> nameCell = m_attributeColumn->GetCell(static_cast<unsigned>(index)))
        nameCell->SetText(name);
    VObjectRef<CtrlCell> cell = m_valueColumn->GetCell(static_cast<unsigned>(index));
    // PrepareEditor casts this cell to CtrlCellHost without a test of its own, so other cells must
    // be turned away here.
    if (!cell || !cell->IsKindOf(CtrlCellHost::GetStaticClass()))
        return;
    // A code that names no type gets no editor, like an object attribute: its cell stays as it is.
    const std::optional<eKind> kind = CtrlStyleAttribute::TypeOfCode(code);
    const eEditor editor = kind ? EditorForKind(*kind) : eEditor::kNone;
    if (editor == eEditor::kNone)
        return;
    Ctrl* control = PrepareEditor(index, editor);
    // The kind is known to be set here: without one, editor would be kNone and the method would
    // have returned.
    ShowValue(*control, index, *kind);
    cell->SetBounds(cell->GetRect()); // lays the hosted control out again
    RefreshWindow();
}

// The row's control when it was made for this editor, else a new one in its place.
Ctrl* CtrlStyleEditor::PrepareEditor(int index, eEditor editor)
{
    auto* host = static_cast<CtrlCellHost*>(m_valueColumn->GetCell(static_cast<unsigned>(index)).Get());
    // A reference into m_rowEditors, updated below; the vector must not be resized while it is in
    // use.
    eEditor& current = m_rowEditors[static_cast<size_t>(index)];
    // Reusing the control is enough when the editor kind matches, even if the attribute's type
    // differs, say kInt before and kPoint now: ShowValue sets its id, content and handler again.
    if (host->GetControl() && current == editor)
        return host->GetControl().Get();
    VObjectRef<Ctrl> control = MakeEditor(editor);
    if (editor == eEditor::kCheck) {
        host->SetControl(control.Get(), {AxisResizeInfo{kCentre, 5.0f}, AxisResizeInfo{kCentre, 10.0f},
                                         AxisResizeInfo{kCentre, 5.0f}, AxisResizeInfo{kCentre, 10.0f}});
        // Centred on the 150-pixel value column: 68 + 14 / 2 = 75, half of 150.
        control->SetBounds(68, 3, 14, 14);
    } else {
        host->SetControl(control.Get());
    }
    current = editor;
    // The local reference ends on return, so the pointer is good only as long as the host holds
    // the control.
    return control.Get();
}

// Makes the control with its fixed look only; it has no value, id or handler until ShowValue runs,
// and no parent until PrepareEditor hosts it. The result is null for kNone.
VObjectRef<Ctrl> CtrlStyleEditor::MakeEditor(eEditor editor)
{
    switch (editor) {
    case eEditor::kText: {
        VObjectRef<CtrlTextBox> box = CtrlTextBox::Create();
        box->SetStyleColour(CtrlStyle::kColBorder, VColour::Transparent());
        box->SetStyleColour(CtrlStyle::kColFill, VColour::Transparent());
        MakePlain(*box);
        return box;
    }
    case eEditor::kCheck: {
        VObjectRef<CtrlButton> check = CtrlButton::Create();
        // Not momentary, so the button keeps its on or off state, which WriteBack reads with
        // GetBoolValue. The colour, image and font buttons are momentary: they hold no value and
        // just start a picker or dialog.
        check->SetMomentary(false);
        check->SetRenderer(SharedCheckBoxRenderer());
        check->SetStyleColour(CtrlStyle::kColAltFill, VColour::Transparent());
        return check;
    }
    case eEditor::kColour: {
        VObjectRef<CtrlButton> button = CtrlButton::Create();
        button->SetMomentary(true);
        // The fill colours are left alone here because ShowValue paints the attribute's colour
        // into them.
        button->SetStyleBool(CtrlStyle::kOptDrawBorder, false);
        MakePlain(*button);
        return button;
    }
    case eEditor::kImage:
    // Both are see-through buttons that show their value as text. They remain separate editor
    // kinds, so a row that changes from image to font gets a new button.
    case eEditor::kFont: {
        VObjectRef<CtrlButton> button = CtrlButton::Create();
        button->SetMomentary(true);
        button->SetStyleBool(CtrlStyle::kOptDrawBorder, false);
        button->SetStyleColour(CtrlStyle::kColFill, VColour::Transparent());
        button->SetStyleColour(CtrlStyle::kColAltFill, VColour::Transparent());
        MakePlain(*button);
        return button;
    }
    case eEditor::kPopup: {
        VObjectRef<CtrlPopupButton> popup = CtrlPopupButton::Create();
        popup->SetStyleBool(CtrlStyle::kOptDrawBorder, false);
        popup->SetStyleColour(CtrlStyle::kColBorder, VColour::Transparent());
        popup->SetStyleColour(CtrlStyle::kColFill, VColour::Transparent());
        MakePlain(*popup);
        return popup;
    }
    case eEditor::kNone: break;
    }
    return VObjectRef<Ctrl>();
}

// Relies on the control having been made for EditorForKind(kind): the text kinds use box and the
// button kinds use button without a null test. The colour, image and font cases set their own
// handlers and return, since reaching the end would put writeBack in their place.
void CtrlStyleEditor::ShowValue(Ctrl& control, int index, eKind kind)
{
    const auto attribute = static_cast<unsigned>(index);
    control.SetId(index);
    auto* button = control.IsKindOf(CtrlButton::GetStaticClass()) ? static_cast<CtrlButton*>(&control) : nullptr;
    auto* box = control.IsKindOf(CtrlTextBox::GetStaticClass()) ? static_cast<CtrlTextBox*>(&control) : nullptr;
    // Holds index and kind by value, because the handler runs long after this call has ended.
    auto writeBack = [this, index, kind](const CtrlEvent& event) { WriteBack(event, index, kind); };
    switch (kind) {
    case CtrlStyleAttribute::kInt:
    case CtrlStyleAttribute::kReal:
    case CtrlStyleAttribute::kRect:
    case CtrlStyleAttribute::kPoint: box->SetText(StoredText(attribute, kind).c_str()); break;
    case CtrlStyleAttribute::kBool: button->SetValue(m_style->GetBool(attribute)); break;
    case CtrlStyleAttribute::kColour: {
        const SColour colour = m_style->GetColour(attribute);
        button->SetStyleColour(CtrlStyle::kColFill, colour);
        button->SetStyleColour(CtrlStyle::kColAltFill, colour);
        // The button is held as a plain pointer: this handler belongs to the button itself, and a
        // counted reference would make the button keep itself alive.
        control.SetEventHandler(CtrlEvent::eAction,
                                [this, button, index](const CtrlEvent&) { OpenColourPicker(button, index); });
        return;
    }
    case CtrlStyleAttribute::kImage: {
        VObjectRef<VImage> image = m_style->GetImage(attribute);
        // Just the file name is shown, without its folder; an attribute with no image gives an
        // empty text.
        button->SetText(image ? image->GetPath().GetFileName() : SString());
        control.SetEventHandler(CtrlEvent::eAction,
                                [this, button, index](const CtrlEvent&) { ChooseImage(button, index); });
        return;
    }
    case CtrlStyleAttribute::kFont: {
        VObjectRef<VFont> font = m_style->GetFont(attribute);
        // An attribute without a font shows the shared VFont instance, so there is a font to
        // describe here and to preselect in the picker.
        if (!font)
            font = VObjectRef<VFont>(static_cast<VFont*>(VClass::GetSharedInstance(VFont::GetStaticClass())));
        button->SetText(FontText(*font, ", Bold"));
        button->SetStyleFont(CtrlStyle::kFont, font);
        control.SetEventHandler(CtrlEvent::eAction,
                                [this, button, index, font](const CtrlEvent&) { OpenFontPicker(button, index, font); });
        return;
    }
    case CtrlStyleAttribute::kEnum: ShowEnumValue(control, index); break;
    default: return;
    }
    control.SetEventHandler(CtrlEvent::eAction, writeBack);
}

// The one place that turns a stored value into text, used both to show a row and to show it again
// after an edit. Reals get three decimals, so 0.5 reads "0.500" and 0.12345 reads "0.123". Kinds
// that are not edited as text give an empty string.
SString CtrlStyleEditor::StoredText(unsigned attribute, eKind kind) const
{
    switch (kind) {
    case CtrlStyleAttribute::kInt: return VFoundation::FormatString("%d", m_style->GetInt(attribute));
    case CtrlStyleAttribute::kReal: return VFoundation::FormatString("%0.3f", m_style->GetReal(attribute));
    case CtrlStyleAttribute::kRect: {
        const TRect<int> r = m_style->GetRect(attribute);
        return FormatGeometry("%d, %d, %d, %d", r.x, r.y, r.w, r.h);
    }
    case CtrlStyleAttribute::kPoint: {
        const TPoint<int> p = m_style->GetPoint(attribute);
        return FormatGeometry("%d, %d", p.x, p.y);
    }
    default: return SString();
    }
}

void CtrlStyleEditor::ShowEnumValue(Ctrl& control, int index)
{
    auto& popup = static_cast<CtrlPopupButton&>(control);
    const auto attribute = static_cast<unsigned>(index);
    uint8_t value = 0;
    VString text;
    // This first call only asks how many values the enumeration has; the calls in the loop fetch
    // one name each.
    const int count = m_style->ConvertEnumValue(attribute, value, text, CtrlStyle::kToText, CtrlStyle::kCountOnly);
    // The popup may be a reused one that still lists the values of another attribute.
    popup.RemoveAllItems();
    // Items are added in value order from 0, so an item's index is the enum value itself, which
    // WriteBack depends on when it stores GetIntValue. The second bound keeps v within the uint8_t
    // it is cast to; past 255 it would wrap round to 0.
    for (int v = 0; v < count && v <= UINT8_MAX; ++v) {
        value = static_cast<uint8_t>(v);
        // Emptied each time so that a value whose conversion writes no text cannot inherit the
        // previous name.
        text = VString();
        m_style->ConvertEnumValue(attribute, value, text, CtrlStyle::kToText, CtrlStyle::kConvert);
        popup.AddItem(text, VObjectRef<VImage>());
    }
    // A value without a name selects nothing (the popup would otherwise take its last item).
    const int current = m_style->GetEnum(attribute);
    popup.SetValue(current < count ? current : -1);
}

// --- Writing back ---

void CtrlStyleEditor::WriteBack(const CtrlEvent& event, int index, eKind kind)
{
    // The style is looked up at the time of the event, so an edit that arrives after the style was
    // set to null is dropped.
    if (!m_style || !event.GetSource())
        return;
    const auto attribute = static_cast<unsigned>(index);
    Ctrl& source = *event.GetSource();
    // Reads the typed text from the control that raised the event; a source that is not a text box
    // reads as empty.
    auto text = [&source]() {
        return source.IsKindOf(CtrlTextBox::GetStaticClass()) ? SString(static_cast<CtrlTextBox&>(source).GetText())
                                                              : SString();
    };
    switch (kind) {
    case CtrlStyleAttribute::kInt: m_style->SetInt(attribute, ReadInt(text())); break;
    case CtrlStyleAttribute::kReal: m_style->SetReal(attribute, ReadReal(text())); break;
    case CtrlStyleAttribute::kBool: m_style->SetBool(attribute, source.GetBoolValue()); break;
    case CtrlStyleAttribute::kRect: {
        TRect<int> rect;
        ParseRect(rect, text());
        m_style->SetRect(attribute, rect);
        break;
    }
    case CtrlStyleAttribute::kPoint: {
        TPoint<int> point;
        ParsePoint(point, text());
        m_style->SetPoint(attribute, point);
        break;
    }
    // The popup's value is the index of the chosen item, which equals the enum value because of
    // how ShowEnumValue fills the list.
    case CtrlStyleAttribute::kEnum: m_style->SetEnum(attribute, source.GetIntValue()); break;
    default: break;
    }
    // What was typed may not be what was stored ("abc", "1e400"): left standing, it would claim a
    // value the style does not hold until the row is shown again.
    if (EditorForKind(kind) == eEditor::kText && source.IsKindOf(CtrlTextBox::GetStaticClass()))
        static_cast<CtrlTextBox&>(source).SetText(StoredText(attribute, kind).c_str());
    // Raised after the value is stored, so a listener that reads the style already finds the new
    // one.
    RaiseEvent(CtrlEvent::eAction);
    RefreshWindow();
}

// Other controls in the window may draw with the edited style, so the whole root is redrawn, not
// just this panel. The path and gradient caches are emptied first, so that nothing built from the
// old values is drawn again. Does nothing while the editor is in no window.
void CtrlStyleEditor::RefreshWindow()
{
    CtrlRoot* root = GetRoot();
    if (!root)
        return;
    if (GraphicsContextCairo* gc = root->GetGraphicsContext())
        gc->ClearPathAndGradientCaches();
    root->Invalidate();
}

// --- The pickers ---

TRect<int> CtrlStyleEditor::PlacePicker(CtrlButton& button, const TSize<int>& size) const
{
    const TRect<int> b = button.GetAbsoluteRect();
    const TRect<int> t = m_table->GetAbsoluteRect();
    CtrlRoot* root = const_cast<CtrlStyleEditor*>(this)->GetRoot();
    const int rootHeight = root ? root->GetHeight() : 0;
    // Centres the picker on the button's middle, then limits it. With a root 300 high and a picker
    // 200 high, a button at y 280 and 20 high gives 290 - 100 = 190, which is cut to 300 - 3 - 200
    // = 97. The limit at 0 is applied last, so a picker taller than the root starts at the top.
    int y = b.y + b.h / 2 - size.h / 2;
    // Its bottom stays more than 2 pixels above the root's bottom; it never leaves the root.
    y = std::max(0, std::min(y, rootHeight - 3 - size.h));
    // Ends at the table's left edge if there is room: a table at 300 and a picker 220 wide give
    // 80. With the table at 100 the result is 0, and the picker covers part of the table.
    const int x = std::max(0, t.x - size.w);
    return TRect<int>(x, y, size.w, size.h);
}

// Shown again beside button (hidden first when it is showing elsewhere), left of the table; a
// press outside hides it.
void CtrlStyleEditor::ShowPickerBeside(CtrlAnchorPanel& picker, CtrlButton& button, const TSize<int>& size)
{
    // Used below without a null test, so callers must check GetRoot first, as both Open methods
    // do.
    CtrlRoot* root = GetRoot();
    if (picker.GetParent()) {
        picker.SetVisible(false);
        root->Invalidate();
    }
    const TRect<int> rect = PlacePicker(button, size);
    const TRect<int> b = button.GetAbsoluteRect();
    // The third argument is the button's middle measured from the picker's top. It is about half
    // the picker's height, unless PlacePicker had to move the picker: with the middle at 290 and
    // the top at 97 it is 193.
    picker.ShowPopup(rect, root, b.y + b.h / 2 - rect.y, kEdgeRight, 20);
    picker.SetEventHandler(CtrlEvent::eFocusLost, [shown = &picker](const CtrlEvent&) { shown->SetVisible(false); });
}

// The handlers below hold the button: a later EditThisStyle may drop its row while the picker is open.

void CtrlStyleEditor::OpenColourPicker(CtrlButton* button, int index)
{
    if (!GetRoot())
        return;
    // Made at first use and then shared by the colour rows; each opening replaces the eAction
    // handler, so the picker serves the row that opened it last.
    if (!m_colourPicker)
        m_colourPicker = VObjectRef<CtrlColourPicker>(new CtrlColourPicker());
    CtrlColourPicker* picker = m_colourPicker.Get();
    ShowPickerBeside(*picker, *button, kColourPickerSize);
    picker->SetColour(m_style ? m_style->GetColour(static_cast<unsigned>(index)) : SColour(), false);
    picker->SetEventHandler(CtrlEvent::eAction,
                            [this, picker, button = VObjectRef<CtrlButton>(button), index](const CtrlEvent&) {
                                // The style may have been set to null while the picker was open.
                                if (!m_style)
                                    return;
                                const SColour colour = picker->GetColour();
                                m_style->SetColour(static_cast<unsigned>(index), colour);
                                // The button is repainted here directly, since the row is not
                                // shown again after a pick.
                                button->SetStyleColour(CtrlStyle::kColFill, colour);
                                button->Invalidate();
                                Invalidate();
                            });
    Invalidate();
}

void CtrlStyleEditor::OpenFontPicker(CtrlButton* button, int index, VObjectRef<VFont> font)
{
    if (!GetRoot())
        return;
    // Like the colour picker, one instance serves all font rows and is bound anew to the button
    // and index at each opening.
    if (!m_fontPicker)
        m_fontPicker = VObjectRef<CtrlFontPicker>(new CtrlFontPicker());
    CtrlFontPicker* picker = m_fontPicker.Get();
    ShowPickerBeside(*picker, *button, kFontPickerSize);
    // Preselects the font the row was showing, which is the shared default when the attribute had
    // none.
    picker->SetSelectedFont(font);
    picker->SetEventHandler(CtrlEvent::eAction,
                            [this, picker, button = VObjectRef<CtrlButton>(button), index](const CtrlEvent&) {
                                if (!m_style)
                                    return;
                                VObjectRef<VFont> chosen = picker->GetSelectedFont();
                                m_style->SetFont(static_cast<unsigned>(index), chosen);
                                // The button's text and its own font change together, so it names
                                // the chosen font and is drawn in it, as ShowValue does.
                                button->SetText(FontText(*chosen, "Bold"));
                                button->SetStyleFont(CtrlStyle::kFont, chosen);
                                button->Invalidate();
                                Invalidate();
                            });
    Invalidate();
}

void CtrlStyleEditor::ChooseImage(CtrlButton* button, int index)
{
    if (!m_style)
        return;
    FileDialog::FilterList filters;
    FileDialog::AddFilter(filters, "png", "Portable Network Graphics");
    FileDialog::AddFilter(filters, "jpg", "JPEG image files");
    FileDialog::AddFilter(filters, "jpeg", "JPEG image files");
    const SString shown = button->GetText();
    // Goes in as the suggested file name and comes back as the path of the chosen file.
    VString path(shown.GetFileName().c_str());
    // When the dialog reports no choice, the style and the button stay as they were.
    if (!FileDialog::OpenFile("Choose the image to load...", VString(shown.GetDirectory().c_str()), filters, path))
        return;
    m_style->SetImage(static_cast<unsigned>(index), VImage::Load(SString(path.c_str())));
    // Reduced to the file name, to match what ShowValue puts on the button.
    button->SetText(SString(path.c_str()).GetFileName());
}

} // namespace VCtrl
