/*
 * Breaks paragraphs into rows of one height and draws them as a block placed by the style's
 * vertical alignment. A change of text, wrapping, row height, measurer or size ends in BreakLines,
 * which rebuilds m_lines and m_lineParagraphs in step, records the block's size and repaints;
 * Clear empties the lists without it. BreakLines may call SetBounds and SetBounds may call
 * BreakLines, so the conditions on both calls are what ends the recursion. DrawLayer and
 * HitTestRow start from the same vertical offset.
 */
#include "gui/controls/labels/CtrlMultiLineLabel.h"

#include <algorithm>
#include <cstdint>

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/SkinAttributes.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/text/VFont.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlMultiLineLabel, Ctrl)

namespace {

// A label loaded from a skin without "intLineHeight" has rows 15 high; one made in code 20.
constexpr int kSkinLineHeight = 15;

} // namespace

CtrlMultiLineLabel::CtrlMultiLineLabel(VObjectRef<CtrlStyle> style, VClass* cls)
    : Ctrl(std::move(style), ThisClassOr(cls)),
      m_measurer(DefaultTextMeasurer())
{}

VObjectRef<CtrlStyle> CtrlMultiLineLabel::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetEnum(CtrlStyle::kEnumTextHorizontalAlign, 0);
    style->SetColour(CtrlStyle::kColFill, VColour::Transparent());
    style->SetBool(CtrlStyle::kOptDrawBorder, false);
    return style;
}

void CtrlMultiLineLabel::Serialize(SerializationNode* node, int direction)
{
    Ctrl::Serialize(node, direction);
    node->SerializeBoolAttribute("optWrapAtBorder", m_wrapAtBorder, direction, true);
    SerializeAttribute(node, "intLineHeight", m_lineHeight, direction, kSkinLineHeight, kUnsignedText);
    SerializeAttribute(node, "intWrapBoundry", m_wrapBoundary, direction, -1);
    // Ctrl::Serialize ran before the wrap settings and row height were read, so the rows are
    // broken here, once all of them are known.
    if (!VFoundation::IsSaving(direction))
        BreakLines();
}

// --- Drawing ---

void CtrlMultiLineLabel::Draw(GraphicsContext& gc) { DrawLayer(gc, 0); }

void CtrlMultiLineLabel::DrawLayer(GraphicsContext& gc, int layer)
{
    DrawBackground(gc, CtrlStyle::kColFill, CtrlStyle::kColBorder, kNoShadow);
    const SColour colour = GetStyleColour(CtrlStyle::kColText, StandardColourValue(&VColour::StandardControlText));
    const VObjectRef<VFont> font = GetStyleFont(CtrlStyle::kFont);
    const auto horizontal = static_cast<uint8_t>(GetTextHorizontalAlign(1));
    const auto vertical = static_cast<uint8_t>(GetTextVerticalAlign(1));
    const float boxWidth = static_cast<float>(GetLineBoxWidth());
    const float lineHeight = static_cast<float>(m_lineHeight);
    const int64_t top = GetVerticalOffset();
    for (size_t i = 0; i < m_lines.size(); ++i) {
        // Exact in 64 bits: in float a block billions high would round its rows' places.
        const int64_t y = static_cast<int64_t>(i) * m_lineHeight + top;
        const TRect<float> row = ApplyTextOffset(TRect<float>(0.0f, static_cast<float>(y), boxWidth, lineHeight));
        gc.DrawText(row, m_lines[i], colour, font, horizontal, vertical);
    }
}

Ctrl::CacheEntries CtrlMultiLineLabel::GetCacheEntries()
{
    const SString key = MakeDrawingCacheKey();
    if (key.IsEmpty())
        return {};
    return {{key, GetLocalRect()}};
}

// --- Texts ---

void CtrlMultiLineLabel::SetText(const SString& text)
{
    m_paragraphs.clear();
    m_lines.clear();
    m_lineParagraphs.clear();
    Invalidate();
    m_paragraphs.push_back(text);
    BreakLines();
}

