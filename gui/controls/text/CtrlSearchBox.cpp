/*
 * A text box with a magnifier at its left end, which opens a menu of recently committed texts, and
 * a clear icon at its right end. SetBounds works out the two icon squares, and hit testing, text
 * layout, editing and drawing all read them. A committed edit enters the recent list before the
 * base class handles it. Choosing a recent text or clicking the clear icon sets the text first and
 * then raises the action event, so listeners read the new text.
 */
#include "gui/controls/text/CtrlSearchBox.h"

#include <algorithm>

#include "gui/controls/menus/CtrlOptionMenu.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/KeepAlive.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"

namespace VCtrl {

using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlSearchBox, CtrlTextBox)

namespace {

// Half of the square root of two: 45 degrees on both axes.
constexpr float kDiagonal = 0.70710677f;
constexpr float kIconLineWidth = 2.0f;
// The text stops this far before the clear icon.
constexpr int kClearIconGap = 2;

} // namespace

VObjectRef<CtrlSearchBox> CtrlSearchBox::New() { return VObjectRef<CtrlSearchBox>(new CtrlSearchBox()); }

VObjectRef<CtrlStyle> CtrlSearchBox::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetColour(CtrlStyle::kColAltFill, VColour::LightGrey());
    style->SetEnum(CtrlStyle::kEnumTextHorizontalAlign, 0);
    return style;
}

// --- Layout ---

void CtrlSearchBox::SetBounds(int x, int y, int w, int h)
{
    // Both icons are squares as wide as the box is high: at 200 by 20 the magnifier covers x 0 to
    // 20 and the clear icon 180 to 200.
    m_searchIconRect = TRect<int>(0, 0, h, h);
    m_clearIconRect = TRect<int>(w - h, 0, h, h);
    CtrlTextBox::SetBounds(x, y, w, h);
    Invalidate();
}

bool CtrlSearchBox::ShowsPlaceholder() const
{
    return !GetPlaceholder().IsEmpty() && !IsPassword() && GetText().IsEmpty();
}

TRect<int> CtrlSearchBox::GetTextArea() const
{
    const int left = m_searchIconRect.x + m_searchIconRect.w;
    // The clear icon is not drawn while the text is empty, so a placeholder may run to the right
    // edge. At 200 by 20 it gets 180 pixels, and real text gets 180 - 20 - 2 = 158. A box too
    // narrow for its icons ends up with width 0 rather than a negative one.
    const int width = ShowsPlaceholder() ? GetWidth() - left : m_clearIconRect.x - left - kClearIconGap;
    return TRect<int>(left, 0, std::max(0, width), GetHeight());
}

// --- Input ---

bool CtrlSearchBox::HandleIconClick(const TPoint<int>& point)
{
    // With no text there is nothing to clear, and the click goes on to the text box like one
    // beside the icon.
    if (m_clearIconRect.Contains(point) && !GetText().IsEmpty()) {
        // Listeners of the action event may drop the last reference to this box, so it is held
        // until the function is done.
        KeepAlive hold(this);
        SetText(VString());
        Invalidate();
        RaiseEvent(CtrlEvent::eAction);
        return true;
    }
    return false;
}

bool CtrlSearchBox::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    if (m_searchIconRect.Contains(point)) {
        DisplaySearchMenu();
        // Calls Ctrl directly, passing over CtrlTextBox's handler, so a click on the magnifier is
        // not treated as one on the text. Its result is ignored because the click has been used.
        Ctrl::OnMouseLButtonDown(point, modifiers);
        return true;
    }
    return HandleIconClick(point) || CtrlTextBox::OnMouseLButtonDown(point, modifiers);
}

bool CtrlSearchBox::OnMouseLButtonDblClick(const TPoint<int>& point, int modifiers)
{
    // The second press of a double click arrives here instead of in OnMouseLButtonDown, so the
    // icons are tested again.
    if (m_searchIconRect.Contains(point)) {
        DisplaySearchMenu();
        Ctrl::OnMouseLButtonDblClick(point, modifiers);
        return true;
    }
    return HandleIconClick(point) || CtrlTextBox::OnMouseLButtonDblClick(point, modifiers);
}

