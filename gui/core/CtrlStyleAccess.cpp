// Ctrl: the style in force, per-control style settings (copy on write) and the style reads of
// the painters.

#include <algorithm>

#include "foundation/core/VClass.h"
#include "gui/core/Ctrl.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/images/VImage.h"
#include "gui/graphics/text/VFont.h"

namespace VCtrl {

using VFoundation::SString;

// --- The style in force ---

const VObjectRef<CtrlStyle>& Ctrl::GetEffectiveStyle() const
{
    // The control's own style hides the assigned one, which hides the class default. The result
    // refers to the field itself, so a reference taken while m_style is in force still names
    // m_style after EnsureLocalStyle has made a local style: fetch it again after a setter.
    if (m_localStyle)
        return m_localStyle;
    if (m_style)
        return m_style;
    return GetClassDefaultStyle(GetClass());
}

// Same precedence as GetEffectiveStyle, differing only in the class default used at the end. The
// text alignment reads below go through here.
const VObjectRef<CtrlStyle>& Ctrl::GetEffectiveStyleInherited() const
{
    if (m_localStyle)
        return m_localStyle;
    if (m_style)
        return m_style;
    return GetClassDefaultStyleInherited(GetClass());
}

void Ctrl::EnsureLocalStyle()
{
    if (m_localStyle)
        return;
    // The renderer gets the first say in which kind of style is made; the control's own factory is
    // the fallback when there is no renderer or it returns null.
    VObjectRef<CtrlStyle> local = m_renderer ? m_renderer->CreateDefaultStyle() : nullptr;
    if (!local)
        local = CreateDefaultStyle();
    if (!local)
        return;
    // The style in force until now becomes the parent, so attributes the new local style does not
    // set still resolve as before. This must precede the assignment to m_localStyle, after which
    // GetEffectiveStyle returns the local style.
    local->AddParent(m_style ? m_style : GetClassDefaultStyle(GetClass()));
    m_localStyle = std::move(local);
}

// --- Per-control settings ---

void Ctrl::SetStyleAttributes(VObjectRef<CtrlStyle> from)
{
    EnsureLocalStyle();
    // EnsureLocalStyle leaves m_localStyle null when neither factory delivers a style. The values
    // are then dropped, but OnStyleChanged still runs.
    if (m_localStyle)
        m_localStyle->SetAttributesFrom(from);
    OnStyleChanged();
}

// Each typed setter: the local style, the value, the reaction.
#define ZP_CTRL_STYLE_SETTER(Setter, StyleSetter, ValueType)                                                           \
    void Ctrl::Setter(unsigned index, ValueType value)                                                                 \
    {                                                                                                                  \
        EnsureLocalStyle();                                                                                            \
        if (m_localStyle)                                                                                              \
            m_localStyle->StyleSetter(index, value);                                                                   \
        OnStyleChanged();                                                                                              \
    }

// Each line expands to a complete setter. The setters do not compare old and new values, so
// setting the same value twice calls OnStyleChanged twice.
ZP_CTRL_STYLE_SETTER(SetStyleInt, SetInt, int)
ZP_CTRL_STYLE_SETTER(SetStyleEnum, SetEnum, int)
ZP_CTRL_STYLE_SETTER(SetStyleBool, SetBool, bool)
ZP_CTRL_STYLE_SETTER(SetStyleReal, SetReal, float)
ZP_CTRL_STYLE_SETTER(SetStyleRect, SetRect, const TRect<int>&)
ZP_CTRL_STYLE_SETTER(SetStylePoint, SetPoint, const TPoint<int>&)
ZP_CTRL_STYLE_SETTER(SetStyleColour, SetColour, const SColour&)
ZP_CTRL_STYLE_SETTER(SetStyleImage, SetImage, VObjectRef<VImage>)
ZP_CTRL_STYLE_SETTER(SetStyleFont, SetFont, VObjectRef<VFont>)
ZP_CTRL_STYLE_SETTER(SetStyleObject, SetObject, VObjectRef<VObject>)

#undef ZP_CTRL_STYLE_SETTER

void Ctrl::ClearStyleAttribute(unsigned index)
{
    // Without a local style there is nothing of this control's own to clear, so none is created
    // and no change is announced. The shared style is never touched.
    if (!m_localStyle)
        return;
    m_localStyle->ClearAttribute(index);
    OnStyleChanged();
}

void Ctrl::ClearStyleAttributes(unsigned first, unsigned end)
{
    if (!m_localStyle)
        return;
    // The range is half open: first 3 and end 6 clear 3, 4 and 5. OnStyleChanged follows once for
    // the whole range, even an empty one.
    for (unsigned index = first; index < end; ++index)
        m_localStyle->ClearAttribute(index);
    OnStyleChanged();
}

// --- The painters' reads ---

namespace {

// The style's value of index when it sets one anywhere in its ancestry.
bool StyleSets(const VObjectRef<CtrlStyle>& style, int index)
{
    // The sign is tested before the cast, because -1 would turn into a huge unsigned index. A
    // negative index or a null style thus counts as not set, and callers use their default.
    return style && index >= 0 && style->HasAttribute(static_cast<unsigned>(index));
}

} // namespace

SColour Ctrl::GetStyleColour(int index, const SColour& defaultColour) const
{
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    return StyleSets(style, index) ? style->GetColour(static_cast<unsigned>(index)) : defaultColour;
}

VObjectRef<VFont> Ctrl::GetStyleFont(int index) const
{
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    if (StyleSets(style, index)) {
        // An attribute can be set and still hold no font; that case falls through to the shared
        // VFont instance, just like an unset one.
        if (VObjectRef<VFont> font = style->GetFont(static_cast<unsigned>(index)))
            return font;
    }
    return VObjectRef<VFont>(static_cast<VFont*>(VClass::GetSharedInstance(VFont::GetStaticClass())));
}

int Ctrl::GetTextHorizontalAlign(int defaultValue) const
{
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyleInherited();
    return StyleSets(style, CtrlStyle::kEnumTextHorizontalAlign) ? style->GetEnum(CtrlStyle::kEnumTextHorizontalAlign)
                                                                 : defaultValue;
}

int Ctrl::GetTextVerticalAlign(int defaultValue) const
{
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyleInherited();
    return StyleSets(style, CtrlStyle::kEnumTextVerticalAlign) ? style->GetEnum(CtrlStyle::kEnumTextVerticalAlign)
                                                               : defaultValue;
}

float Ctrl::GetCornerRounding(float defaultValue) const
{
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    if (StyleSets(style, CtrlStyle::kRealCornerRounding))
        return style->GetReal(CtrlStyle::kRealCornerRounding);
    // Only the caller's default is kept from going negative, so -1 gives 0; a value set by the
    // style is returned as it stands.
    return std::max(defaultValue, 0.0f);
}

void Ctrl::GetRoundedCorners(bool corners[4]) const
{
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    // This order fixes the meaning of the result: corners[0] to corners[3] are top left, top
    // right, bottom left, bottom right. A corner whose option is unset counts as rounded.
    const unsigned order[4] = {CtrlStyle::kOptRoundTopLeft, CtrlStyle::kOptRoundTopRight,
                               CtrlStyle::kOptRoundBottomLeft, CtrlStyle::kOptRoundBottomRight};
    for (int i = 0; i < 4; ++i)
        corners[i] = StyleSets(style, static_cast<int>(order[i])) ? style->GetBool(order[i]) : true;
}

float Ctrl::GetBorderWidth() const
{
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    return StyleSets(style, CtrlStyle::kRealBorderWidth) ? style->GetReal(CtrlStyle::kRealBorderWidth) : 1.0f;
}

TRect<float> Ctrl::ApplyTextOffset(const TRect<float>& rect) const
{
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    if (!StyleSets(style, CtrlStyle::kRealTextOffset))
        return rect;
    const float offset = style->GetReal(CtrlStyle::kRealTextOffset);
    // With x 10, width 100 and offset 8, left or centred text gets x 18 and width 92, so the right
    // edge stays at 110. An offset wider than the rectangle gives width 0, not a negative one.
    const float width = std::max(0.0f, rect.w - offset);
    switch (GetTextHorizontalAlign(1)) {
    case 0: // left
    case 1: // center
        return TRect<float>(rect.x + offset, rect.y, width, rect.h);
    case 2: // right
        return TRect<float>(rect.x - offset, rect.y, width, rect.h);
    default: return TRect<float>();
    }
}

SString Ctrl::ShortenText(const SString& text, GraphicsContext& gc, float maxWidth) const
{
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    if (!StyleSets(style, CtrlStyle::kEnumTextShortenAlgorithm))
        return text;
    const int algorithm = style->GetEnum(CtrlStyle::kEnumTextShortenAlgorithm);
    if (algorithm == 0) // "none"
        return text;
    VObjectRef<VFont> font = GetStyleFont(CtrlStyle::kFont);
    // A negative maxWidth stands for the control's own width; 0 is passed on as a real limit.
    if (maxWidth < 0.0f)
        maxWidth = static_cast<float>(m_bounds.w);
    return gc.FitString(text, maxWidth, font.Get(), algorithm);
}

} // namespace VCtrl
