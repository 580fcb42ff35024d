/*
 * Fills, lays out, places and draws a pop-up menu whose rows report back to it through the
 * delegate interface. Added rows collect in m_rows; nothing is measured until PopupMenu, which
 * finds a host panel, has LayoutRows size the rows, and then fits the frame into the root.
 * Highlighting a row opens its submenu through the same PopupMenu, and m_parentMenu, set just
 * before that call, tells a submenu from a top-level menu. Cascaded menus are thus siblings in one
 * focus panel, and choosing a row dismisses that panel. Callbacks can release the menu or its
 * rows, so the methods hold references while they run.
 */
#include "gui/controls/menus/CtrlOptionMenu.h"

#include <algorithm>
#include <vector>

#include "gui/controls/menus/CtrlOptionMenuCheckItem.h"
#include "gui/controls/menus/CtrlOptionMenuDivider.h"
#include "gui/controls/menus/CtrlOptionMenuStyle.h"
#include "gui/controls/scrolling/CtrlScrollBar.h"
#include "gui/controls/scrolling/CtrlScrollContainer.h"
#include "gui/controls/scrolling/CtrlScrollView.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/KeepAlive.h"
#include "gui/core/panels/CtrlFocusPanel.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/GraphicsScopes.h"

namespace VCtrl {

using VFoundation::SString;

namespace {

// Asking for the class object is the whole effect; the result is dropped.
void RegisterRowArrayClass() { CtrlOptionMenuItemArray::GetStaticClass(); }

constexpr int kEscape = 27;
constexpr int kDisabledTextAlpha = 128;
// The submenu's frame overlaps its row's right edge by 2 pixels and starts 4 above the row, so
// that its first row lines up with the row.
constexpr int kSubMenuOverlap = 2;
// The rows get the smaller of this share of the root's height and the row limit: a root 600 high
// allows 540 pixels, while the limit of 50 rows at 20 pixels would allow 1000.
constexpr float kVisibleHeightShare = 0.9f;
constexpr int kEdgeMargin = 2;

// The parts of a path between the "/"s; empty parts are dropped.
std::vector<SString> SplitPath(const SString& path)
{
    // "a//b/" gives a and b. "/Open" gives a single part, so MenuForPath treats it as no path and
    // the row keeps its whole text, slash included.
    std::vector<SString> parts = SplitText(path, '/');
    std::erase_if(parts, [](const SString& part) { return part.IsEmpty(); });
    return parts;
}

// The row panel, the scroller and its view are transparent and borderless: the menu draws the
// frame.
VObjectRef<CtrlStyle> MakeTransparentStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetColour(CtrlStyle::kColFill, VColour::Transparent());
    style->SetColour(CtrlStyle::kColBorder, VColour::Transparent());
    style->SetBool(CtrlStyle::kOptDrawBorder, false);
    return style;
}

CtrlFocusPanel* FindFocusPanelAbove(Ctrl* control)
{
    // The search starts at the parent, so a control that is itself a focus panel is not its own
    // answer. A null control gives null.
    for (Ctrl* parent = control ? control->GetParent() : nullptr; parent; parent = parent->GetParent()) {
        if (parent->IsKindOf(CtrlFocusPanel::GetStaticClass()))
            return static_cast<CtrlFocusPanel*>(parent);
    }
    return nullptr;
}

} // namespace

V_IMPLEMENT_CLASS(CtrlOptionMenu, "CtrlOptionMenu", &CtrlPanel::GetStaticClass, &RegisterRowArrayClass, nullptr)

void CtrlOptionMenu::CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new CtrlOptionMenu()); }

