#pragma once

#include <vector>

#include "gui/core/panels/CtrlAnchorPanel.h"
#include "gui/core/styles/CtrlStyleAttribute.h"

namespace VCtrl {

class CtrlButton;
class CtrlColourPicker;
class CtrlFontPicker;
class CtrlTableColumn;
class CtrlTableView;

// The developer panel that edits one style while the program runs: a two-column table, one row
// per attribute index from 0 to the end of the style class's own range, with the attribute's
// name and an editor fitting its kind (text box for int, real, rect and point; check box for
// bool; buttons that open the colour picker, the image file panel or the font picker; a popup
// button for enums). Every change goes straight into the style. After a change through a text
// box, check box or popup button the editor raises its action event (eAction) and repaints the
// whole window, so every control using the style shows it.
//
// Use: editor->EditThisStyle(style) (null empties the table) while the editor is in a window.
// The pickers are made on first use, shown as popups to the left of the table and shared by the
// rows.
class CtrlStyleEditor : public CtrlPanel {
    V_DECLARE_CLASS(CtrlStyleEditor)

    // The kind of an attribute is its type in the style.
    using eKind = CtrlStyleAttribute::eType;

    explicit CtrlStyleEditor(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlStyleEditor() override;

    // Shows style in the table and makes it the style the editors write to; null empties it.
    void EditThisStyle(VObjectRef<CtrlStyle> style);

    CtrlTableView* GetTable() const { return m_table.Get(); }
    const VObjectRef<CtrlStyle>& GetEditedStyle() const { return m_style; }
    CtrlColourPicker* GetColourPicker() const { return m_colourPicker.Get(); }
    CtrlFontPicker* GetFontPicker() const { return m_fontPicker.Get(); }
    // The editor control of row, null when the row has none.
    Ctrl* GetEditorControl(int row) const;

    // The size of the pickers when shown.
    static constexpr TSize<int> kColourPickerSize{300, 300};
    static constexpr TSize<int> kFontPickerSize{600, 500};

private:
    // Which editor a row's control was made for; a control is reused only for the same editor.
    enum class eEditor { kNone, kText, kCheck, kColour, kImage, kFont, kPopup };
    static eEditor EditorForKind(eKind kind);

    void EnsureColumns();
    void FitRowCount(int count);
    void ShowRow(int index);
    Ctrl* PrepareEditor(int index, eEditor editor);
    VObjectRef<Ctrl> MakeEditor(eEditor editor);
    void ShowValue(Ctrl& control, int index, eKind kind);
    void ShowEnumValue(Ctrl& control, int index);
    // How a text row shows its attribute as the style holds it.
    VFoundation::SString StoredText(unsigned attribute, eKind kind) const;

    // The handlers of the editors.
    void WriteBack(const CtrlEvent& event, int index, eKind kind);
    void OpenColourPicker(CtrlButton* button, int index);
    void OpenFontPicker(CtrlButton* button, int index, VObjectRef<VFont> font);
    void ChooseImage(CtrlButton* button, int index);
    void ShowPickerBeside(CtrlAnchorPanel& picker, CtrlButton& button, const TSize<int>& size);
    // Where a picker of size goes: left of the table, centred on the button, inside the root.
    TRect<int> PlacePicker(CtrlButton& button, const TSize<int>& size) const;
    // Drops the root's cached paths and gradients and repaints the whole window.
    void RefreshWindow();

    VObjectRef<CtrlTableView> m_table;
    VObjectRef<CtrlTableColumn> m_attributeColumn;
    VObjectRef<CtrlTableColumn> m_valueColumn;
    VObjectRef<CtrlColourPicker> m_colourPicker;
    VObjectRef<CtrlFontPicker> m_fontPicker;
    VObjectRef<CtrlStyle> m_style;
    std::vector<eEditor> m_rowEditors;
};

} // namespace VCtrl
