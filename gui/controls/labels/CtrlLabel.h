#pragma once

#include <utility>

#include "foundation/text/VString.h"
#include "gui/core/Ctrl.h"

namespace VCtrl {

// One line of text over a style-painted body, optionally turned about the control's centre.
// Layer 0 is the body (colFill, colBorder, no shadow), layer 1 the text, shortened to the width
// (to the height when turned) by the style's shortening algorithm.
class CtrlLabel : public Ctrl {
    V_DECLARE_CLASS(CtrlLabel)

    explicit CtrlLabel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), ThisClassOr(cls))
    {}

    // A new label with no style, made directly; Create() makes one through the class registry.
    static VObjectRef<CtrlLabel> New();

    // The class's default style: centred text on a transparent body without a border.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    // Layer 0, then layer 1.
    void Draw(GraphicsContext& gc) override;
    // Layer 0 is the body, any other the text.
    void DrawLayer(GraphicsContext& gc, int layer) override;
    // With a drawing-cache UID: the body under the control's key (with "_<degrees>" when turned),
    // the text under the same + "_text_" and the text.
    CacheEntries GetCacheEntries() override;

    virtual const VString& GetText() const { return m_text; }
    // Nothing when the text is the current one; otherwise drops the cached layers and repaints.
    virtual void SetText(const VString& text);

    // Degrees about the centre (the skin's "rotation"); below 1e-6 either way counts as none.
    float GetRotation() const { return m_rotation; }
    bool IsRotated() const;

private:
    void DrawTextLayer(GraphicsContext& gc);

    VString m_text;
    float m_rotation = 0.0f;
};

} // namespace VCtrl