// --- Editing and the recent list ---

void CtrlSearchBox::StartEdit()
{
    if (!GetRoot())
        return;
    // The edit area is in absolute coordinates and leaves out only the magnifier. A 200 by 20 box
    // at x = 50 is edited from x = 70 over 180 pixels, the clear icon's place included.
    TRect<int> area = GetAbsoluteBounds();
    const int skip = m_searchIconRect.x + m_searchIconRect.w;
    area.x += skip;
    area.w = std::max(0, area.w - skip);
    BeginNativeEdit(area, false);
}

void CtrlSearchBox::CommitEdit(const VString& text)
{
    AddRecentItem(text);
    CtrlTextBox::CommitEdit(text);
}

// Keeps the list distinct with the newest text first. From a, b, c, adding c again gives c, a, b.
// A new text takes one more place at the end, or the last place when the list is full, which drops
// the oldest entry.
void CtrlSearchBox::AddRecentItem(const SString& text)
{
    const auto begin = m_recentItems.begin();
    const auto end = begin + m_recentCount;
    auto found = std::find(begin, end, text);
    if (found == end) {
        m_recentCount = std::min(m_recentCount + 1, kMaxRecentItems);
        found = begin + (m_recentCount - 1);
    }
    // Everything before the entry moves down one place; the text goes first.
    std::move_backward(begin, found, found + 1);
    *begin = text;
}

std::vector<SString> CtrlSearchBox::GetRecentItems() const
{
    return std::vector<SString>(m_recentItems.begin(), m_recentItems.begin() + m_recentCount);
}

std::vector<CtrlSearchBox::RecentMenuItem> CtrlSearchBox::MakeRecentMenuItems()
{
    std::vector<RecentMenuItem> items;
    for (const SString& text : GetRecentItems()) {
        // An empty commit is stored like any other text but gets no menu entry.
        if (text.IsEmpty())
            continue;
        // The entry's action holds its own reference, so the box still exists when the entry is
        // chosen, even if its owner has let go of it.
        VObjectRef<CtrlSearchBox> self(this);
        items.push_back({text, [self, text] {
                             self->SetText(VString(text));
                             self->RaiseEvent(CtrlEvent::eAction);
                         }});
    }
    return items;
}

void CtrlSearchBox::DisplaySearchMenu()
{
    CtrlRoot* root = GetRoot();
    if (!root)
        return;
    // The window's shared menu, closed and emptied for this box.
    VObjectRef<Ctrl> shared = root->GetContextMenu(true, true, true, nullptr);
    auto* menu = dynamic_cast<CtrlOptionMenu*>(shared.Get());
    if (!menu)
        return;
    menu->SetDropDownShape();

    VObjectRef<CtrlOptionMenu> recent = CtrlOptionMenu::Create();
    // The submenu takes over the shared menu's style so that both look alike.
    recent->SetStyle(menu->GetEffectiveStyle());
    const std::vector<RecentMenuItem> items = MakeRecentMenuItems();
    // Each action copies choose, so it does not depend on items, which ends with this function.
    for (const RecentMenuItem& item : items)
        recent->AddItem(
            item.text, [choose = item.choose](const CtrlEvent&) { choose(); }, true, nullptr);
    menu->AddSubMenuItem("Recent items...", recent, !items.empty(), nullptr);

    // Just below the magnifier.
    menu->PopupMenu(TPoint<int>(m_searchIconRect.x, m_searchIconRect.y + m_searchIconRect.h), this, 0);
}

// --- Drawing ---

void CtrlSearchBox::Draw(GraphicsContext& gc)
{
    DrawBody(gc);
    DrawTextArea(gc);
    DrawSearchIcon(gc);
    DrawClearIcon(gc);
}

// Draws one of Draw's four parts, in the same order, so the layers stacked from 0 upwards give the
// same picture. The icons come in the order in which GetCacheEntries appends them.
void CtrlSearchBox::DrawLayer(GraphicsContext& gc, int layer)
{
    switch (layer) {
    case 0: DrawBody(gc); break;
    case 1: DrawTextArea(gc); break;
    case 2: DrawSearchIcon(gc); break;
    default: DrawClearIcon(gc); break;
    }
}

