/*
 * Keeps a list of entries and the index of the selected one, shows that entry's text, and fills
 * the window's shared menu from the list on a press. The index is the only selection state, and a
 * negative one means none. SetValue clamps and redraws, while a chosen menu row and SelectText
 * write the index directly, so the getters check it again before using it. Events come from a
 * chosen row or from stepping with raise set, after the index has changed, so handlers read the
 * new selection.
 */
#include "gui/controls/buttons/CtrlPopupButton.h"

#include <cmath>

#include "gui/controls/menus/CtrlOptionMenu.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/KeepAlive.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"

namespace VCtrl {

using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlPopupButton, Ctrl)

namespace {

// The arrow's width and height as a share of the button's height.
constexpr float kArrowShare = 0.4f;

} // namespace

VObjectRef<CtrlStyle> CtrlPopupButton::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetEnum(CtrlStyle::kEnumTextHorizontalAlign, 0);
    return style;
}

// --- Entries ---

void CtrlPopupButton::AddItem(const SString& text, VObjectRef<VImage> image)
{
    // The entry has to be in the list before SetValue(0), which would otherwise find it empty and
    // store -1.
    m_entries.push_back({text, std::move(image)});
    // Exactly -1 is tested, so this also applies after RemoveAllItems or a failed SelectText, but
    // not after SetValue(-2).
    if (m_selected == -1)
        SetValue(0);
}

void CtrlPopupButton::RemoveAllItems()
{
    m_selected = -1;
    m_entries.clear();
}

int CtrlPopupButton::FindItem(const SString& text)
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].text == text)
            return static_cast<int>(i);
    }
    return -1;
}

SString CtrlPopupButton::GetItemText(int index)
{
    if (index < 0)
        return "Negative index";
    if (index < GetItemCount())
        return m_entries[static_cast<size_t>(index)].text;
    return "Out of range";
}

SString CtrlPopupButton::GetSelectedText()
{
    // Catches both a negative index and one past the end, such as a row number stored after the
    // list has shrunk.
    if (m_selected < 0 || m_selected >= GetItemCount())
        return "No item";
    return GetItemText(m_selected);
}

// --- Selection ---

void CtrlPopupButton::SetValue(int value)
{
    if (m_entries.empty()) {
        m_selected = -1;
        return;
    }
    // With three entries 7 becomes 2, while -1 passes through unchanged and clears the selection.
    const int index = value < GetItemCount() ? value : GetItemCount() - 1;
    if (index != m_selected) {
        m_selected = index;
        Invalidate();
    }
}

float CtrlPopupButton::GetFloatValue()
{
    // Also keeps the division below from dividing by zero with a single entry. With five entries,
    // index 2 gives 2 / 4 = 0.5.
    if (GetItemCount() < 2)
        return 0.0f;
    return static_cast<float>(m_selected) / static_cast<float>(GetItemCount() - 1);
}

void CtrlPopupButton::SelectText(const VFoundation::VString& text) { m_selected = FindItem(SString(text)); }

// A text that is not found gives -1, so a miss clears the selection; unlike in SelectText, a
// change is redrawn.
void CtrlPopupButton::SelectItemByText(const SString& text) { SetValue(FindItem(text)); }

void CtrlPopupButton::SelectNext(bool raise)
{
    const int count = GetItemCount();
    if (m_selected > count - 1)
        return;
    // With three entries 2 wraps to 0, and -1 (nothing selected) also leads to 0.
    SetValue(m_selected < count - 1 ? m_selected + 1 : 0);
    if (raise)
        RaiseEvent(CtrlEvent::eAction);
    Invalidate();
}

void CtrlPopupButton::SelectPrevious(bool raise)
{
    if (m_selected < 0)
        return;
    // With three entries 0 wraps to 2.
    SetValue(m_selected == 0 ? GetItemCount() - 1 : m_selected - 1);
    // Follows the request, not the change: with a single entry the index stays 0 and the event is
    // still raised.
    if (raise)
        RaiseEvent(CtrlEvent::eAction);
    Invalidate();
}

// --- Input ---