// m_rows exists from here on and is not replaced, so the other methods use it without a null
// check. The row panel and the scroller are null until EnsureRowPanel.
CtrlOptionMenu::CtrlOptionMenu(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlPanel(std::move(style), ThisClassOr(cls)),
      CAutoTimerCallback(1),
      m_rows(new CtrlOptionMenuItemArray())
{
    SetShadowInPaintRect(true);
    SetStyleBool(CtrlStyle::kOptDrawShadow, true);
}

CtrlOptionMenu::~CtrlOptionMenu()
{
    // The submenu is reference-counted and can outlive this menu, while its m_parentMenu is a
    // plain pointer that would be left dangling.
    if (m_openSubMenu)
        m_openSubMenu->m_parentMenu = nullptr;
    DetachRows();
}

VObjectRef<CtrlStyle> CtrlOptionMenu::MakeDefaultStyle()
{
    VObjectRef<CtrlOptionMenuStyle> style = CtrlOptionMenuStyle::Create();
    style->SetColour(CtrlOptionMenuStyle::kColDivider, VColour::DarkGrey());
    style->SetColour(CtrlOptionMenuStyle::kColSubMenuArrow, VColour::DarkGrey());
    style->SetReal(CtrlStyle::kRealCornerRounding, 5.0f);
    style->SetReal(CtrlStyle::kRealShadowOpacity, 0.85f);
    style->SetBool(CtrlStyle::kOptDrawShadow, true);
    return style;
}

// --- Filling ---

void CtrlOptionMenu::AppendRow(VObjectRef<CtrlOptionMenuItem> row)
{
    // The add methods end here, so this is where a row gets its link to the menu. The measurer is
    // the one set at this moment; a later SetTextMeasurer does not reach rows already added.
    if (!row)
        return;
    row->SetDelegate(this);
    row->SetTextMeasurer(m_measurer);
    m_rows->Append(VObjectRef<VObject>(row.Get()));
}

void CtrlOptionMenu::AddItem(const SString& text, Action action, bool enabled, VObjectRef<VImage> image)
{
    SString last;
    // In a hierarchical menu "File/Recent/Clear" goes to the submenu Recent as "Clear". The last
    // part holds no "/", so the nested call adds a row instead of splitting again. The action and
    // image are moved inside this branch alone and are still intact below it.
    if (CtrlOptionMenu* target = MenuForPath(text, enabled, last)) {
        target->AddItem(last, std::move(action), enabled, std::move(image));
        return;
    }
    VObjectRef<CtrlOptionMenuItem> row = CtrlOptionMenuItem::Create();
    row->Init(enabled, text, std::move(action), std::move(image));
    AppendRow(row);
}

void CtrlOptionMenu::AddCheckItem(bool checked, const SString& text, Action action, bool enabled)
{
    SString last;
    if (CtrlOptionMenu* target = MenuForPath(text, enabled, last)) {
        target->AddCheckItem(checked, last, std::move(action), enabled);
        return;
    }
    VObjectRef<CtrlOptionMenuCheckItem> row = CtrlOptionMenuCheckItem::Create();
    row->Init(enabled, text, std::move(action), nullptr);
    row->SetChecked(checked);
    AppendRow(VObjectRef<CtrlOptionMenuItem>(row.Get()));
}

void CtrlOptionMenu::AddSubMenuItem(const SString& text, VObjectRef<CtrlOptionMenu> submenu, bool enabled,
                                    VObjectRef<VImage> image)
{
    VObjectRef<CtrlOptionMenuItem> row = CtrlOptionMenuItem::Create();
    // The row gets no action because ItemChosen returns early for a row with a submenu and would
    // not run one.
    row->Init(enabled, text, nullptr, std::move(image));
    row->SetSubMenu(std::move(submenu));
    AppendRow(row);
}

// A divider is a row like the others: it counts in GetRowCount and takes up an index.
void CtrlOptionMenu::AddDivider() { AppendRow(VObjectRef<CtrlOptionMenuItem>(CtrlOptionMenuDivider::Create().Get())); }

void CtrlOptionMenu::RemoveAllItems()
{
    RemoveAllChildren();
    if (m_rowPanel)
        m_rowPanel->RemoveAllChildren();
    // Rows must be detached before the array is cleared, since afterwards the menu can no longer
    // reach a row that someone else still holds.
    DetachRows();
    m_rows->Clear();
    // Without a parent the next PopupMenu treats this as a top-level menu.
    m_parentMenu = nullptr;
}

CtrlOptionMenu* CtrlOptionMenu::FindSubMenu(const SString& text) const
{
    // A row of that text without a submenu is passed over, so that a path never lands in a
    // second submenu of the same name.
    for (size_t i = 0; i < m_rows->GetCount(); ++i) {
        CtrlOptionMenuItem* row = m_rows->GetAt(i);
        if (row && row->GetSubMenu() && row->GetText() == text)
            return row->GetSubMenu();
    }
    return nullptr;
}

CtrlOptionMenu* CtrlOptionMenu::MenuForPath(const SString& path, bool enabled, SString& last)
{
    // Null tells the caller to add the row to this menu under its full text; last is then left
    // untouched.
    if (!m_hierarchical)
        return nullptr;
    const std::vector<SString> parts = SplitPath(path);
    if (parts.size() < 2)
        return nullptr;
    const VObjectRef<CtrlStyle>& ownStyle = GetEffectiveStyle();
    // New submenus share this menu's style if it is a menu style; otherwise they are made with a
    // null style, as the constructor does by default.
    const bool menuStyle = ownStyle && ownStyle->IsKindOf(CtrlOptionMenuStyle::GetStaticClass());
    CtrlOptionMenu* current = this;
    // The loop stops before the last part. For "a/b/c" it finds or makes a in this menu and b in
    // a, then returns b with last set to "c".
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        CtrlOptionMenu* next = current->FindSubMenu(parts[i]);
        if (!next) {
            VObjectRef<CtrlOptionMenu> made(new CtrlOptionMenu(menuStyle ? ownStyle : nullptr));
            made->SetHierarchical(true);
            made->SetTextMeasurer(m_measurer);
            // The enabled flag of the item that first needs a submenu decides the state of the
            // submenu's row; later items on the same path don't change it. The row also keeps the
            // new menu alive once made goes out of scope, so next stays valid.
            current->AddSubMenuItem(parts[i], made, enabled, nullptr);
            next = made.Get();
        }
        current = next;
    }
    last = parts.back();
    return current;
}

