#include "app/dialogs/PreferencesDialog.h"
#include "app/DownloadLocation.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "app/Language.h"
#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/WellKnownPaths.h"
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
    BindButton(this, m_browseButton, "BrowseButton", [this](const CtrlEvent&) { BrowseDownloadLocation(); });
    m_lockedLabel = VCtrl::FindNamedControl<CtrlLabel>(this, "LockedLabel");

    ShowStoredLocation();
    if (m_locationLabel)
        m_locationLabel->SetText(Translate("Download location"));
    if (m_titleLabel)
        m_titleLabel->SetText(Translate("Preferences"));
    if (m_doneButton)
        m_doneButton->SetText(Translate("Done"));
    if (m_lockedLabel)
        m_lockedLabel->SetVisible(false);
}

void PreferencesDialog::ShowDialog()
{
    ShowStoredLocation();
    DialogBase::ShowDialog();
}

void PreferencesDialog::ShowStoredLocation()
{
    if (m_locationBox)
        m_locationBox->SetText(VString(DownloadLocationPath().c_str()));
}

bool PreferencesDialog::IsLocationLocked()
{
    if (!Pellucor::HasInstance())
        return false;
    const DownloadManager* manager = Pellucor::GetInstance()->GetDownloadManager();
    return manager && manager->HasPackageKeys();
}

void PreferencesDialog::OnTimer()
{
    // Any listed package locks the location, finished ones too, until the downloads page clears
    // it: a package keeps the folder it was added with.
    const bool locked = IsLocationLocked();
    if (m_browseButton)
        m_browseButton->SetEnabled(!locked);
    if (m_locationBox)
        m_locationBox->SetEnabled(!locked);
    if (m_lockedLabel)
        m_lockedLabel->SetVisible(locked);
}

bool PreferencesDialog::IsUsableDownloadFolder(const SString& folder, SString& problem)
{
    bool isDirectory = false;
    if (!folder.StartsWith("/"))
        problem = VFoundation::FormatString("\"%s\" is not the full path of a folder.", folder.c_str());
    else if (!VFoundation::FileExists(folder, &isDirectory))
        problem = VFoundation::FormatString("The folder \"%s\" does not exist.", folder.c_str());
    else if (!isDirectory)
        problem = VFoundation::FormatString("\"%s\" is not a folder.", folder.c_str());
    else if (access(folder.c_str(), W_OK | X_OK) != 0)
        problem = VFoundation::FormatString("Zarn Pellucor may not write into the folder \"%s\".", folder.c_str());
    else if (IsHomeFolder(folder))
        problem = VFoundation::FormatString(
            "\"%s\" is your home folder, where downloads could replace your own settings.", folder.c_str());
    else if (HasHiddenFolder(folder))
        problem = VFoundation::FormatString("\"%s\" is a hidden folder.", folder.c_str());
    else
        return true;
    return false;
}

namespace {

std::string Resolved(const SString& folder)
{
    char resolved[PATH_MAX];
    return realpath(folder.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool HasHiddenComponent(const std::string& path)
{
    return path.rfind(".", 0) == 0 || path.find("/.") != std::string::npos;
}

} // namespace

bool PreferencesDialog::IsHomeFolder(const SString& folder)
{
    const std::string home = Resolved(VFoundation::GetHomeDirectory());
    return !home.empty() && Resolved(folder) == home;
}

bool PreferencesDialog::HasHiddenFolder(const SString& folder)
{
    return HasHiddenComponent(folder.Str()) || HasHiddenComponent(Resolved(folder));
}

void PreferencesDialog::BrowseDownloadLocation()
{
    // The button is disabled while the location is locked; a press that came before the tick
    // that disabled it changes nothing either.
    if (IsLocationLocked())
        return;
    const SString message = Translate(kChooseLocationKey);
    const SString start = m_locationBox ? SString(m_locationBox->GetText().c_str()) : DownloadLocationPath();
    SString chosen;
    if (!ChooseFolder(message, message, start, chosen))
        return;

    SString problem;
    if (!IsUsableDownloadFolder(chosen, problem)) {
        ShowMessageBox(kUnusableFolderTitle, problem + " Please choose another download location.");
        return;
    }
    if (m_locationBox)
        m_locationBox->SetText(VString(chosen.c_str()));
    StoreDownloadLocationPath(chosen);
}
