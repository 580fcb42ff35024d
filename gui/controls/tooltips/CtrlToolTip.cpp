/*
 * Runs a tooltip as a small state machine driven by calls from the root and by timer ticks. Show
 * either displays the text at once or leaves it pending; pointer moves can restart that wait, and
 * OnTimer ends it by calling ShowNow. ShowNow measures the text, places the box, makes the tooltip
 * a child of the root and starts the hide countdown, which ends in TakeOffScreen. AttachToRoot has
 * to come first, since ShowNow does nothing without a root.
 */
#include "gui/controls/tooltips/CtrlToolTip.h"

#include <algorithm>

#include "gui/core/CtrlRoot.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/text/VFont.h"

namespace VCtrl {

using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlToolTip, Ctrl)

namespace {

constexpr int kTimerEveryTick = 1;
constexpr int kMinimumSide = 20;
// Added to the measured text: 10 in width, 5 in height; the height padding is also the gap
// between measured lines.
constexpr int kPaddingWidth = 10;
constexpr int kLineGap = 5;
// A pending show survives a move within this distance (pixels).
constexpr int kStillDistance = 4;
// Mouse buttons held: a move while one is down never restarts the wait.
constexpr int kButtonFlags = 0x10 | 0x20;
// A hidden tooltip repaints its area and this margin around it.
constexpr int kRepaintMargin = 2;

// The box's corner for a placement code around owner, placed by the padded text size.
TPoint<int> Corner(unsigned position, const TRect<int>& owner, int paddedW, int paddedH)
{
    const int x = owner.x;
    const int y = owner.y;
    const int w = owner.w;
    const int h = owner.h;
    // The codes above the owner leave a gap of 5 pixels, except kAboveLeft, which touches it. The
    // codes level with the owner start 10 above its middle, which centres a box of the minimum
    // height 20.
    switch (position) {
    case CtrlToolTip::kAboveCentred: return {x + w / 2 - paddedW / 2, y - paddedH - 5};
    case CtrlToolTip::kAboveRight: return {x + w, y - paddedH - 5};
    case CtrlToolTip::kRightCentred: return {x + w, y + h / 2 - 10};
    case CtrlToolTip::kBelowRight: return {x + w, y + h};
    case CtrlToolTip::kBelowCentred: return {x + w / 2 - paddedW / 2, y + h};
    case CtrlToolTip::kBelowLeft: return {x, y + h};
    case CtrlToolTip::kLeftCentred: return {x - paddedW, y + h / 2 - 10};
    case CtrlToolTip::kAboveLeft: return {x, y - paddedH};
    case CtrlToolTip::kBeside: return {x, y + h / 2 - 10};
    default: return {x, y};
    }
}

TRect<int> Grown(const TRect<int>& rect, int margin)
{
    return TRect<int>(rect.x - margin, rect.y - margin, rect.w + 2 * margin, rect.h + 2 * margin);
}

} // namespace

CtrlToolTip::CtrlToolTip(VObjectRef<CtrlStyle> style, VClass* cls)
    : Ctrl(std::move(style), ThisClassOr(cls)),
      CAutoTimerCallback(kTimerEveryTick),
      m_measurer(DefaultTextMeasurer())
{
    // Never takes input, and being disabled does not dim it.
    SetEnabled(false);
    SetStyleReal(CtrlStyle::kRealDisabledAlpha, 1.0f);
}

CtrlToolTip::~CtrlToolTip()
{
    if (m_visible)
        TakeOffScreen();
}

TSize<int> CtrlToolTip::MeasureLines(const SString& text, const VFont* font, const TextMeasurer& measure)
{
    TSize<int> block;
    for (const SString& line : SplitText(text, '\n')) {
        const TSize<int> size = measure(line, font);
        // A width of 0 means nothing has been measured yet, so leading lines without width are
        // replaced and add no height. Two lines of 40 x 12 and 60 x 12 give 60 x 29.
        if (block.w == 0) {
            block = size;
            continue;
        }
        block.h += size.h + kLineGap;
        block.w = std::max(block.w, size.w);
    }
    return block;
}

