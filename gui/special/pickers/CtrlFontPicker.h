#pragma once

#include <vector>

#include "foundation/text/SString.h"
#include "gui/core/panels/CtrlAnchorPanel.h"

namespace VCtrl {

class CtrlButton;
class CtrlButtonGroup;
class CtrlLabeller;
class CtrlListBox;
class CtrlValueStepper;
class VFont;

// A popup for choosing a font: a search box and the list of the system's font families on the
// left; on the right a preview of the chosen font with three sample texts ("Alpha", "Lorem",
// "Pangram"), a Bold check box and a Size stepper (5 to 50 points). Typing in the search box
// selects the first family beginning with the text, in any case.
//
// Use: picker->ShowPopup(rect, owner, anchorPoint, kEdgeRight, 20); SetSelectedFont(font);
// listen for the action event (eAction, raised when the user changes family, bold or size; not
// for a sample text, nor for SetSelectedFont) and read GetSelectedFont(). A click outside raises
// eFocusLost on the picker and closes it. The children are built in code; the search box, the
// sample buttons and the options row are the ones a skin may keep (not transient).
class CtrlFontPicker : public CtrlAnchorPanel {
    V_DECLARE_CLASS(CtrlFontPicker)

    explicit CtrlFontPicker(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlFontPicker() override;

    // A new font with the current family, size and bold: later changes do not reach it.
    VObjectRef<VFont> GetSelectedFont() const;
    // Takes font's values and shows them in the list and the preview; the stepper and the bold
    // box keep theirs. Null does nothing; raises nothing.
    void SetSelectedFont(const VObjectRef<VFont>& font);

    // The base popup, then the children's panel fills the content area (inset 5).
    void ShowPopup(const TRect<int>& offsetRect, Ctrl* owner, int anchorPoint, int anchorEdge,
                   int anchorDimension) override;

    // The type-ahead search of the search box's text changes.
    void SearchFamily(const VFoundation::SString& text);

    const std::vector<VFoundation::SString>& GetFamilies() const { return m_families; }
    CtrlListBox* GetFamilyList() const { return m_familyList.Get(); }
    CtrlListBox* GetPreview() const { return m_preview.Get(); }
    CtrlButtonGroup* GetSampleGroup() const { return m_sampleGroup.Get(); }
    CtrlButton* GetBoldBox() const { return m_boldBox.Get(); }
    CtrlValueStepper* GetSizeStepper() const { return m_sizeStepper.Get(); }
    Ctrl* GetSearchBox() const;

    // The sample texts by the sample group's index; empty for any other index.
    static const char* SampleText(int index);

private:
    void LoadSkin();
    void BuildLists();
    void BuildSamples();
    void BuildOptions();
    void ApplyFont();
    void UpdateSample();
    // The user's change: the font made again and announced.
    void ApplyAndAnnounce();

    VObjectRef<CtrlLabeller> m_content;
    VObjectRef<CtrlButton> m_boldBox;
    VObjectRef<CtrlValueStepper> m_sizeStepper;
    VObjectRef<CtrlButtonGroup> m_sampleGroup;
    VObjectRef<CtrlListBox> m_familyList;
    VObjectRef<CtrlListBox> m_preview;
    VObjectRef<VFont> m_font;
    std::vector<VFoundation::SString> m_families;
};

} // namespace VCtrl
