#pragma once

#include <functional>
#include <utility>

#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/text/SString.h"
#include "gui/controls/TextMeasurer.h"
#include "gui/controls/menus/CtrlOptionMenuItem.h"
#include "gui/controls/menus/IOptionMenuItemDelegate.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/popups/RootPopups.h"
#include "gui/core/timer/CAutoTimerCallback.h"
#include "gui/graphics/drawing/ShadowMap.h"

namespace VCtrl {

class CtrlScrollContainer;

// The rows a menu keeps: "VObjectArray_CtrlOptionMenuItem".
using CtrlOptionMenuItemArray = VFoundation::VObjectArrayTmpl<CtrlOptionMenuItem>;

// A pop-up menu drawn inside the window's own control tree. It holds rows (CtrlOptionMenuItem
// and its kinds), shows itself at a point or under a control inside a CtrlFocusPanel that covers
// the window, sizes itself to its rows, scrolls when it would be too tall, opens cascading
// submenus when the pointer rests on a row that has one, and closes when a row is chosen, on a
// click outside it or on Escape. Each window root owns one that every caller borrows
// (CtrlRoot::GetContextMenu); submenus are further menus owned by their rows.
//
//     VObjectRef<Ctrl> shared = root->GetContextMenu(true, true, true, nullptr);
//     auto* menu = static_cast<CtrlOptionMenu*>(shared.Get());
//     menu->AddItem("Open", [](const CtrlEvent&) { ... }, true, nullptr);
//     menu->PopupMenu(TPoint<int>(0, button->GetHeight() - 1), button, button->GetWidth());
class CtrlOptionMenu : public CtrlPanel, public IOptionMenuItemDelegate, public CAutoTimerCallback, public IOptionMenu {
    V_DECLARE_CLASS(CtrlOptionMenu)

    using Action = CtrlOptionMenuItem::Action;

    // A row is never lower than this; the menu shows at most kMaximumVisibleRows of them.
    static constexpr int kMinimumRowHeight = 20;
    static constexpr int kMaximumVisibleRows = 50;
    // The frame around the rows: 4 pixels on each side.
    static constexpr int kFrameInset = 4;
    // The z-order of the focus panel that hosts the menus, above everything else in the root.
    static constexpr int16_t kHostZOrder = 6000;

    explicit CtrlOptionMenu(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlOptionMenu() override;

    // The class's default style: dark grey dividers and arrows, rounded corners, a lighter shadow.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    // --- Filling; each row gets the menu as its delegate ---
    // With hierarchical texts, "a/b/c" makes or reuses the submenus a and b and adds c to b.
    void AddItem(const VFoundation::SString& text, Action action, bool enabled, VObjectRef<VImage> image);
    void AddCheckItem(bool checked, const VFoundation::SString& text, Action action, bool enabled);
    // A plain row that opens submenu; never split at "/".
    void AddSubMenuItem(const VFoundation::SString& text, VObjectRef<CtrlOptionMenu> submenu, bool enabled,
                        VObjectRef<VImage> image);
    void AddDivider();
    // Appends any row (a slider row, say).
    void AppendRow(VObjectRef<CtrlOptionMenuItem> row);
    void RemoveAllItems() override;
    void SetHierarchical(bool hierarchical) override { m_hierarchical = hierarchical; }
    bool IsHierarchical() const { return m_hierarchical; }
    void SetRoundAllCorners(bool round) { m_roundAllCorners = round; }
    void SetRoundedFrame(bool rounded) override { SetRoundAllCorners(rounded); }
    bool GetRoundAllCorners() const { return m_roundAllCorners; }
    // Only the two bottom corners rounded: a menu that drops from a control.
    void SetDropDownShape() { m_roundAllCorners = false; }
    const CtrlOptionMenuItemArray& GetRows() const { return *m_rows; }
    int GetRowCount() const { return static_cast<int>(m_rows->GetCount()); }
    CtrlOptionMenuItem* GetRow(int index) const
    {
        return index < 0 ? nullptr : m_rows->GetAt(static_cast<size_t>(index));
    }
    // The submenu of the first row whose text is text; null when that row has none.
    CtrlOptionMenu* FindSubMenu(const VFoundation::SString& text) const;
    // How rows measure their texts (MeasureText when empty); given to rows added later.
    void SetTextMeasurer(TextMeasurer measurer) { m_measurer = std::move(measurer); }

    // --- Showing and closing ---
    // A top-level menu opens at point relative to anchor, inside a new focus panel over the
    // root; a submenu at point in the coordinates of the panel that hosts the menus. Nothing for
    // a null anchor or one outside a window.
    void PopupMenu(const TPoint<int>& point, Ctrl* anchor, int minimumWidth);
    // Closes the open submenus, then leaves the host. The rows stay for another showing.
    void Close() override;
    bool IsOpen() const { return GetParent() != nullptr; }
    CtrlOptionMenu* GetOpenSubMenu() const { return m_openSubMenu.Get(); }
    CtrlOptionMenu* GetParentMenu() const { return m_parentMenu; }
    CtrlScrollContainer* GetScroller() const { return m_scroller.Get(); }
    CtrlPanel* GetRowPanel() const { return m_rowPanel.Get(); }
    // The rows' layout for a minimum width; answers the content size.
    TSize<int> LayoutRows(int minimumWidth);

    // Escape, while the menu holds the mouse capture, dismisses it.
    bool OnKeyDown(int key, int modifiers) override;
    bool OnKeyUp(int key, int modifiers) override;
    void Draw(GraphicsContext& gc) override;
    // The rows' hover delay, while the menu is shown.
    void OnTimer() override;

    // --- IOptionMenuItemDelegate ---
    SColour GetItemTextColour(bool highlighted, bool enabled) override;
    SColour GetItemHighlightColour() override;
    SColour GetItemBorderColour() override;
    SColour GetItemDividerColour() override;
    VObjectRef<VFont> GetItemFont() override;
    void ItemHighlighted(CtrlOptionMenuItem* row) override;
    void ItemChosen(CtrlOptionMenuItem* row) override;
    bool HasSubMenuItems() override { return m_hasSubMenuRows; }

private:
    // In a hierarchical menu, the menu that the path's last part goes into, making the submenus
    // on the way; null when the menu is flat or the path has one part only.
    CtrlOptionMenu* MenuForPath(const VFoundation::SString& path, bool enabled, VFoundation::SString& last);
    // The rows no longer call back into a menu that forgets them.
    void DetachRows();
    void EnsureRowPanel();
    // The menu's place in the root for its size, from point in host coordinates.
    TRect<int> PlaceInRoot(const TPoint<int>& point, Ctrl* host, CtrlRoot* root, const TSize<int>& size) const;
    // The row's rectangle in the menu's coordinates.
    TRect<int> RowRectInMenu(CtrlOptionMenuItem* row) const;
    void CloseOpenSubMenu();
    // Escape, while the menu holds the capture, closes it choosing nothing.
    bool CloseOnEscape(int key);

    bool m_roundAllCorners = true;
    bool m_hasSubMenuRows = false;
    bool m_hierarchical = false;
    int m_maximumVisibleRows = kMaximumVisibleRows;
    CtrlOptionMenu* m_parentMenu = nullptr;
    VObjectRef<CtrlOptionMenu> m_openSubMenu;
    VObjectRef<CtrlOptionMenuItemArray> m_rows;
    VObjectRef<CtrlPanel> m_rowPanel;
    VObjectRef<CtrlScrollContainer> m_scroller;
    ShadowMap m_shadowMap;
    TextMeasurer m_measurer;
};

} // namespace VCtrl