void CtrlSearchBox::DrawTextArea(GraphicsContext& gc)
{
    TRect<float> box(GetTextArea());
    box.AlignToHalfPixels();
    DrawTextLayer(gc, box);
}

void CtrlSearchBox::DrawSearchIcon(GraphicsContext& gc)
{
    const SColour colour = GetStyleColour(CtrlStyle::kColText, StandardColourValue(&VColour::StandardControlText));
    // For a 20-pixel square, a starts at 2, 2 and is 16 wide, and the lens starts at 4, 4 and is 8
    // wide, before alignment.
    const TRect<float> a(static_cast<float>(m_searchIconRect.x + 2), static_cast<float>(m_searchIconRect.y + 2),
                         static_cast<float>(m_searchIconRect.w - 4), static_cast<float>(m_searchIconRect.h - 4));
    TRect<float> lens(a.x + 2, a.y + 2, a.w / 2, a.h / 2);
    lens.AlignToHalfPixels();
    gc.StrokeEllipse(lens, colour, GraphicsContext::kDashSolid, kIconLineWidth);

    // This is the lens's radius, so the handle starts on the rim and ends three radii from the
    // centre.
    const float r = a.w / 4;
    const TPoint<float> centre(lens.x + lens.w / 2, lens.y + lens.h / 2);
    gc.DrawLine(TPoint<float>(centre.x + r * kDiagonal, centre.y + r * kDiagonal),
                TPoint<float>(centre.x + 3 * r * kDiagonal, centre.y + 3 * r * kDiagonal), colour,
                GraphicsContext::kDashSolid, kIconLineWidth);

    // A small triangle pointing down, under the lens, marks that the icon opens a menu; in the
    // 20-pixel square it spans y 14 to 18.
    const float markTop = a.y + 0.75f * a.h;
    gc.FillPolygon(PointList{TPoint<float>(lens.x, markTop), TPoint<float>(lens.x + a.w / 4, markTop),
                             TPoint<float>(lens.x + a.w / 8, a.y + a.h)},
                   colour);
}

void CtrlSearchBox::DrawClearIcon(GraphicsContext& gc)
{
    if (GetText().IsEmpty())
        return;
    const int h = m_clearIconRect.h;
    // At height 20 the disc is inset by 4, which makes it 12 wide, and the cross stays 3 inside
    // the disc. The lower limit of 1 keeps both margins in very low boxes, where the divisions
    // give 0.
    const int k = std::max(h / 5, 1);
    const int m = std::max(h / 6, 1);
    const TRect<int> disc(m_clearIconRect.x + k, m_clearIconRect.y + k, m_clearIconRect.w - 2 * k,
                          m_clearIconRect.h - 2 * k);
    gc.FillEllipse(
        disc, GetStyleColour(CtrlStyle::kColAltFill, StandardColourValue(&VColour::StandardControlBackgroundDark)));
    const SColour cross = GetStyleColour(CtrlStyle::kColFill, StandardColourValue(&VColour::StandardControlBackground));
    gc.DrawLine(disc.x + m, disc.y + m, disc.x + disc.w - m, disc.y + disc.h - m, cross, GraphicsContext::kDashSolid,
                kIconLineWidth);
    gc.DrawLine(disc.x + disc.w - m, disc.y + m, disc.x + m, disc.y + disc.h - m, cross, GraphicsContext::kDashSolid,
                kIconLineWidth);
}

Ctrl::CacheEntries CtrlSearchBox::GetCacheEntries()
{
    CacheEntries entries = CtrlTextBox::GetCacheEntries();
    // When the base class offers no entries, the icons are not offered on their own either.
    if (entries.empty())
        return entries;
    // The size is part of the key, so a resized box does not pick up icons cached for its former
    // size.
    const SString prefix = GetDrawingCacheUID() + SString().Format("_%dx%d_", GetWidth(), GetHeight());
    entries.push_back({prefix + "serIcon", m_searchIconRect});
    entries.push_back({prefix + "clrIcon", m_clearIconRect});
    return entries;
}

} // namespace VCtrl