bool CtrlPopupButton::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    if (!IsEnabled())
        return false;
    CtrlRoot* root = GetRoot();
    VObjectRef<Ctrl> shared = root ? root->GetContextMenu(true, true, true, nullptr) : nullptr;
    // Null without a root or when the shared menu is of another type; the press then opens nothing
    // but still goes to the base class and counts as handled.
    auto* menu = dynamic_cast<CtrlOptionMenu*>(shared.Get());
    if (menu) {
        KeepAlive hold(this);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const int index = static_cast<int>(i);
            // The button outlives the rows: they are emptied whenever the menu is borrowed again.
            VObjectRef<CtrlPopupButton> self(this);
            // Captures the row's number by value as it was when the menu opened. Choosing the row
            // already selected raises the event too.
            auto choose = [self, index](const CtrlEvent&) {
                self->m_selected = index;
                self->RaiseEvent(CtrlEvent::eAction);
            };
            if (index == m_selected)
                menu->AddCheckItem(true, m_entries[i].text, choose, true);
            else
                menu->AddItem(m_entries[i].text, choose, true, m_entries[i].image);
        }
        menu->SetDropDownShape();
        // One pixel less than the height, so the menu overlaps the button's bottom row: a height
        // of 24 gives y = 23. The menu is also passed the button's width.
        menu->PopupMenu(TPoint<int>(0, GetHeight() - 1), this, GetWidth());
    }
    Ctrl::OnMouseLButtonDown(point, modifiers);
    return true;
}

// --- Drawing ---

void CtrlPopupButton::Draw(GraphicsContext& gc)
{
    DrawLayer(gc, 0);
    DrawLayer(gc, 1);
    DrawLayer(gc, 2);
}

void CtrlPopupButton::DrawLayer(GraphicsContext& gc, int layer)
{
    switch (layer) {
    case 0: DrawBackground(gc, CtrlStyle::kColFill, CtrlStyle::kColBorder, kCastShadow); break;
    case 1: DrawText(gc); break;
    default: DrawArrow(gc); break;
    }
}

void CtrlPopupButton::DrawText(GraphicsContext& gc)
{
    const TRect<float> local = GetLocalRectF(kPixelAlign);
    // The right end always falls at w - h, which leaves a square for the arrow: at 120 x 20 with x
    // = 0 the text runs from 2 to 100.
    const TRect<float> box(local.x + 2, local.y, local.w - local.h - local.x - 2, local.h);
    const SString shown = ShortenText(GetSelectedText(), gc, -1.0f);
    gc.DrawText(box, shown, GetStyleColour(CtrlStyle::kColText, VColour::StandardControlText()),
                GetStyleFont(CtrlStyle::kFont), static_cast<uint8_t>(GetTextHorizontalAlign(1)),
                static_cast<uint8_t>(GetTextVerticalAlign(1)));
}

void CtrlPopupButton::DrawArrow(GraphicsContext& gc)
{
    const float w = static_cast<float>(GetWidth());
    const float h = static_cast<float>(GetHeight());
    const float a = kArrowShare * h;
    // Centres the arrow in the square at the right end: at 120 x 20, a is 8, left is 100 + 10 - 4
    // = 106 and top is 6, so the tip lies at (110, 14).
    const float left = (w - h) + h / 2 - a / 2;
    const float top = h / 2 - a / 2;
    const SColour text = GetStyleColour(CtrlStyle::kColText, VColour::StandardControlText());
    gc.FillPolygon(
        PointList{TPoint<float>(left, top), TPoint<float>(left + a, top), TPoint<float>(left + a / 2, top + a)}, text);
    TPoint<float> from(w - h, 0.0f);
    TPoint<float> to(w - h, h);
    // Half a pixel in puts the dividing line on the middle of a pixel column, so a line one pixel
    // wide stays sharp: 100 becomes 100.5.
    from.x = std::floor(from.x) + 0.5f;
    to.x = from.x;
    gc.DrawLine(from, to, GetStyleColour(CtrlStyle::kColBorder, VColour::StandardControlBorder()),
                GraphicsContext::kDashSolid, GetBorderWidth());
}

Ctrl::CacheEntries CtrlPopupButton::GetCacheEntries()
{
    const SString key = MakeDrawingCacheKey();
    if (key.IsEmpty())
        return {};
    const TRect<int> all = GetLocalRect();
    // In the order of the layers. Only the middle key holds the text, so a new selection leaves
    // the keys of body and arrow unchanged.
    return {{key, all}, {key + "_text_" + GetSelectedText(), all}, {key + "dropArrow", all}};
}

} // namespace VCtrl
