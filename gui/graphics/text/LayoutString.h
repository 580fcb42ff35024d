#pragma once

#include "foundation/core/VObject.h"
#include "foundation/text/SString.h"
#include "gui/graphics/Geometry.h"
#include "gui/graphics/SColour.h"
#include "gui/graphics/text/TextLayout.h"
#include "gui/graphics/text/VFont.h"

#include <cstdint>
#include <memory>

namespace VCtrl {

// One request to draw a line of text: text, font, the box it is aligned in, colour and the two
// alignments (horizontal 0 left, 1 centre, 2 right; vertical 0 top, 1 centre, 2 bottom). A
// drawing context lays it out once into a cached TextLayout; a setter that really changes a
// value marks that layout dirty, and the request's destruction marks it used up.
class LayoutString {
public:
    LayoutString() = default;
    // Note the order: horizontal alignment before vertical.
    LayoutString(const VFoundation::SString& text, const VFoundation::VObjectRef<VFont>& font, const TSize<float>& size,
                 const SColour& colour, uint8_t horizontalAlignment, uint8_t verticalAlignment);
    // A new request with the same values and no cached layout.
    LayoutString(const LayoutString& other);
    // Copies the values (never the cached layout) and marks this request's own layout dirty,
    // even when nothing changed.
    LayoutString& operator=(const LayoutString& other);
    ~LayoutString();

    void SetText(const VFoundation::SString& text);
    // A different object is a change, even when its values are equal.
    void SetFont(const VFoundation::VObjectRef<VFont>& font);
    // A change is more than 1e-6 in width or height.
    void SetSize(const TSize<float>& size);
    void SetColour(const SColour& colour);
    void SetVerticalAlignment(uint8_t alignment);
    void SetHorizontalAlignment(uint8_t alignment);

    const VFoundation::SString& GetText() const { return m_text; }
    const VFoundation::VObjectRef<VFont>& GetFont() const { return m_font; }
    const TSize<float>& GetSize() const { return m_size; }
    const SColour& GetColour() const { return m_colour; }
    uint8_t GetVerticalAlignment() const { return m_verticalAlignment; }
    uint8_t GetHorizontalAlignment() const { return m_horizontalAlignment; }

    // The layout a drawing context cached for this request; the context points it at a new one
    // when the old one has gone. Drawing takes the request as const, so this link is mutable.
    std::shared_ptr<TextLayout> GetLayout() const { return m_layout.lock(); }
    void SetLayout(const std::shared_ptr<TextLayout>& layout) const { m_layout = layout; }

private:
    void MarkLayoutDirty();

    mutable std::weak_ptr<TextLayout> m_layout;
    VFoundation::VObjectRef<VFont> m_font;
    VFoundation::SString m_text;
    TSize<float> m_size;
    SColour m_colour;
    uint8_t m_verticalAlignment = 0;
    uint8_t m_horizontalAlignment = 0;
};

} // namespace VCtrl
