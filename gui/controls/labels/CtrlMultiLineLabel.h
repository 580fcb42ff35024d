#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/text/SString.h"
#include "gui/controls/TextMeasurer.h"
#include "gui/core/Ctrl.h"

namespace VCtrl {

// A block of text shown as rows of equal height. It keeps the texts it is given (paragraphs) and
// breaks them into display lines at newlines and, with optWrapAtBorder, at spaces so that each
// line fits the wrap width. The list box uses one as its list of rows through the row
// operations (GetRowRect, HitTestRow, FindText, GetTextAt).
class CtrlMultiLineLabel : public Ctrl {
    V_DECLARE_CLASS(CtrlMultiLineLabel)

    // A row under a point and the point's offset within it; row -1 when the point lies above
    // the first row (offset negative) or below the last (offset the text height). Offsets and
    // heights are kept within the geometry bound: many rows of a tall line height add up past int.
    struct RowHit {
        int row = -1;
        int offset = 0;
        bool operator==(const RowHit&) const = default;
    };

    explicit CtrlMultiLineLabel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);

    // The class's default style: left-aligned text on a transparent body without a border.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    // --- Drawing: one layer, body and lines ---
    void Draw(GraphicsContext& gc) override;
    void DrawLayer(GraphicsContext& gc, int layer) override;
    // With a drawing-cache UID: the whole label under the control's key.
    CacheEntries GetCacheEntries() override;

    // --- Texts ---
    // Replaces every paragraph by text.
    void SetText(const VFoundation::SString& text);
    void AddText(const VFoundation::SString& text);
    // Empties paragraphs and lines; the text size keeps its values until the next break.
    void Clear();
    // The index of the first paragraph equal to text, -1 when none.
    int FindText(const VFoundation::SString& text) const;
    // The paragraph at index; empty outside the paragraphs.
    VFoundation::SString GetTextAt(int index) const;
    const std::vector<VFoundation::SString>& GetLines() const { return m_lines; }
    // The paragraph that display row came from (rows of one paragraph follow each other when
    // it holds line feeds or wraps); -1 outside the rows.
    int GetParagraphOfRow(int row) const;
    int GetParagraphCount() const { return static_cast<int>(m_paragraphs.size()); }

    // --- Layout ---
    void SetLineHeight(int height);
    int GetLineHeight() const { return m_lineHeight; }
    // boundary -1: the control's width.
    void SetWrap(bool wrapAtBorder, int boundary);
    bool GetWrapAtBorder() const { return m_wrapAtBorder; }
    int GetWrapBoundary() const { return m_wrapBoundary; }
    // Rebuilds the lines from the paragraphs; a control without a width or height takes the
    // text's size (at the origin of its parent).
    void BreakLines();
    // The text block's width and height after the last break.
    TSize<float> GetTextSize() const { return TSize<float>(m_textWidth, m_textHeight); }
    TRect<float> GetRowRect(int row) const;
    // point in the label's coordinates.
    RowHit HitTestRow(const TPoint<int>& point) const;
    // Replaces how lines are measured (DefaultTextMeasurer when empty) and breaks again.
    void SetTextMeasurer(TextMeasurer measurer);

    using Ctrl::SetBounds;
    // Breaks the lines again when the size changes.
    void SetBounds(int x, int y, int w, int h) override;

private:
    TSize<int> Measure(const VFoundation::SString& text, const VFont* font) const;
    // Appends the pieces of line that fit width, split at spaces.
    void WrapLine(const VFoundation::SString& line, int width, const VFont* font,
                  std::vector<VFoundation::SString>& out) const;
    // The row box width: the wrap width with wrapping, else the control's.
    int GetLineBoxWidth() const;
    // The rows' height together, in 64 bits: rows times line height leaves int from 512 rows of
    // the tallest line height a skin gives.
    int64_t BlockHeight() const;
    // How far the block is moved down by the style's vertical alignment.
    int64_t GetVerticalOffset() const;

    std::vector<VFoundation::SString> m_paragraphs;
    std::vector<VFoundation::SString> m_lines;
    std::vector<int> m_lineParagraphs; // the paragraph of each line
    bool m_wrapAtBorder = true;
    int m_wrapBoundary = -1;
    int m_lineHeight = 20;
    float m_textWidth = 0.0f;
    float m_textHeight = 0.0f;
    TextMeasurer m_measurer;
};

} // namespace VCtrl