void CtrlOptionMenu::DetachRows()
{
    for (size_t i = 0; i < m_rows->GetCount(); ++i) {
        if (CtrlOptionMenuItem* row = m_rows->GetAt(i))
            row->SetDelegate(nullptr);
    }
}

// --- Showing and closing ---

void CtrlOptionMenu::EnsureRowPanel()
{
    // Both controls are made together, so testing the scroller covers the row panel too. The three
    // transparent controls share one style object, and changing it for one changes it for the
    // others.
    if (m_scroller)
        return;
    VObjectRef<CtrlStyle> transparent = MakeTransparentStyle();
    m_rowPanel = VObjectRef<CtrlPanel>(new CtrlPanel(transparent));
    m_scroller = CtrlScrollContainer::Create();
    m_scroller->SetStyle(transparent);
    m_scroller->GetScrollView()->SetStyle(transparent);
}

// Works in two passes: the first finds the widest icon, text and arrow, the second places the rows
// with those common widths so that their columns line up. An empty menu gives height 0.
TSize<int> CtrlOptionMenu::LayoutRows(int minimumWidth)
{
    EnsureRowPanel();
    struct Measured {
        CtrlOptionMenuItem* row;
        int height;
    };
    std::vector<Measured> rows;
    int imageWidth = 0;
    int textWidth = 0;
    int arrowWidth = 0;
    int height = 0;
    m_hasSubMenuRows = false;
    for (size_t i = 0; i < m_rows->GetCount(); ++i) {
        CtrlOptionMenuItem* row = m_rows->GetAt(i);
        if (!row)
            continue;
        const TSize<int> image = row->GetIconSize();
        const TSize<int> text = row->GetTextSize();
        const TSize<int> arrow = row->GetArrowSize();
        const int rowHeight = std::max({image.h, text.h, arrow.h, kMinimumRowHeight});
        imageWidth = std::max(imageWidth, image.w);
        textWidth = std::max(textWidth, text.w);
        arrowWidth = std::max(arrowWidth, arrow.w);
        height += rowHeight;
        m_hasSubMenuRows = m_hasSubMenuRows || row->GetSubMenu();
        rows.push_back({row, rowHeight});
    }
    int width = imageWidth + textWidth + arrowWidth;
    // Spare width goes to the text column. With columns of 20, 80 and 10 and a minimum of 150, the
    // text grows from 80 to 120.
    if (minimumWidth > width) {
        textWidth += minimumWidth - width;
        width = minimumWidth;
    }
    int y = 0;
    int id = 0;
    for (const Measured& measured : rows) {
        const int h = measured.height;
        // A highlight left from an earlier showing is cleared here.
        measured.row->SetHighlighted(false);
        measured.row->Setup(id++, TRect<int>(0, y, width, h), m_rowPanel, nullptr);
        measured.row->SetColumnSizes(TSize<int>(imageWidth, h), TSize<int>(textWidth, h),
                                     TSize<int>(arrowWidth + 4, h));
        y += h;
    }
    m_rowPanel->SetBounds(0, 0, width, height);
    return TSize<int>(width, height);
}

