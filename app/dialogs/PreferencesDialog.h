#pragma once

#include "app/dialogs/DialogBase.h"
#include "foundation/text/SString.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/timer/CAutoTimerCallback.h"

namespace VCtrl {
class CtrlButton;
class CtrlLabel;
class CtrlTextBox;
} // namespace VCtrl

// The application's preferences: the download location, the folder under which packages are
// downloaded ("DownloadLocation" of the application's domain). Browse opens a folder chooser;
// a usable folder is shown and stored at once, and applies to every package added afterwards,
// and to the retry of one refused a folder of its location (whose words send the user here).
// Packages already listed keep theirs, as they keep it across a restart: while the download
// manager lists any, a notice says so. Done closes the dialog (result -1).
class PreferencesDialog : public DialogBase, public VCtrl::CAutoTimerCallback, public VCtrl::ICtrlListener {
    V_DECLARE_CLASS(PreferencesDialog)

    explicit PreferencesDialog(VFoundation::VClass* cls = nullptr);
    ~PreferencesDialog() override;

    void LoadSkin() override;
    // Shows the location as it stands now (the disk-space check may have stored another since
    // the last showing), then slides in.
    void ShowDialog() override;
    // The notice, on every tick whether the dialog is shown or not.
    void OnTimer() override;
    // The dialog listens to no control.
    void HandleControlEvent(const VCtrl::CtrlEvent&) override {}

    // The folder chooser, starting at the shown location. Nothing changes when it is cancelled,
    // or when the chosen folder cannot be used (IsUsableDownloadFolder; the user is told why).
    void BrowseDownloadLocation();

    // Whether the download manager lists any package.
    static bool AreDownloadsListed();

    VCtrl::CtrlLabel* GetTitleLabel() const { return m_titleLabel.Get(); }
    VCtrl::CtrlButton* GetDoneButton() const { return m_doneButton.Get(); }
    VCtrl::CtrlTextBox* GetLocationBox() const { return m_locationBox.Get(); }
    VCtrl::CtrlLabel* GetListedNotice() const { return m_listedNotice.Get(); }
    VCtrl::CtrlLabel* GetLocationLabel() const { return m_locationLabel.Get(); }
    VCtrl::CtrlButton* GetBrowseButton() const { return m_browseButton.Get(); }

private:
    void ShowStoredLocation();

    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_titleLabel;
    VFoundation::VObjectRef<VCtrl::CtrlButton> m_doneButton;
    VFoundation::VObjectRef<VCtrl::CtrlTextBox> m_locationBox;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_listedNotice;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_locationLabel;
    VFoundation::VObjectRef<VCtrl::CtrlButton> m_browseButton;
};
