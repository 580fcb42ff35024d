/*
 * Paints a body and one line of text as two layers and names a cached drawing for each, the text's
 * name containing the text itself. Draw runs DrawLayer for 0 and then 1, the order in which
 * GetCacheEntries lists them. The rotation read by Serialize turns the text layer alone but is
 * part of both names.
 */
#include "gui/controls/labels/CtrlLabel.h"

#include <cmath>

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/SkinAttributes.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/text/VFont.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlLabel, Ctrl)

namespace {

constexpr float kNoRotation = 1e-6f;

} // namespace

VObjectRef<CtrlLabel> CtrlLabel::New() { return VObjectRef<CtrlLabel>(new CtrlLabel()); }

VObjectRef<CtrlStyle> CtrlLabel::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetEnum(CtrlStyle::kEnumTextHorizontalAlign, 1);
    style->SetColour(CtrlStyle::kColFill, VColour::Transparent());
    style->SetBool(CtrlStyle::kOptDrawBorder, false);
    return style;
}

void CtrlLabel::Serialize(SerializationNode* node, int direction)
{
    Ctrl::Serialize(node, direction);
    // Works on a copy because the member is a VString and the attribute an SString; only loading
    // writes it back, so saving leaves the member untouched.
    SString text = m_text;
    node->SerializeAttribute("text", text, direction, SString());
    // Read within the geometry bound: the turn, in whole degrees, names the cached drawing.
    SerializeAttribute(node, "rotation", m_rotation, direction, 0.0f);
    if (!VFoundation::IsSaving(direction))
        m_text = text;
}

void CtrlLabel::SetText(const VString& text)
{
    if (m_text == text)
        return;
    // Runs while m_text still holds the old text, so GetCacheEntries still gives the names of the
    // drawings being dropped.
    ReleaseDrawingCache();
    m_text = text;
    Invalidate();
}

void CtrlLabel::Draw(GraphicsContext& gc)
{
    DrawLayer(gc, 0);
    DrawLayer(gc, 1);
}

void CtrlLabel::DrawLayer(GraphicsContext& gc, int layer)
{
    if (layer == 0)
        DrawBackground(gc, CtrlStyle::kColFill, CtrlStyle::kColBorder, kNoShadow);
    else
        DrawTextLayer(gc);
}

void CtrlLabel::DrawTextLayer(GraphicsContext& gc)
{
    const TRect<float> box = ApplyTextOffset(GetLocalRectF(kPixelAlign));
    const bool rotated = IsRotated();
    // The turn applies to the whole context, so the state is saved here and restored after the
    // text; otherwise later drawing would be turned as well.
    if (rotated) {
        gc.SaveState();
        gc.Rotate(TPoint<float>(static_cast<float>(GetWidth()) * 0.5f, static_cast<float>(GetHeight()) * 0.5f),
                  m_rotation);
    }
    // Turned, the text runs along the box's height; the box itself is not swapped.
    const SString shown = ShortenText(m_text, gc, rotated ? box.h : box.w);
    const SColour colour = GetStyleColour(CtrlStyle::kColText, StandardColourValue(&VColour::StandardControlText));
    gc.DrawText(box, shown, colour, GetStyleFont(CtrlStyle::kFont), static_cast<uint8_t>(GetTextHorizontalAlign(1)),
                static_cast<uint8_t>(GetTextVerticalAlign(1)));
    if (rotated)
        gc.RestoreState();
}

Ctrl::CacheEntries CtrlLabel::GetCacheEntries()
{
    SString key = MakeDrawingCacheKey();
    if (key.IsEmpty())
        return {};
    // Added before the text's name is built, so both layers carry it; 45.7 degrees gives "_45" and
    // -0.5 gives "_-1".
    if (IsRotated())
        key += SString().Format("_%d", static_cast<int>(std::floor(m_rotation)));
    return {{key, GetLocalRect()}, {key + "_text_" + m_text, GetLocalRect()}};
}

bool CtrlLabel::IsRotated() const { return std::fabs(m_rotation) >= kNoRotation; }

} // namespace VCtrl