TRect<int> CtrlToolTip::PlaceBox(const TRect<int>& owner, const TSize<int>& textSize, unsigned position,
                                 const TRect<int>& hint, const TSize<int>& rootSize)
{
    // The padded text size places the box; the box is at least 20 square, or the hint's size.
    const int paddedW = textSize.w + kPaddingWidth;
    // A text of 50 x 12 pads to 60 x 17 and gets a box of 60 x 20. Below and centred on an owner
    // at (100, 100) of 80 x 20, its corner is (110, 120); a root 150 wide pushes it left to 90.
    const int paddedH = textSize.h + kLineGap;
    TSize<int> box(std::max(paddedW, kMinimumSide), std::max(paddedH, kMinimumSide));
    if (hint.w != 0 || hint.h != 0)
        box = TSize<int>(std::max(hint.w, 0), std::max(hint.h, 0));

    const TPoint<int> corner = Corner(position, owner, paddedW, paddedH);
    int left = corner.x;
    int top = corner.y;
    left += hint.x;
    top += hint.y;

    // Inside the root: pushed left, then never past the left edge; pushed up (the top may go
    // negative).
    if (left + box.w > rootSize.w)
        left = rootSize.w - box.w;
    left = std::max(left, 0);
    if (top + box.h > rootSize.h)
        top = rootSize.h - box.h;
    return TRect<int>(left, top, box.w, box.h);
}

// --- What the root calls ---

void CtrlToolTip::AttachToRoot(CtrlRoot* root)
{
    // Detach clears only the flag, so the old root stays set until the next call here replaces it.
    if (m_attached)
        return;
    m_root = root;
    m_attached = true;
}

void CtrlToolTip::Show(const TRect<int>& ownerRect, const VString& text, Ctrl* owner, bool immediately,
                       unsigned position, const TRect<int>& hint)
{
    if (text.IsEmpty()) {
        Hide();
        return;
    }
    // Stored before the wait is decided, because a delayed ShowNow reads both from the members.
    m_position = position;
    m_hint = hint;
    if (m_root) {
        // While a control holds the mouse capture, it decides whether tooltips may appear, even
        // those of other owners.
        Ctrl* capture = m_root->GetMouseCapture();
        if (capture && !capture->CanShowToolTip()) {
            Hide();
            return;
        }
    }
    Ctrl* previous = m_owner;
    m_owner = owner;
    if (immediately || (owner == previous && m_visible)) {
        ShowNow(ownerRect, text);
        return;
    }
    m_text = text;
    // Holds the owner's rectangle during the wait; ShowNow replaces it with the box.
    m_rect = ownerRect;
    m_showPending = true;
    m_mouseAnchor = m_root ? m_root->GetLastMouseMovePoint() : TPoint<int>();
    // Repeated calls for the same owner keep the running count; otherwise each would put the
    // tooltip off again.
    if (owner != previous)
        m_showCountdown = m_showDelay;
}

void CtrlToolTip::Hide()
{
    m_owner = nullptr;
    m_showPending = false;
    m_showCountdown = m_showDelay;
    if (m_visible)
        TakeOffScreen();
}

void CtrlToolTip::HideForControl(Ctrl* owner)
{
    // A null owner must not match the null m_owner of an idle tooltip.
    if (owner && owner == m_owner)
        Hide();
}

void CtrlToolTip::ScheduleHide()
{
    if (m_position == kBeside) {
        Hide();
        return;
    }
    m_hidePending = true;
    m_hideCountdown = kHideAfterReleaseTicks;
}

bool CtrlToolTip::MouseMoved(const TPoint<int>& point, int flags)
{
    if ((flags & kButtonFlags) != 0 || !m_showPending)
        return true;
    const int dx = point.x - m_mouseAnchor.x;
    const int dy = point.y - m_mouseAnchor.y;
    // Compares squares to avoid a root: a move of (4, 0) gives 16 and keeps the wait, (3, 3) gives
    // 18 and restarts it.
    if (dx * dx + dy * dy > kStillDistance * kStillDistance) {
        m_mouseAnchor = point;
        m_showCountdown = m_showDelay;
    }
    return true;
}