void CtrlOptionMenu::PopupMenu(const TPoint<int>& point, Ctrl* anchor, int minimumWidth)
{
    EnsureRowPanel();
    CtrlRoot* root = anchor ? anchor->GetRoot() : nullptr;
    if (!root)
        return;
    // Closing an earlier showing or changing the parent may drop the last other reference to the
    // menu.
    KeepAlive hold(this);
    root->ShowToolTip(VFoundation::VString(), anchor, true, 4);

    TPoint<int> at = point;
    Ctrl* host = nullptr;
    if (!m_parentMenu) {
        // Shown again while open: the old focus panel goes with the old showing.
        if (GetParent())
            Close();
        const TRect<int> anchorRect = anchor->GetAbsoluteRect();
        // The point is relative to the anchor: (0, 23) under an anchor at (100, 50) becomes (100,
        // 73).
        at = TPoint<int>(point.x + anchorRect.x, point.y + anchorRect.y);
        VObjectRef<CtrlFocusPanel> focus = CtrlFocusPanel::Create();
        focus->SetPopup(VObjectRef<Ctrl>(this));
        focus->Setup(0, root->GetLocalRect(), root, nullptr);
        host = focus.Get();
    } else {
        // A submenu opened by ItemHighlighted normally has no parent yet, so the search finds
        // nothing and the anchor, which is the panel hosting the parent menu, becomes the host.
        host = FindFocusPanelAbove(GetParent());
        if (!host)
            host = anchor;
    }
    SetParent(host);

    // The caller's minimum is for the whole frame: 120 leaves 112 for the rows, and the two insets
    // of 4 are added back below.
    const TSize<int> content = LayoutRows(minimumWidth - 2 * kFrameInset);
    const int visible = std::min(static_cast<int>(static_cast<float>(root->GetHeight()) * kVisibleHeightShare),
                                 m_maximumVisibleRows * kMinimumRowHeight);
    // Thirty rows of 20 make 600 pixels; in a root 600 high 540 are visible, so the menu scrolls
    // and its frame is 548 high.
    const bool tooTall = visible < content.h;
    TSize<int> size;
    if (tooTall) {
        m_rowPanel->SetBounds(0, 0, content.w, content.h);
        m_scroller->SetVisibleAndEnabled(true);
        m_scroller->Setup(0, TRect<int>(kFrameInset, kFrameInset, content.w, visible), this, nullptr);
        m_scroller->SetContent(VObjectRef<Ctrl>(m_rowPanel.Get()));
        m_scroller->SetOverlay(true);
        size = TSize<int>(content.w + 2 * kFrameInset, visible + 2 * kFrameInset);
    } else {
        // The scroller may still be a child from a taller showing. It is hidden, and the row panel
        // moves from it to the menu itself.
        m_scroller->SetVisibleAndEnabled(false);
        m_rowPanel->Setup(0, TRect<int>(kFrameInset, kFrameInset, content.w, content.h), this, nullptr);
        size = TSize<int>(content.w + 2 * kFrameInset, content.h + 2 * kFrameInset);
    }
    SetBounds(PlaceInRoot(at, host, root, size));

    if (tooTall) {
        // One wheel step is the average row height: 60 rows in 1200 pixels give 20. Content too
        // tall to fit implies at least one row, so the count is not zero here.
        m_scroller->SetVerticalWheelStep(static_cast<float>(content.h) / static_cast<float>(GetRowCount()));
    } else if (CtrlScrollBar* bar = m_scroller->GetVerticalScrollBar()) {
        bar->SetWheelStep(1);
    }
    host->SetZOrder(kHostZOrder);
    // The new z-order needs this sort to bring the host above its siblings.
    root->SortChildrenByZOrder(kThisLevel);
    Invalidate();
}

TRect<int> CtrlOptionMenu::PlaceInRoot(const TPoint<int>& point, Ctrl* host, CtrlRoot* root,
                                       const TSize<int>& size) const
{
    const TPoint<int> hostPosition = host->GetAbsolutePosition();
    int x = point.x + hostPosition.x - root->GetX();
    int y = point.y + hostPosition.y - root->GetY();
    // A menu reaching past the bottom moves up: 200 high at y 500 in a root of 600 lands at 400.
    // The clamp to 0 must come last, so that a menu taller than the root shows its top.
    if (y + size.h > root->GetHeight())
        y = root->GetHeight() - size.h;
    y = std::max(y, 0);
    if (x + size.w > root->GetWidth())
        x = std::max(root->GetWidth() - size.w, kEdgeMargin) - kEdgeMargin;
    return TRect<int>(x, y, size.w, size.h);
}

