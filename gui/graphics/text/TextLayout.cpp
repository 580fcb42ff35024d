/*
 * Owns one Pango line and keeps beside it what was read from the line and its font, so a caller
 * can place the line, and notice a changed font, without measuring again.
 */
#include "gui/graphics/text/TextLayout.h"

#include "gui/graphics/text/PangoText.h"
#include "gui/graphics/text/VFont.h"

#include <glib-object.h>

namespace VCtrl {

TextLayout::~TextLayout() { SetLine(nullptr); }

void TextLayout::SetLine(PangoLayout* line)
{
    if (m_line)
        g_object_unref(m_line);
    // The caller's reference is taken over, so none is added here.
    m_line = line;
    const LineMetrics metrics = line ? PangoText::ReadLineMetrics(line) : LineMetrics();
    SetLineMetrics(metrics.ascent, metrics.descent);
}

void TextLayout::SetLineMetrics(double ascent, double descent)
{
    m_ascent = ascent;
    m_descent = descent;
}

double TextLayout::SetFontMetrics(const VFont& font)
{
    m_capHeight = font.GetCapHeight();
    m_xHeight = font.GetXHeight();
    m_fontRevision = font.GetRevision();
    return m_xHeight;
}

bool TextLayout::IsMadeIn(const VFont& font) const { return m_fontRevision == font.GetRevision(); }

} // namespace VCtrl
