#pragma once

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "foundation/text/SString.h"
#include "gui/controls/text/CtrlTextBox.h"

namespace VCtrl {

// A text box laid out for searching: a magnifier at the left end opens a menu of the ten most
// recently committed texts, a clear icon at the right end (only while there is text) empties
// the box, and the text is drawn and edited between the two. Raises eAction after a
// committed edit, a click on the clear icon and a recent text chosen from the menu.
class CtrlSearchBox : public CtrlTextBox {
    V_DECLARE_CLASS(CtrlSearchBox)

    explicit CtrlSearchBox(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlTextBox(std::move(style), ThisClassOr(cls))
    {}

    static VObjectRef<CtrlSearchBox> New();

    // The class's default style: a light grey second fill, left-aligned text.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const TPoint<int>& point, int modifiers) override;
    // Body, text, magnifier, clear icon.
    void Draw(GraphicsContext& gc) override;
    // 0 body, 1 text, 2 magnifier, 3 clear icon.
    void DrawLayer(GraphicsContext& gc, int layer) override;
    using Ctrl::SetBounds;
    // Places the two icon squares at the ends.
    void SetBounds(int x, int y, int w, int h) override;
    // The text box's two entries, then "<key>_serIcon" and "<key>_clrIcon" for the icons.
    CacheEntries GetCacheEntries() override;
    // Edits the text area only (the clear icon is covered, the magnifier not); the window's size
    // changes do not end the edit.
    void StartEdit() override;

    // Puts text first in the recent list: an equal entry moves up, a new one pushes the tenth out.
    void AddRecentItem(const VFoundation::SString& text);
    // The recent texts, most recent first (empty entries included).
    std::vector<VFoundation::SString> GetRecentItems() const;

    // An entry of the search menu's "Recent items..." submenu: its text, and what choosing it
    // does (the text becomes the box's, and the box raises eAction).
    struct RecentMenuItem {
        VFoundation::SString text;
        std::function<void()> choose;
    };
    // The submenu's entries: the non-empty recent texts in order.
    std::vector<RecentMenuItem> MakeRecentMenuItems();
    // Shows the search menu below the magnifier in the root's shared menu.
    void DisplaySearchMenu();

    const TRect<int>& GetSearchIconRect() const { return m_searchIconRect; }
    const TRect<int>& GetClearIconRect() const { return m_clearIconRect; }
    // Where the text is drawn, in the control's coordinates.
    TRect<int> GetTextArea() const;

    static constexpr int kMaxRecentItems = 10;

protected:
    void CommitEdit(const VString& text) override;

private:
    bool ShowsPlaceholder() const;
    bool HandleIconClick(const TPoint<int>& point);
    void DrawSearchIcon(GraphicsContext& gc);
    void DrawClearIcon(GraphicsContext& gc);
    void DrawTextArea(GraphicsContext& gc);

    TRect<int> m_searchIconRect;
    TRect<int> m_clearIconRect;
    std::array<VFoundation::SString, kMaxRecentItems> m_recentItems;
    int m_recentCount = 0;
};

} // namespace VCtrl