void CtrlOptionMenu::CloseOpenSubMenu()
{
    // The local reference keeps the submenu alive until its Close returns. That Close calls this
    // method in turn, so deeper submenus close too.
    VObjectRef<CtrlOptionMenu> submenu = std::move(m_openSubMenu);
    if (!submenu)
        return;
    submenu->Invalidate();
    submenu->m_parentMenu = nullptr;
    submenu->Close();
}

void CtrlOptionMenu::Close()
{
    KeepAlive hold(this);
    CloseOpenSubMenu();
    if (CtrlRoot* root = GetRoot())
        root->Invalidate();
    if (Ctrl* parent = GetParent()) {
        // Held because leaving it may release it, and it is still needed for the repaint and the
        // check below.
        VObjectRef<Ctrl> former(parent);
        SetParent(nullptr);
        former->Invalidate();
        // A menu closed by its owner rather than through its focus panel takes the panel along:
        // left behind, the invisible panel would swallow every click in the window.
        auto* focus = dynamic_cast<CtrlFocusPanel*>(former.Get());
        // Submenus sit in the same panel without being its popup, so closing one of them leaves
        // the panel to the top-level menu.
        if (focus && focus->GetPopup() == this) {
            focus->SetPopup(nullptr);
            if (Ctrl* host = focus->GetParent()) {
                host->RemoveChild(focus);
                host->Invalidate();
            }
        }
    }
}

// --- Highlighting, submenus and choosing ---

TRect<int> CtrlOptionMenu::RowRectInMenu(CtrlOptionMenuItem* row) const
{
    int x = 0;
    int y = 0;
    // Adding up the offsets works whether the rows sit directly in the row panel or inside the
    // scroller: a row at y 40 in a panel at (4, 4) gives (4, 44).
    for (const Ctrl* c = row; c && c != this; c = c->GetParent()) {
        x += c->GetX();
        y += c->GetY();
    }
    return TRect<int>(x, y, row->GetWidth(), row->GetHeight());
}

void CtrlOptionMenu::ItemHighlighted(CtrlOptionMenuItem* row)
{
    if (!row)
        return;
    KeepAlive hold(this);
    CtrlOptionMenuItem* previous = nullptr;
    for (size_t i = 0; i < m_rows->GetCount(); ++i) {
        CtrlOptionMenuItem* candidate = m_rows->GetAt(i);
        if (candidate && candidate->IsHighlighted())
            previous = candidate;
    }
    if (previous) {
        // Clearing comes before setting because previous may be row itself, which must end up
        // highlighted.
        previous->SetHighlighted(false);
        row->SetHighlighted(true);
        // One repaint covers both rows across the full menu width: rows 20 high at y 4 and 44 give
        // an area from 4 to 64.
        TRect<int> area = RowRectInMenu(previous).Union(RowRectInMenu(row));
        area.x = 0;
        area.w = GetWidth();
        InvalidateRect(area, this);
    } else {
        row->SetHighlighted(true);
        row->Invalidate();
    }

    CloseOpenSubMenu();

    CtrlOptionMenu* submenu = row->GetSubMenu();
    if (!submenu)
        return;
    m_openSubMenu = VObjectRef<CtrlOptionMenu>(submenu);
    // Must be set before PopupMenu, which would otherwise close the submenu's earlier showing and
    // make a second focus panel.
    submenu->m_parentMenu = this;
    submenu->m_roundAllCorners = m_roundAllCorners;
    const TPoint<int> rowPosition = row->GetAbsolutePosition();
    const TPoint<int> menuPosition = GetAbsolutePosition();
    // With the menu at (100, 50) and a row 150 wide at (4, 44) in it, the point is (252, 90); the
    // submenu's inset of 4 then puts its first row at 94, level with this one.
    const TPoint<int> point(GetX() + rowPosition.x - menuPosition.x + row->GetWidth() - kSubMenuOverlap,
                            GetY() + rowPosition.y - menuPosition.y - kFrameInset);
    submenu->PopupMenu(point, GetParent(), 0);

    Ctrl* host = GetParent();
    // This waits until PopupMenu has given the submenu its width. A cascade that already runs left
    // goes on that way. Otherwise a menu at 500, 158 wide, with a submenu of 158 needs 816 pixels;
    // in a host 800 wide the submenu goes to 344.
    const bool parentOpenedLeft = m_parentMenu && menuPosition.x < m_parentMenu->GetAbsolutePosition().x;
    const bool noRoomRight = host && host->GetWidth() < menuPosition.x + GetWidth() + submenu->GetWidth();
    if (parentOpenedLeft || noRoomRight)
        submenu->SetBounds(GetX() - submenu->GetWidth() + kSubMenuOverlap, submenu->GetY(), submenu->GetWidth(),
                           submenu->GetHeight());
    submenu->Invalidate();
}

