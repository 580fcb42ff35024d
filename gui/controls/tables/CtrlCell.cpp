/*
 * Stores one line of text and draws it into the cell's rectangle after the style's text offset.
 * Draw shortens the text to the width and hands it to DrawTextInBox, which derived cells can also
 * call with a layout and box of their own.
 */
#include "gui/controls/tables/CtrlCell.h"

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/text/VFont.h"

namespace VCtrl {

using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlCell, CtrlPanel)

void CtrlCell::Serialize(VFoundation::SerializationNode* node, int direction)
{
    CtrlPanel::Serialize(node, direction);
    // Loading writes m_text directly, so SetText and its overrides don't run.
    node->SerializeAttribute("text", m_text, direction, SString());
}

void CtrlCell::SetText(const SString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    Invalidate();
}

void CtrlCell::Draw(GraphicsContext& gc)
{
    const TRect<float> box = ApplyTextOffset(GetLocalRectF(kPixelAlign));
    // Only the drawn copy is shortened; m_text stays whole. Draw reads m_text, not the virtual
    // GetText, so overriding GetText alone doesn't change what is painted.
    DrawTextInBox(gc, m_layout, box, ShortenText(m_text, gc, box.w), 1, 1);
}

void CtrlCell::DrawTextInBox(GraphicsContext& gc, LayoutString& layout, const TRect<float>& box, const SString& text,
                             int horizontalDefault, int verticalDefault) const
{
    layout.SetText(text);
    layout.SetColour(GetStyleColour(CtrlStyle::kColText, StandardColourValue(&VColour::StandardControlText)));
    layout.SetFont(GetStyleFont(CtrlStyle::kFont));
    layout.SetHorizontalAlignment(static_cast<uint8_t>(GetTextHorizontalAlign(horizontalDefault)));
    layout.SetVerticalAlignment(static_cast<uint8_t>(GetTextVerticalAlign(verticalDefault)));
    layout.SetSize(TSize<float>(box.w, box.h));
    gc.DrawLayoutString(layout, TPoint<float>(box.x, box.y));
}

} // namespace VCtrl
