#pragma once

#include <utility>

#include "foundation/text/SString.h"
#include "gui/controls/scrolling/CtrlScrollContainer.h"
#include "gui/graphics/images/VImage.h"
#include "gui/graphics/text/VFont.h"

namespace VCtrl {

class CtrlMultiLineLabel;

// A scrolling list of text lines with an optional single selection: a scroll container whose
// content is a transparent multi-line label holding the lines. A click on a line selects it and
// raises eAction; the selected line is painted highlighted behind its text.
//
// The selected index counts display rows: a line that holds a line feed or wraps takes more
// than one. GetSelectedText answers the whole line the selected row belongs to.
//
// Style settings given to the list box go to its label as well, except its fill and its border,
// so that the label stays transparent over the highlight.
class CtrlListBox : public CtrlScrollContainer {
    V_DECLARE_CLASS(CtrlListBox)

    explicit CtrlListBox(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlListBox() override;

    // The class's default style: left-aligned text, a border.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    // --- Lines ---
    void AddLine(const VFoundation::SString& text);
    // No lines and no selection; no event.
    void Clear();
    // The first line equal to text, -1 when none.
    int FindLine(const VFoundation::SString& text) const;
    int GetSelectedLine() const { return m_selectedLine; }
    // Stores the row (-1 for none) and redraws; no event, no scrolling.
    void SetSelectedLine(int row);
    // The line the selected row belongs to; empty without a selection.
    VFoundation::SString GetSelectedText() const;
    VFoundation::SString GetSelectedLineText() const { return GetSelectedText(); }
    // Scrolls the row's top to the top of the view, as far as the content allows.
    void ScrollToLine(int row);
    void SetShowsSelection(bool shows);
    bool GetShowsSelection() const { return m_showsSelection; }
    void SetSupportsSelection(bool supports) { m_supportsSelection = supports; }
    bool GetSupportsSelection() const { return m_supportsSelection; }
    // Passed to the label, which breaks its lines again; the list box refits it at its next
    // resize or AddLine.
    void SetLineHeight(int height);
    void SetWrap(bool wrapAtBorder, int boundary);
    CtrlMultiLineLabel* GetLabel() const { return m_label.Get(); }

    using Ctrl::SetBounds;
    void SetBounds(int x, int y, int w, int h) override;
    // The body, the selected row's highlight, then the lines.
    void Draw(GraphicsContext& gc) override;
    // The container's handling, then a press on the label selects the row under it.
    void HandleControlEvent(const CtrlEvent& event) override;

    // --- Style settings, given to the label too ---
    void SetStyle(VObjectRef<CtrlStyle> style) override;
    void UseSharedStyle() override;
    void SetStyleAttributes(VObjectRef<CtrlStyle> from) override;
    void SetStyleInt(unsigned index, int value) override;
    void SetStyleEnum(unsigned index, int value) override;
    void SetStyleBool(unsigned index, bool value) override;
    void SetStyleReal(unsigned index, float value) override;
    void SetStyleRect(unsigned index, const TRect<int>& value) override;
    void SetStylePoint(unsigned index, const TPoint<int>& value) override;
    void SetStyleColour(unsigned index, const SColour& value) override;
    void SetStyleImage(unsigned index, VObjectRef<VImage> value) override;
    void SetStyleFont(unsigned index, VObjectRef<VFont> value) override;
    void SetStyleObject(unsigned index, VObjectRef<VObject> value) override;
    void ClearStyleAttribute(unsigned index) override;
    void ClearStyleAttributes(unsigned first, unsigned end) override;

private:
    // A new transient, transparent label as the content, listened to for presses.
    void MakeLabel();
    // The label's own transparent fill and missing border.
    void MakeLabelTransparent();
    // The label as wide as the content area and as high as its text; then the selected row at
    // the top.
    void FitLabel();

    VObjectRef<CtrlMultiLineLabel> m_label;
    bool m_showsSelection = true;
    bool m_supportsSelection = true;
    int m_selectedLine = -1;
};

} // namespace VCtrl