void CtrlMultiLineLabel::AddText(const SString& text)
{
    m_paragraphs.push_back(text);
    BreakLines();
}

void CtrlMultiLineLabel::Clear()
{
    m_paragraphs.clear();
    m_lines.clear();
    m_lineParagraphs.clear();
    Invalidate();
}

int CtrlMultiLineLabel::FindText(const SString& text) const
{
    // Compares whole paragraphs; the result is a paragraph index, which differs from the row index
    // once an earlier paragraph takes more than one row.
    auto found = std::find(m_paragraphs.begin(), m_paragraphs.end(), text);
    return found == m_paragraphs.end() ? -1 : static_cast<int>(found - m_paragraphs.begin());
}

SString CtrlMultiLineLabel::GetTextAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_paragraphs.size()))
        return SString();
    return m_paragraphs[static_cast<size_t>(index)];
}

// --- Layout ---

void CtrlMultiLineLabel::SetLineHeight(int height)
{
    m_lineHeight = height;
    BreakLines();
}

void CtrlMultiLineLabel::SetWrap(bool wrapAtBorder, int boundary)
{
    m_wrapAtBorder = wrapAtBorder;
    m_wrapBoundary = boundary;
    BreakLines();
}

void CtrlMultiLineLabel::SetTextMeasurer(TextMeasurer measurer)
{
    // Measure calls m_measurer without a check, so an empty one must not be stored.
    m_measurer = measurer ? std::move(measurer) : DefaultTextMeasurer();
    BreakLines();
}

TSize<int> CtrlMultiLineLabel::Measure(const SString& text, const VFont* font) const { return m_measurer(text, font); }

void CtrlMultiLineLabel::BreakLines()
{
    m_lines.clear();
    m_lineParagraphs.clear();
    const VObjectRef<VFont> font = GetStyleFont(CtrlStyle::kFont);
    // Each piece between line feeds, with the paragraph it comes from.
    std::vector<std::pair<SString, int>> pieces;
    for (size_t index = 0; index < m_paragraphs.size(); ++index) {
        for (SString& piece : SplitText(m_paragraphs[index], '\n'))
            pieces.emplace_back(std::move(piece), static_cast<int>(index));
    }
    if (m_wrapAtBorder) {
        const int width = m_wrapBoundary == -1 ? GetWidth() : m_wrapBoundary;
        for (const auto& [piece, paragraph] : pieces) {
            WrapLine(piece, width, font.Get(), m_lines);
            // Only the rows just appended are filled: with 4 rows present, a piece of paragraph 2
            // that wraps into 3 makes entries 4 to 6 equal to 2.
            m_lineParagraphs.resize(m_lines.size(), paragraph);
        }
        m_textWidth = static_cast<float>(width);
    } else {
        for (auto& [piece, paragraph] : pieces) {
            m_lines.push_back(std::move(piece));
            m_lineParagraphs.push_back(paragraph);
        }
        // The longest line by bytes stands for the block's width.
        auto longest = std::max_element(m_lines.begin(), m_lines.end(),
                                        [](const SString& a, const SString& b) { return a.Length() < b.Length(); });
        m_textWidth = longest == m_lines.end() ? static_cast<float>(GetWidth())
                                               : static_cast<float>(Measure(*longest, font.Get()).w);
    }
    m_textHeight = static_cast<float>(BlockHeight());
    // A changed size makes SetBounds break the lines again within this call. That ends when both
    // sides are nonzero or the size stays the same: an unwrapped text measuring 80 with one row of
    // 20 makes the control 80 by 20, and the inner call then skips this step.
    if (GetWidth() == 0 || GetHeight() == 0)
        SetBounds(0, 0, TruncateToGeometry(m_textWidth), TruncateToGeometry(m_textHeight));
    Invalidate();
}

