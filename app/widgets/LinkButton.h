#pragma once

#include "gui/controls/buttons/CtrlButton.h"

namespace VCtrl {
class VMouseCursor;
}

// A button drawn as an underlined text link, with a hand cursor while the pointer is over it
// ("HandCursor.png" of the resources, hot spot (6, 0)). The text and underline take "colText",
// or "colAltText" while the button is on; there is no body. Otherwise a plain CtrlButton.
class LinkButton : public VCtrl::CtrlButton {
    V_DECLARE_CLASS(LinkButton)

    explicit LinkButton(VFoundation::VClass* cls = nullptr);
    ~LinkButton() override;

    bool OnMouseMove(const VCtrl::TPoint<int>& point, int modifiers) override;
    bool OnMouseEnter() override;
    // Back to the arrow.
    bool OnMouseLeave() override;

    // The caption as CtrlButton draws it, then the underline below it, as wide as the text.
    void Draw(VCtrl::GraphicsContext& gc) override;
    // Drawn whole: the cached layers are a button's body and caption.
    CacheEntries GetCacheEntries() override { return {}; }

    // The hand cursor; null when its image is missing.
    VCtrl::VMouseCursor* GetHandCursor() const { return m_handCursor.Get(); }

protected:
    // A link whose hand cursor is made from the image at handImagePath.
    LinkButton(const VFoundation::SString& handImagePath, VFoundation::VClass* cls);

private:
    void ShowHandCursor();

    VFoundation::VObjectRef<VCtrl::VMouseCursor> m_handCursor;
};
