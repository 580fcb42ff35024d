#pragma once

#include <utility>

#include "foundation/text/SString.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/graphics/text/LayoutString.h"

namespace VCtrl {

// A text cell of a table row, and the base of every cell: one line of text and nothing else (no
// background, border or children), so the row colour the grid paints underneath shows through.
// The text is centred both ways unless the style says otherwise; its layout is kept between
// draws and made again only when text, font, colour, size or alignment change.
class CtrlCell : public CtrlPanel {
    V_DECLARE_CLASS(CtrlCell)

    explicit CtrlCell(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), ThisClassOr(cls))
    {}

    // The control's attributes, then "text".
    void Serialize(VFoundation::SerializationNode* node, int direction) override;
    void Draw(GraphicsContext& gc) override;

    virtual const VFoundation::SString& GetText() const { return m_text; }
    // Repaints only when the text differs from the stored one.
    virtual void SetText(const VFoundation::SString& text);

protected:
    // Draws text into box through layout, with the style's colour and font and the alignments
    // given as defaults.
    void DrawTextInBox(GraphicsContext& gc, LayoutString& layout, const TRect<float>& box,
                       const VFoundation::SString& text, int horizontalDefault, int verticalDefault) const;

private:
    VFoundation::SString m_text;
    LayoutString m_layout;
};

} // namespace VCtrl
