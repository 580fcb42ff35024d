#pragma once

#include <utility>
#include <vector>

#include "foundation/text/SString.h"
#include "foundation/text/VString.h"
#include "gui/core/Ctrl.h"
#include "gui/graphics/images/VImage.h"

namespace VCtrl {

// A drop-down list: shows the text of one selected entry and, when pressed, opens the window's
// shared option menu under itself with one row per entry, the selected one checked. Choosing a
// row selects that entry and raises eAction. An index outside the entries means no selection
// and shows "No item". Layer 0 is the body, 1 the text, 2 the drop arrow.
class CtrlPopupButton : public Ctrl {
    V_DECLARE_CLASS(CtrlPopupButton)

    struct Entry {
        VFoundation::SString text;
        VObjectRef<VImage> image;
    };

    explicit CtrlPopupButton(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), ThisClassOr(cls))
    {
        SetShadowInPaintRect(true);
    }

    // The class's default style: left-aligned text.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    // --- Entries ---
    // Appends; the first entry added to a button with nothing selected (-1) becomes selected.
    void AddItem(const VFoundation::SString& text, VObjectRef<VImage> image);
    // No entries, nothing selected; no redraw, no event.
    void RemoveAllItems();
    int GetItemCount() const { return static_cast<int>(m_entries.size()); }
    // The first entry of that text (byte for byte), -1 when none.
    virtual int FindItem(const VFoundation::SString& text);
    // "Negative index", the entry's text, or "Out of range".
    virtual VFoundation::SString GetItemText(int index);
    // "No item" when nothing is selected.
    virtual VFoundation::SString GetSelectedText();

    // --- Selection (no event) ---
    using Ctrl::SetValue;
    // Clamped to the last entry; a negative value is kept and means none.
    void SetValue(int value) override;
    int GetIntValue() override { return m_selected; }
    // The selection as a fraction of the list: 0 with fewer than two entries.
    float GetFloatValue() override;
    // Selects the first entry of that text, -1 when none; no redraw.
    virtual void SelectText(const VFoundation::VString& text);
    // SetValue with FindItem's answer.
    void SelectItemByText(const VFoundation::SString& text);
    void SelectItem(const VFoundation::SString& text) { SelectItemByText(text); }
    // One entry on, wrapping to the first; with raise an eAction follows.
    void SelectNext(bool raise);
    // One entry back, wrapping to the last; nothing while nothing is selected.
    void SelectPrevious(bool raise);

    // --- Input and drawing ---
    // Opens the shared menu under the button; a disabled button or one outside a window does not.
    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    void Draw(GraphicsContext& gc) override;
    void DrawLayer(GraphicsContext& gc, int layer) override;
    // With a drawing-cache UID: the body, the text (key + "_text_" + text) and the arrow (key +
    // "dropArrow"), each over the whole button.
    CacheEntries GetCacheEntries() override;

private:
    void DrawText(GraphicsContext& gc);
    void DrawArrow(GraphicsContext& gc);

    int m_selected = -1;
    std::vector<Entry> m_entries;
};

} // namespace VCtrl