void CtrlMultiLineLabel::WrapLine(const SString& line, int width, const VFont* font, std::vector<SString>& out) const
{
    // A line that fits is kept as it is; wrapped rows end in the space added to their last word.
    if (Measure(line, font).w <= width) {
        out.push_back(line);
        return;
    }
    // Greedy: words (each with the space after it) go on the current line while they fit; a
    // word that does not fit starts a new one, even after an empty one. Words are never split.
    SString current;
    // With 10 pixels a character and a width of 50, "aaa bb c" goes like this: "aaa " takes 40 and
    // leaves 10, "bb " needs 30 and starts a row, leaving 20, and "c " takes those 20. The rows
    // are "aaa " and "bb c ".
    int remaining = width;
    for (const SString& word : SplitText(line, ' ')) {
        SString piece = word;
        piece += " ";
        const int pieceWidth = Measure(piece, font).w;
        if (pieceWidth > remaining) {
            out.push_back(current);
            current = piece;
            remaining = width;
        } else {
            current += piece;
        }
        // A word wider than the row leaves a negative rest, so the next word starts a row of its
        // own; a 70 pixel word in 50 leaves -20.
        remaining -= pieceWidth;
    }
    out.push_back(current);
}

void CtrlMultiLineLabel::SetBounds(int x, int y, int w, int h)
{
    const TSize<int> before = GetSize();
    Ctrl::SetBounds(x, y, w, h);
    // Compares the sizes held before and after, so a plain move keeps the rows and the call from
    // BreakLines does not repeat without end.
    if (GetWidth() != before.w || GetHeight() != before.h)
        BreakLines();
}

int CtrlMultiLineLabel::GetLineBoxWidth() const
{
    if (!m_wrapAtBorder)
        return GetWidth();
    return std::max(0, m_wrapBoundary == -1 ? GetWidth() : m_wrapBoundary);
}

int64_t CtrlMultiLineLabel::BlockHeight() const { return static_cast<int64_t>(m_lines.size()) * m_lineHeight; }

int64_t CtrlMultiLineLabel::GetVerticalOffset() const
{
    // Negative when the rows are higher than the control: at height 100, 3 centred rows of 20
    // start at 20, while 7 rows start at -20 and run over both edges.
    const int64_t room = GetHeight() - BlockHeight();
    switch (GetTextVerticalAlign(1)) {
    case 2: return room;
    case 1: return static_cast<int64_t>(static_cast<double>(room) * 0.5);
    default: return 0;
    }
}

TRect<float> CtrlMultiLineLabel::GetRowRect(int row) const
{
    // Measured from the block's top: the vertical offset is not included, and row is not checked
    // against the lines.
    return TRect<float>(0.0f, static_cast<float>(static_cast<int64_t>(row) * m_lineHeight),
                        static_cast<float>(GetWidth()), static_cast<float>(m_lineHeight));
}

int CtrlMultiLineLabel::GetParagraphOfRow(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_lineParagraphs.size()))
        return -1;
    return m_lineParagraphs[static_cast<size_t>(row)];
}

CtrlMultiLineLabel::RowHit CtrlMultiLineLabel::HitTestRow(const TPoint<int>& point) const
{
    // In a label 100 high with 3 centred rows of 20 the block starts at 20: y 65 gives row 2 with
    // offset 5, y 85 gives row -1 with 60, and y 10 gives row -1 with -10.
    const int64_t total = BlockHeight();
    const int64_t offset = point.y - GetVerticalOffset();
    if (offset >= total)
        return RowHit{-1, ClampGeometry(total)};
    // Above the first row (a block centred or bottom-aligned in a taller label): no row, so no
    // caller indexes a line with a negative number.
    if (offset < 0)
        return RowHit{-1, ClampGeometry(offset)};
    // Here 0 <= offset < total, so the line height is positive and the row one of the lines.
    return RowHit{static_cast<int>(offset / m_lineHeight), static_cast<int>(offset % m_lineHeight)};
}

} // namespace VCtrl
