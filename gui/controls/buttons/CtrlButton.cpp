/*
 * Turns mouse input into an on state and action events, and paints a body and a caption from that
 * state. A press takes the mouse capture and sets or flips the state through SetValue; the release
 * acts only while the capture is held, then completes the click or takes it back. Drawing reads
 * the on state, the hover flag and the text, and GetCacheEntries must put into its keys whatever
 * each layer depends on. The shortened caption is kept between draws and made again when its
 * inputs change.
 */
#include "gui/controls/buttons/CtrlButton.h"

#include <algorithm>

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/KeepAlive.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/text/VFont.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

namespace {

// Button groups keep their buttons in an array that skins name by its class, so the array's
// record is registered together with the button's.
void RegisterButtonArrayClass() { CtrlButtonArray::GetStaticClass(); }

} // namespace

void CtrlButton::CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new CtrlButton()); }
V_IMPLEMENT_CLASS(CtrlButton, "CtrlButton", &Ctrl::GetStaticClass, &RegisterButtonArrayClass, nullptr)

CtrlButton::CtrlButton(VObjectRef<CtrlStyle> style, VClass* cls) : Ctrl(std::move(style), ThisClassOr(cls))
{
    // The body casts the style's drop shadow, so repainting the button must cover it.
    SetShadowInPaintRect(true);
}

CtrlButton::~CtrlButton() = default;

VObjectRef<CtrlButton> CtrlButton::New() { return VObjectRef<CtrlButton>(new CtrlButton()); }

void CtrlButton::Serialize(SerializationNode* node, int direction)
{
    Ctrl::Serialize(node, direction);
    node->SerializeAttribute("text", m_text, direction, SString());
    node->SerializeBoolAttribute("optIsMomentary", m_momentary, direction, false);
    node->SerializeBoolAttribute("optSendOnMouseDown", m_sendOnMouseDown, direction, false);
}

// --- Input ---

bool CtrlButton::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    // A handler of one of the events below may drop the last reference to the button.
    KeepAlive hold(this);
    Ctrl::OnMouseLButtonDown(point, modifiers);
    CaptureMouse();
    // The state is set before the event is raised, so a receiver of a press-time action already
    // reads the new value.
    SetValue(m_momentary ? true : !m_on);
    if (m_sendOnMouseDown)
        RaiseEventAt(CtrlEvent::eAction, point, modifiers);
    Invalidate();
    return true;
}

bool CtrlButton::OnMouseLButtonUp(const TPoint<int>& point, int modifiers)
{
    KeepAlive hold(this);
    Ctrl::OnMouseLButtonUp(point, modifiers);
    // A release that belongs to another control's press.
    if (!HasMouseCapture())
        return true;
    ReleaseMouse();
    // The point is relative to the button and the far edges are outside: a width of 80 accepts x
    // from 0 to 79.
    const bool inside = point.x >= 0 && point.x < GetWidth() && point.y >= 0 && point.y < GetHeight();
    if (m_momentary) {
        // The button goes off before the action is raised, so a receiver at release reads false,
        // while one called at the press reads true.
        SetValue(false);
        if (inside && !m_sendOnMouseDown)
            RaiseEventAt(CtrlEvent::eAction, point, modifiers);
    } else if (inside) {
        if (!m_sendOnMouseDown)
            RaiseEventAt(CtrlEvent::eAction, point, modifiers);
    } else {
        // Released outside: the flip made at the press is taken back.
        SetValue(!m_on);
    }
    Invalidate();
    return true;
}

// Runs a whole click by hand. The press takes the capture that the release needs, and the release
// gives it up, so the real button release that follows finds no capture and raises no further
// action.
bool CtrlButton::OnMouseLButtonDblClick(const TPoint<int>& point, int modifiers)
{
    KeepAlive hold(this);
    OnMouseLButtonDown(point, modifiers);
    OnMouseLButtonUp(point, modifiers);
    RaiseEventAt(CtrlEvent::eMouseLButtonDblClick, point, modifiers);
    return true;
}

bool CtrlButton::OnMouseEnter()
{
    m_hover = true;
    Invalidate();
    return Ctrl::OnMouseEnter();
}

bool CtrlButton::OnMouseLeave()
{
    m_hover = false;
    Invalidate();
    return Ctrl::OnMouseLeave();
}

// --- Drawing ---

