// The Cairo context's text: requests laid out once into cached text layouts on Pango, placed in
// their boxes, shadowed and cut at the box edges.

#include "gui/graphics/cairo/CairoShapes.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/text/LayoutString.h"
#include "gui/graphics/text/MeasureText.h"
#include "gui/graphics/text/PangoText.h"
#include "gui/graphics/text/TextLayout.h"
#include "gui/graphics/text/VFont.h"
#include "gui/graphics/text/VisibleText.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <cmath>

using VFoundation::SString;

namespace VCtrl {

namespace {

enum : uint8_t { kAlignStart = 0, kAlignCentre = 1, kAlignEnd = 2 };

// Where the line's baseline starts for a box whose top-left corner is at topLeft: vertically
// the ascent hangs from the top (0), the x-height band is centred (1) or the descent rests on
// the bottom (2); horizontally the line starts at the left (0), is centred on whole units (1)
// or keeps one unit free on the right (2). Other values leave the corner's coordinate.
TPoint<float> BaselineStart(const TextLayout& layout, double fontXHeight, const TRect<float>& box,
                            uint8_t horizontalAlignment, uint8_t verticalAlignment)
{
    double y = box.y;
    switch (verticalAlignment) {
    case kAlignStart: y += std::floor(layout.GetAscent()); break;
    case kAlignCentre: y += (std::round(fontXHeight + 1.5) + box.h) * 0.5; break;
    case kAlignEnd: y += box.h - layout.GetDescent(); break;
    default: break;
    }
    const double textWidth = layout.GetSize().w;
    double x = box.x;
    switch (horizontalAlignment) {
    case kAlignCentre: x += box.w * 0.5 - std::floor(textWidth * 0.5); break;
    case kAlignEnd: x += box.w - (textWidth + 1); break;
    default: break;
    }
    return TPoint<float>(static_cast<float>(x), static_cast<float>(y));
}

} // namespace

void GraphicsContextCairo::DrawLayoutString(const LayoutString& request, const TPoint<float>& position)
{
    VFont* font = request.GetFont().Get();
    if (!m_cr || !font)
        return;
    const std::shared_ptr<TextLayout> layout = FindOrCreateTextLayout(request);
    if (!layout->IsMadeIn(*font))
        layout->SetDirty(true); // the font itself was changed since the line was made
    if (layout->IsDirty() && !RebuildTextLayout(request, *layout))
        return;
    const TSize<float>& boxSize = request.GetSize();
    const TRect<float> box(position.x + GetOrigin().x, position.y + GetOrigin().y, boxSize.w, boxSize.h);
    const TPoint<float> start = BaselineStart(*layout, font->GetXHeight(), box, request.GetHorizontalAlignment(),
                                              request.GetVerticalAlignment());
    cairo_save(m_cr);
    if (IsShadowOn())
        DrawTextShadow(request, position, box);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, box.x, box.y, box.w, box.h);
    cairo_clip(m_cr); // what does not fit is cut at the box edge
    ShowLine(*layout, start);
    cairo_new_path(m_cr);
    cairo_restore(m_cr);
}

TSize<int> GraphicsContextCairo::MeasureString(const SString& text, VFont* font) { return MeasureText(text, font); }

std::shared_ptr<TextLayout> GraphicsContextCairo::FindOrCreateTextLayout(const LayoutString& request)
{
    std::shared_ptr<TextLayout> layout = request.GetLayout();
    if (!layout) {
        layout = std::make_shared<TextLayout>();
        request.SetLayout(layout);
        AdoptTextLayout(layout);
    }
    return layout;
}

bool GraphicsContextCairo::RebuildTextLayout(const LayoutString& request, TextLayout& layout)
{
    VFont* font = request.GetFont().Get();
    if (!font || !LayOutLine(request, layout))
        return false;
    TSize<int> size = layout.GetSize();
    if (size.w % 2 != 0)
        size.w += 1; // an even width centres on whole units
    layout.SetSize(size);
    layout.SetFontMetrics(*font);
    layout.SetColour(request.GetColour());
    layout.SetDirty(false);
    return true;
}

// The copies are requests of their own (a copy has no cached layout), laid out in the shadow's
// colour and drawn without shadow, scaled by k about the centre of the box as drawn.
void GraphicsContextCairo::DrawTextShadow(const LayoutString& request, const TPoint<float>& position,
                                          const TRect<float>& placedBox)
{
    const ShadowMap& shadow = GetShadow();
    const std::vector<TPoint<float>>& offsets = shadow.GetOffsets();
    if (offsets.empty())
        return; // a map that was never built casts nothing
    const double k = ShadowCopyScale(placedBox);
    if (k == 0.0)
        return; // the copies shrink to nothing; Cairo refuses that scale and would stop drawing
    LayoutString copy(request);
    copy.SetColour(shadow.GetColour());
    const double cx = placedBox.x + placedBox.w * 0.5;
    const double cy = placedBox.y + placedBox.h * 0.5;
    const size_t copies = shadow.GetStyle() != 0 ? 1 : offsets.size();
    ClearShadow();
    cairo_save(m_cr);
    cairo_translate(m_cr, cx, cy);
    cairo_scale(m_cr, k, k);
    cairo_translate(m_cr, -cx, -cy);
    for (size_t i = 0; i < copies; ++i)
        DrawLayoutString(copy, TPoint<float>(position.x + offsets[i].x, position.y + offsets[i].y));
    cairo_restore(m_cr);
    ResumeShadow();
}

bool GraphicsContextCairo::LayOutLine(const LayoutString& request, TextLayout& layout)
{
    // Only what the box can show: a line far longer than its box costs no more than one that
    // fills it. A text that is no UTF-8 stays unusable however it would be cut.
    const SString& text = request.GetText();
    if (!g_utf8_validate(text.c_str(), text.Length(), nullptr))
        return false;
    const SString shown =
        VisiblePartOfLine(text, request.GetSize().w, request.GetFont()->GetSize(), request.GetHorizontalAlignment());
    PangoLayout* line = PangoText::CreateLine(shown, *request.GetFont());
    if (!line)
        return false;
    layout.SetLine(line);
    layout.SetSize(PangoText::MeasureLine(line));
    return true;
}

void GraphicsContextCairo::ShowLine(const TextLayout& layout, const TPoint<float>& baselineStart)
{
    PangoLayout* line = layout.GetLine();
    if (!line)
        return;
    CairoShapes::SetSourceColour(m_cr, layout.GetColour());
    cairo_move_to(m_cr, baselineStart.x, baselineStart.y);
    pango_cairo_show_layout_line(m_cr, pango_layout_get_line_readonly(line, 0));
}

} // namespace VCtrl
