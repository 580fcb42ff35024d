#pragma once

#include "app/AppCommands.h"
#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {
class CtrlButton;
class CtrlButtonGroup;
class VWindowDelegate;
} // namespace VCtrl

// The strip at the top of the main window ("Toolbar.skin"): the page buttons (products first,
// then downloads) in the button group "PageGroup", and the scan button. It acts only through
// the main window's menu commands, the same ids the menus send, and the main window tells it
// which page is showing and when its controls are enabled.
class Toolbar : public VCtrl::CtrlPanel {
    V_DECLARE_CLASS(Toolbar)

    // The products page: the name its button carries before "Button", and its caption.
    static constexpr const char* kProductsPageName = "Products";
    static constexpr const char* kProductsPageCaption = "My Products";
    // The downloads page button's name holds this.
    static constexpr const char* kDownloadsPageName = "Download";

    explicit Toolbar(VFoundation::VClass* cls = nullptr);
    ~Toolbar() override;

    // Where the commands go (not owned); null sends nothing.
    void SetCommandReceiver(VCtrl::VWindowDelegate* receiver) { m_commandReceiver = receiver; }

    // Shows the button of the named page ("<page>Button") as selected, without sending anything.
    void SelectPageButton(const VFoundation::VString& pageName);
    // Enables or disables the page buttons; the scan button only while the products page shows.
    void EnablePageButtons(bool enabled);
    // The downloads button follows the online flag; when it was the selected page, the
    // products page is selected and shown instead.
    void UpdateDownloadsButton();

    VCtrl::CtrlButton* GetScanButton() const { return m_scanButton.Get(); }
    VCtrl::CtrlButtonGroup* GetPageGroup() const { return m_pageGroup.Get(); }

private:
    void LoadSkin();
    void SendCommand(AppCommand command);
    // The index of the first page button whose name contains text, or -1.
    int FindPageButton(const char* text, bool wholeName) const;

    VFoundation::VObjectRef<VCtrl::CtrlButton> m_scanButton;
    VFoundation::VObjectRef<VCtrl::CtrlButtonGroup> m_pageGroup;
    VCtrl::VWindowDelegate* m_commandReceiver = nullptr;
};
