#pragma once

#include <map>
#include <utility>

#include "gui/core/Ctrl.h"
#include "gui/graphics/text/LayoutString.h"

namespace VCtrl {

// A container that captions each of its visible children with the child's display name, above,
// below, left or right of the child. It paints no body: layer 0 is the captions, layer 1 the
// children (always drawn live). Each child keeps one text layout while it is a child, so an
// unchanged caption is laid out once.
class CtrlLabeller : public Ctrl {
    V_DECLARE_CLASS(CtrlLabeller)

    enum eTextPosition : int { kAbove = 0, kBelow = 1, kLeft = 2, kRight = 3 };

    // Where one caption goes, in the labeller's coordinates, and how its text sits in the box.
    struct CaptionPlacement {
        TRect<float> box;
        int horizontalAlign = 1;
        int verticalAlign = 1;
    };

    explicit CtrlLabeller(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), ThisClassOr(cls))
    {}
    ~CtrlLabeller() override;

    // A new labeller with no style, made directly; Create() makes one through the class registry.
    static VObjectRef<CtrlLabeller> New();

    // The caption box of a child at childRect for a text measuring textSize: textSize.w + 2 wide
    // and at least 20 high, placed offset pixels from the child on the side that position names
    // (any other position: at the origin). styleAlign is the style's horizontal alignment, used
    // above and below.
    static CaptionPlacement PlaceCaption(int position, const TRect<int>& childRect, int offset,
                                         const TSize<int>& textSize, int styleAlign);

    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    // Layer 0 (the captions), then layer 1 (the children).
    void Draw(GraphicsContext& gc) override;
    void DrawLayer(GraphicsContext& gc, int layer) override;
    // With a drawing-cache UID and children: the captions under the control's key; the children
    // are drawn live (an empty key).
    CacheEntries GetCacheEntries() override;

    int GetTextPosition() const { return m_textPosition; }
    // Drops the cached captions and repaints.
    void SetTextPosition(int position);
    int GetTextOffset() const { return m_textOffset; }

    bool InsertChild(Ctrl* child) override;
    // Also forgets the child's caption layout, so that a later child is never given it.
    bool DetachChild(Ctrl* child) override;
    bool RemoveAllChildren() override;

    // Whether a caption layout is kept for child (tests and diagnostics).
    bool HasCaptionLayout(Ctrl* child) const { return m_captions.count(child) != 0; }

private:
    void DrawCaptions(GraphicsContext& gc);

    int m_textPosition = kBelow;
    int m_textOffset = 2;
    std::map<Ctrl*, LayoutString> m_captions;
};

} // namespace VCtrl