namespace {

// The look of a hovered body: the fill nearer to white and a little more opaque, the border
// darker.
SColour HoverFill(const SColour& fill)
{
    SColour lighter = fill.Lighter(0.7f);
    if (lighter.GetAlpha() < 255) {
        // An alpha of 128 becomes 153, while 230 would give 276 and is clamped to 255. A fully
        // transparent fill stays at 0, so hovering does not make it appear.
        const float alpha = lighter.GetAlphaF() * 1.2f;
        lighter.SetAlpha(std::clamp(static_cast<int>(alpha * 255.0f), 0, 255));
    }
    return lighter;
}

} // namespace

void CtrlButton::Draw(GraphicsContext& gc)
{
    DrawLayer(gc, 0);
    DrawLayer(gc, 1);
}

void CtrlButton::DrawLayer(GraphicsContext& gc, int layer)
{
    if (layer == 0)
        DrawBackground(gc);
    else
        DrawText(gc);
}

void CtrlButton::DrawBackground(GraphicsContext& gc)
{
    // Without a style no body is painted, but the caption is still drawn by its own layer.
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    if (!style)
        return;
    SColour fill = style->GetColour(m_on ? CtrlStyle::kColAltFill : CtrlStyle::kColFill);
    SColour border = style->GetColour(m_on ? CtrlStyle::kColAltBorder : CtrlStyle::kColBorder);
    if (m_hover) {
        fill = HoverFill(fill);
        border = border.Darker(0.4f);
    }
    DrawBackgroundWithColours(gc, fill, border, kCastShadow);
}

void CtrlButton::DrawText(GraphicsContext& gc)
{
    if (m_text.IsEmpty())
        return;
    const TRect<float> box = ApplyTextOffset(GetLocalRectF(kExact));
    const VObjectRef<VFont> font = GetStyleFont(CtrlStyle::kFont);
    m_caption.SetText(ShownText(gc, font, box.w));
    m_caption.SetFont(font);
    m_caption.SetSize(TSize<float>(box.w, box.h));
    m_caption.SetColour(GetStyleColour(m_on ? CtrlStyle::kColAltText : CtrlStyle::kColText,
                                       StandardColourValue(&VColour::StandardControlText)));
    m_caption.SetHorizontalAlignment(static_cast<uint8_t>(GetTextHorizontalAlign(1)));
    m_caption.SetVerticalAlignment(static_cast<uint8_t>(GetTextVerticalAlign(1)));
    gc.DrawLayoutString(m_caption, TPoint<float>(box.x, box.y));
}

// Shortens the caption again only when the text, font, font revision or width differs from the
// last call. The revision catches a font that was altered while its address stayed the same. The
// result refers to the stored copy, so it holds only until the next shortening or style change.
const SString& CtrlButton::ShownText(GraphicsContext& gc, const VObjectRef<VFont>& font, float width)
{
    const uint64_t revision = font ? font->GetRevision() : 0;
    if (m_shortened.text != m_text || m_shortened.font != font.Get() || m_shortened.fontRevision != revision ||
        m_shortened.width != width) {
        m_shortened.shown = ShortenText(m_text, gc, width);
        m_shortened.text = m_text;
        m_shortened.font = font.Get();
        m_shortened.fontRevision = revision;
        m_shortened.width = width;
    }
    return m_shortened.shown;
}

// The way of shortening comes from the style and is not among the inputs ShownText compares, so
// the stored caption has to be cleared here.
void CtrlButton::OnStyleChanged()
{
    m_shortened = ShortenedCaption();
    Ctrl::OnStyleChanged();
}

Ctrl::CacheEntries CtrlButton::GetCacheEntries()
{
    const SString key = MakeDrawingCacheKey();
    if (key.IsEmpty())
        return {};
    // With the key "k", a hovered button that is on and reads "OK" gives "k_on_inside" for the
    // body and "k_on_text_OK" for the caption. The caption key leaves hover out because DrawText
    // does not depend on it.
    const SString state = key + (m_on ? "_on" : "_off");
    CacheEntries entries{{m_hover ? state + "_inside" : state, GetLocalRect()}};
    if (!m_text.IsEmpty())
        entries.push_back({state + "_text_" + m_text, GetLocalRect()});
    return entries;
}

// --- Value and caption ---

void CtrlButton::SetValue(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    Invalidate();
}

void CtrlButton::SetText(const SString& text)
{
    if (m_text == text)
        return;
    // Comes before the assignment because the caption's cache key contains the text: the old
    // layers are dropped while m_text still names them.
    ReleaseDrawingCache();
    m_text = text;
    Invalidate();
}

} // namespace VCtrl