void CtrlToolTip::ShowNow(const TRect<int>& ownerRect, const VString& text)
{
    if (!m_attached || !m_root)
        return;
    if (m_visible && text == m_text)
        return;
    if (text.IsBlank())
        return;
    const VObjectRef<VFont> font = GetStyleFont(CtrlStyle::kFont);
    const TSize<int> textSize = MeasureLines(text, font.Get(), m_measurer);
    // Called from OnTimer, ownerRect and text refer to m_rect and m_text themselves, so the box
    // must be worked out before m_rect is overwritten below.
    const TRect<int> box = PlaceBox(ownerRect, textSize, m_position, m_hint, m_root->GetSize());
    // Where it was, when it was anywhere, is repainted with where it goes.
    const TRect<int> before = m_visible || GetParent() ? GetAbsoluteRect() : TRect<int>();
    m_text = text;
    m_rect = box;
    m_visible = true;
    m_hidePending = true;
    m_hideCountdown = kHideAfterTicks;
    // Moves the tooltip to its new place, so the old rectangle has to be read before this call and
    // the new one after it.
    Setup(kChildId, box, m_root, nullptr);
    SetVisible(true);
    const TRect<int> after = GetAbsoluteRect();
    m_root->InvalidateRect(before.w > 0 && before.h > 0 ? before.Union(after) : after, nullptr);
}

void CtrlToolTip::OnTimer()
{
    // The test for a count above 0 makes each countdown fire once, on the tick that reaches 0. A
    // tooltip shown by this tick also has its new hide count lowered in the same tick, from 150 to
    // 149.
    if (m_showPending && m_owner && m_showCountdown > 0 && --m_showCountdown == 0) {
        ShowNow(m_rect, m_text);
        m_showPending = false;
    }
    if (m_hidePending && m_hideCountdown > 0 && --m_hideCountdown == 0) {
        m_hidePending = false;
        m_owner = nullptr;
        m_showPending = false;
        m_showCountdown = m_showDelay;
        if (m_visible)
            TakeOffScreen();
    }
}

void CtrlToolTip::TakeOffScreen()
{
    m_visible = false;
    SetVisible(false);
    if (m_root)
        m_root->InvalidateRect(Grown(m_rect, kRepaintMargin), nullptr);
}

void CtrlToolTip::OnRemovingFromRoot()
{
    // Cleared before the base class runs, so that a later destructor finds nothing shown and does
    // not call into the old root.
    m_visible = false;
    m_showPending = false;
    m_hidePending = false;
    m_owner = nullptr;
    m_root = nullptr;
    m_attached = false;
    Ctrl::OnRemovingFromRoot();
}

void CtrlToolTip::SetTextMeasurer(TextMeasurer measurer)
{
    m_measurer = measurer ? std::move(measurer) : DefaultTextMeasurer();
}

// --- Drawing ---

void CtrlToolTip::Draw(GraphicsContext& gc)
{
    DrawBackground(gc, CtrlStyle::kColFill, CtrlStyle::kColBorder, kCastShadow);
    const std::vector<SString> lines = SplitText(m_text, '\n');
    const TRect<float> local = GetLocalRectF(kExact);
    // Rows share the box height evenly rather than using the measured heights: two lines in a box
    // 34 high get 17 each.
    const float rowHeight = std::max(0.0f, local.h / static_cast<float>(lines.size()));
    const SColour colour = GetStyleColour(CtrlStyle::kColText, StandardColourValue(&VColour::White));
    const VObjectRef<VFont> font = GetStyleFont(CtrlStyle::kFont);
    const auto horizontal = static_cast<uint8_t>(GetTextHorizontalAlign(1));
    const auto vertical = static_cast<uint8_t>(GetTextVerticalAlign(1));
    for (size_t i = 0; i < lines.size(); ++i) {
        const TRect<float> row(local.x, local.y + static_cast<float>(i) * rowHeight, local.w, rowHeight);
        gc.DrawText(row, lines[i], colour, font, horizontal, vertical);
    }
}

} // namespace VCtrl
