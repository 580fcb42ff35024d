#pragma once

#include <utility>

#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/text/SString.h"
#include "gui/core/Ctrl.h"
#include "gui/graphics/text/LayoutString.h"

namespace VCtrl {

// The framework's push and toggle button: a one-line caption over a style-painted body, with an
// on state. A momentary button is on only while the left button is held on it; a toggle button
// flips at each press and flips back when the press is released outside it. A completed click
// raises the action event (eAction) with the mouse point and key flags; receivers read the state
// with GetBoolValue. With optSendOnMouseDown the action comes at the press instead.
//
// Look: layer 0 is the body (colFill/colBorder, colAltFill/colAltBorder while on, lightened while
// the pointer is over it, with the style's drop shadow), layer 1 the caption (colText or
// colAltText). Both layers are cached under keys that carry the state, so a state change never
// needs the cache dropped.
class CtrlButton : public Ctrl {
    V_DECLARE_CLASS(CtrlButton)

    explicit CtrlButton(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlButton() override;

    // A new button with no style, made directly; Create() makes one through the class registry.
    static VObjectRef<CtrlButton> New();

    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    // --- Input ---
    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLButtonUp(const TPoint<int>& point, int modifiers) override;
    // Counts as one more click: press and release, then the double-click event.
    bool OnMouseLButtonDblClick(const TPoint<int>& point, int modifiers) override;
    bool OnMouseEnter() override;
    bool OnMouseLeave() override;

    // --- Drawing ---
    using Ctrl::DrawBackground;
    // Layer 0, then layer 1.
    void Draw(GraphicsContext& gc) override;
    // Layer 0 is the body, any other the caption.
    void DrawLayer(GraphicsContext& gc, int layer) override;
    // The body in the state's colours, lightened while hovered, with the style's shadow.
    void DrawBackground(GraphicsContext& gc);
    // The caption, shortened to the width by the style's algorithm; nothing for an empty text.
    // The shortened text and its laid-out line are kept while the text, the font and the width
    // stay the same, so a button repainted on every tick neither measures nor lays out again.
    void DrawText(GraphicsContext& gc);
    // With a drawing-cache UID: the body under the key + "_on"/"_off" (+ "_inside" while
    // hovered), the caption under the same + "_text_" and the text.
    CacheEntries GetCacheEntries() override;

    // --- Value ---
    using Ctrl::SetValue;
    bool GetBoolValue() override { return m_on; }
    // Stores the state and repaints when it changes; raises no event.
    void SetValue(bool on) override;

    // --- Caption and behaviour ---
    virtual VFoundation::SString GetText() const { return m_text; }
    // Nothing when the text is the current one; otherwise drops the cached layers and repaints.
    virtual void SetText(const VFoundation::SString& text);
    // Momentary (true) or toggle (false); takes effect at the next press, with no repaint.
    virtual void SetMomentary(bool momentary) { m_momentary = momentary; }
    virtual bool IsMomentary() const { return m_momentary; }
    void SetSendOnMouseDown(bool sendOnMouseDown) { m_sendOnMouseDown = sendOnMouseDown; }
    bool GetSendOnMouseDown() const { return m_sendOnMouseDown; }
    bool IsHovered() const { return m_hover; }

    // A new style may shorten the caption another way: it is measured again at the next draw.
    void OnStyleChanged() override;

private:
    // The caption as last shortened: what it was made from and the text shown.
    struct ShortenedCaption {
        VFoundation::SString text;
        const VFont* font = nullptr;
        uint64_t fontRevision = 0;
        float width = -1.0f;
        VFoundation::SString shown;
    };

    const VFoundation::SString& ShownText(GraphicsContext& gc, const VFoundation::VObjectRef<VFont>& font, float width);

    bool m_on = false;
    bool m_momentary = false;
    bool m_sendOnMouseDown = false;
    bool m_hover = false;
    VFoundation::SString m_text;
    ShortenedCaption m_shortened;
    // The drawing request of the caption; its setters mark the laid-out line stale only on a
    // real change.
    LayoutString m_caption;
};

// The array of buttons that button groups keep ("VObjectArray_CtrlButton").
using CtrlButtonArray = VFoundation::VObjectArrayTmpl<CtrlButton>;

} // namespace VCtrl
