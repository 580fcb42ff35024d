#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// Makes a popup modal to the pointer. Whoever opens a popup adds a focus panel over the whole
// root, makes the popup its child and registers it with SetPopup. The panel paints nothing; a
// press on it outside the popup tells the popup's owner (eFocusLost) and closes the popup
// together with the panel.
//
//     VObjectRef<CtrlFocusPanel> modal = CtrlFocusPanel::Create();
//     modal->Setup(0, root->GetLocalRect(), root, nullptr);
//     popup->SetParent(modal);
//     modal->SetPopup(popup);
//     modal->SetEventHandler(CtrlEvent::eFocusLost, [](const CtrlEvent&) { /* closed outside */ });
class CtrlFocusPanel : public CtrlPanel {
    V_DECLARE_CLASS(CtrlFocusPanel)

    explicit CtrlFocusPanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlFocusPanel() override;

    void SetPopup(VObjectRef<Ctrl> popup) { m_popup = std::move(popup); }
    Ctrl* GetPopup() const { return m_popup.Get(); }
    // Closes the popup (an option menu with its submenus) and takes the panel out of its parent.
    void Dismiss();
    // Closes as a press outside the popup would, the popup's owner told (eFocusLost at (-1, -1)):
    // for a change under the popup such as its window moving.
    void DismissFromOutside();
    // DismissFromOutside on every focus panel that is a child of root.
    static void DismissAllIn(Ctrl& root);

    // A press on a child goes to it as usual; a press outside every child dismisses (answering
    // false). A left press tells the panel and then the popup, a right press the panel only.
    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    bool OnMouseRButtonDown(const TPoint<int>& point, int modifiers) override;

private:
    // eFocusLost on the panel (with the popup as its control), then on the popup when asked.
    void ReportPressOutside(const TPoint<int>& point, int modifiers, bool tellPopup);

    VObjectRef<Ctrl> m_popup;
};

} // namespace VCtrl
