/*
 * Shows the stored download location and lets the user pick another folder. The location box is
 * filled from the stored preference alone, through ShowStoredLocation: when the skin loads, before
 * each showing and after a new folder has been stored. BrowseDownloadLocation checks a chosen
 * folder before it stores it, and reports a refusal or a failed save in a message box. Meanwhile
 * the timer shows or hides the notice about listed downloads.
 */
#include "app/dialogs/PreferencesDialog.h"
#include "app/DownloadLocation.h"

#include "app/Language.h"
#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/WellKnownPaths.h"
#include "app/downloads/DownloadFolderRule.h"
#include "app/widgets/BindButton.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/text/VString.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/text/CtrlTextBox.h"

using VCtrl::CtrlButton;
using VCtrl::CtrlEvent;
using VCtrl::CtrlLabel;
using VCtrl::CtrlTextBox;
using VFoundation::SString;
using VFoundation::VObjectRef;
using VFoundation::VString;

namespace {

constexpr const char* kSkinFile = "PreferencesDialog.skin";
constexpr const char* kChooseLocationKey = "Please choose a download location";

} // namespace

V_IMPLEMENT_CREATABLE_CLASS(PreferencesDialog, DialogBase)

PreferencesDialog::PreferencesDialog(VFoundation::VClass* cls) : DialogBase(ThisClassOr(cls)), CAutoTimerCallback(1)
{
    LoadSkin();
}

PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::LoadSkin()
{
    LoadDialogSkin(kSkinFile);
    m_titleLabel = VCtrl::FindNamedControl<CtrlLabel>(this, "Title");
    BindButton(this, m_doneButton, "DoneButton", [this](const CtrlEvent&) { CloseDialog(); });
    SetKeyButtons(m_doneButton.Get(), m_doneButton.Get());
    m_locationBox = VCtrl::FindNamedControl<CtrlTextBox>(this, "DownloadLoc");
    m_locationLabel = VCtrl::FindNamedControl<CtrlLabel>(this, "DownloadsLabel");
    BindStartingButton(this, m_browseButton, "BrowseButton", [this](const CtrlEvent&) { BrowseDownloadLocation(); });
    m_listedNotice = VCtrl::FindNamedControl<CtrlLabel>(this, "ListedNotice");

    ShowStoredLocation();
    if (m_locationLabel)
        m_locationLabel->SetText(Translate("Download location"));
    if (m_titleLabel)
        m_titleLabel->SetText(Translate("Preferences"));
    if (m_doneButton)
        m_doneButton->SetText(Translate("Done"));
    // Hidden until a timer tick finds downloads listed; otherwise the notice could show with none.
    if (m_listedNotice)
        m_listedNotice->SetVisible(false);
}

void PreferencesDialog::ShowDialog()
{
    // Read again for each showing, as the preference may have changed since the skin was loaded,
    // and before the base class brings the dialog into view.
    ShowStoredLocation();
    DialogBase::ShowDialog();
}

void PreferencesDialog::ShowStoredLocation()
{
    if (m_locationBox)
        m_locationBox->SetText(VString(DownloadLocationPath().c_str()));
}

bool PreferencesDialog::AreDownloadsListed()
{
    // The timer may tick while there is no application object, so its existence is checked before
    // GetInstance is used. No application or no manager counts as nothing listed.
    if (!Pellucor::HasInstance())
        return false;
    const DownloadManager* manager = Pellucor::GetInstance()->GetDownloadManager();
    return manager && manager->HasPackageKeys();
}

void PreferencesDialog::OnTimer()
{
    // A listed package keeps the folder it was added with (its record keeps it for the next start
    // too), so the location may change under it: the notice only says that it stays.
    if (m_listedNotice)
        m_listedNotice->SetVisible(AreDownloadsListed());
}

void PreferencesDialog::BrowseDownloadLocation()
{
    const SString message = Translate(kChooseLocationKey);
    // The chooser starts at the folder in the box, or at the stored one when the skin has no box.
    const SString start = m_locationBox ? SString(m_locationBox->GetText().c_str()) : DownloadLocationPath();
    SString chosen;
    // When no folder comes back, the preference and the box stay as they were.
    if (!ChooseFolder(message, message, start, chosen))
        return;

    SString problem;
    // Checked before storing, so a refused folder never replaces the working one; problem carries
    // the reason into the message.
    if (!IsUsableDownloadFolder(chosen, problem)) {
        ShowMessageBox(kUnusableDownloadFolderTitle, problem + kChooseAnotherDownloadFolder);
        return;
    }
    // The box shows what the preference holds, so a folder it could not keep is never shown as
    // the location while downloads go on to the old one.
    const bool stored = StoreDownloadLocationPath(chosen);
    // Done whether or not the save worked, and before the message, so the box already shows the
    // location in force while the user reads it.
    ShowStoredLocation();
    if (!stored)
        ShowMessageBox(kUnusableDownloadFolderTitle,
                       "The download location could not be saved." + SString(kChooseAnotherDownloadFolder));
}
