/*
 * Holds the values of one text request and ties them to the layout cached for it. Each setter
 * compares first and marks the layout dirty only on a change. The link is weak: the request does
 * not keep its layout alive, and a layout that has gone is passed over.
 */
#include "gui/graphics/text/LayoutString.h"

#include <cmath>

using VFoundation::SString;
using VFoundation::VObjectRef;

namespace VCtrl {

namespace {

// Matters only for small sizes: from 16 up, neighbouring floats lie at least 1.9e-6 apart, so any
// difference there is a change.
constexpr float kSizeTolerance = 1e-6f;

bool SameColour(const SColour& a, const SColour& b)
{
    return a.GetRed() == b.GetRed() && a.GetGreen() == b.GetGreen() && a.GetBlue() == b.GetBlue() &&
           a.GetAlpha() == b.GetAlpha();
}

} // namespace

LayoutString::LayoutString(const SString& text, const VObjectRef<VFont>& font, const TSize<float>& size,
                           const SColour& colour, uint8_t horizontalAlignment, uint8_t verticalAlignment)
    : m_font(font),
      m_text(text),
      m_size(size),
      m_colour(colour),
      m_verticalAlignment(verticalAlignment),
      m_horizontalAlignment(horizontalAlignment)
{}

// The link stays empty; were it shared, a setter on the copy would dirty the layout of the
// original.
LayoutString::LayoutString(const LayoutString& other)
    : m_font(other.m_font),
      m_text(other.m_text),
      m_size(other.m_size),
      m_colour(other.m_colour),
      m_verticalAlignment(other.m_verticalAlignment),
      m_horizontalAlignment(other.m_horizontalAlignment)
{}

LayoutString& LayoutString::operator=(const LayoutString& other)
{
    // Assigning a request to itself leaves its layout valid.
    if (this == &other)
        return *this;
    m_font = other.m_font;
    m_text = other.m_text;
    m_size = other.m_size;
    m_colour = other.m_colour;
    m_verticalAlignment = other.m_verticalAlignment;
    m_horizontalAlignment = other.m_horizontalAlignment;
    MarkLayoutDirty();
    return *this;
}

LayoutString::~LayoutString()
{
    // Locking gives null when the layout has already gone.
    if (std::shared_ptr<TextLayout> layout = m_layout.lock())
        layout->MarkUsed();
}

void LayoutString::MarkLayoutDirty()
{
    if (std::shared_ptr<TextLayout> layout = m_layout.lock())
        layout->SetDirty(true);
}

void LayoutString::SetText(const SString& text)
{
    if (text == m_text)
        return;
    MarkLayoutDirty();
    m_text = text;
}

void LayoutString::SetFont(const VObjectRef<VFont>& font)
{
    if (font == m_font)
        return;
    MarkLayoutDirty();
    m_font = font;
}

void LayoutString::SetSize(const TSize<float>& size)
{
    // A NaN fails this comparison and so counts as a change.
    if (std::fabs(size.w - m_size.w) <= kSizeTolerance && std::fabs(size.h - m_size.h) <= kSizeTolerance)
        return;
    MarkLayoutDirty();
    m_size = size;
}

void LayoutString::SetColour(const SColour& colour)
{
    if (SameColour(colour, m_colour))
        return;
    MarkLayoutDirty();
    m_colour = colour;
}

void LayoutString::SetVerticalAlignment(uint8_t alignment)
{
    if (alignment == m_verticalAlignment)
        return;
    MarkLayoutDirty();
    m_verticalAlignment = alignment;
}

void LayoutString::SetHorizontalAlignment(uint8_t alignment)
{
    if (alignment == m_horizontalAlignment)
        return;
    MarkLayoutDirty();
    m_horizontalAlignment = alignment;
}

} // namespace VCtrl