void CtrlOptionMenu::ItemChosen(CtrlOptionMenuItem* row)
{
    if (row && row->GetSubMenu())
        return;
    // Looked up before the action runs, because the action may take the menu out of its panel. A
    // menu without such a panel ignores the choice.
    CtrlFocusPanel* focus = FindFocusPanelAbove(this);
    if (!focus)
        return;
    KeepAlive holdFocus(focus);
    KeepAlive holdMenu(this);
    // The action runs while the menu is still open, and the extra reference keeps the row alive if
    // the action empties the menu. A null row dismisses without choosing.
    if (row) {
        VObjectRef<CtrlOptionMenuItem> chosen(row);
        chosen->Choose();
    }
    focus->Dismiss();
}

bool CtrlOptionMenu::CloseOnEscape(int key)
{
    if (key != kEscape || !HasMouseCapture())
        return false;
    ItemChosen(nullptr);
    return true;
}

bool CtrlOptionMenu::OnKeyDown(int key, int modifiers)
{
    return CloseOnEscape(key) || CtrlPanel::OnKeyDown(key, modifiers);
}

bool CtrlOptionMenu::OnKeyUp(int key, int modifiers)
{
    return CloseOnEscape(key) || CtrlPanel::OnKeyUp(key, modifiers);
}

void CtrlOptionMenu::OnTimer()
{
    if (!GetParent() || !IsVisible())
        return;
    KeepAlive hold(this);
    // The count is read again on each turn, so a row whose timer call empties the menu ends the
    // loop cleanly.
    for (size_t i = 0; i < m_rows->GetCount(); ++i) {
        if (VObjectRef<CtrlOptionMenuItem> row{m_rows->GetAt(i)})
            row->OnMenuTimer();
    }
}

// --- Drawing ---

void CtrlOptionMenu::Draw(GraphicsContext& gc)
{
    const TRect<float> frame = GetLocalRectF(kPixelAlign);
    const float radius = GetCornerRounding(3.0f);
    // The fill is forced opaque, so a translucent style colour does not let the controls
    // underneath show through the rows.
    const SColour fill = GetStyleColour(CtrlStyle::kColFill, VColour::StandardControlMenuFill()).WithAlpha(1.0f);
    const SColour border = GetStyleColour(CtrlStyle::kColBorder, VColour::StandardControlBorder());
    AutoGraphicsContextPath outline(&gc);
    if (auto path = outline.GetPath().lock())
        path->AddRoundedRectCorners(frame, m_roundAllCorners, m_roundAllCorners, true, true, radius);
    {
        // The shadow lasts for this block, so the fill casts it while the border and the rows are
        // drawn without one.
        ShadowContext shadow(&gc, this, &m_shadowMap);
        gc.FillPath(outline.GetPath(), fill);
    }
    gc.StrokePath(outline.GetPath(), border, GraphicsContext::kDashSolid, 1.0f);
    DrawChildren(gc);
}

// --- Colours and font of the rows ---

SColour CtrlOptionMenu::GetItemTextColour(bool highlighted, bool enabled)
{
    // The highlighted flag makes no difference to the text colour; a disabled row has the same
    // colour with a lower alpha.
    SColour colour = VColour::StandardControlText();
    if (!enabled)
        colour.SetAlpha(kDisabledTextAlpha);
    return colour;
}

SColour CtrlOptionMenu::GetItemHighlightColour()
{
    // Read from the style on each call; the menu keeps no copy that could go stale.
    return GetStyleColour(CtrlStyle::kColAltFill, VColour::StandardControlHighlight());
}

SColour CtrlOptionMenu::GetItemBorderColour()
{
    return GetStyleColour(CtrlStyle::kColBorder, VColour::StandardControlBorder());
}

SColour CtrlOptionMenu::GetItemDividerColour()
{
    return GetStyleColour(CtrlStyle::kColBorder, VColour::StandardControlBorderLighter());
}

VObjectRef<VFont> CtrlOptionMenu::GetItemFont() { return GetStyleFont(CtrlStyle::kFont); }

} // namespace VCtrl
