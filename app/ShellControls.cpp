#include "app/ShellControls.h"

#include "app/LogFile.h"
#include "app/WellKnownPaths.h"
#include "app/dialogs/ConnectionDialog.h"
#include "app/dialogs/DeveloperDialog.h"
#include "app/dialogs/DialogBase.h"
#include "app/dialogs/HistoryDialog.h"
#include "app/dialogs/LocalSystemScanDialog.h"
#include "app/dialogs/LoginDialog.h"
#include "app/dialogs/MultipleVersionsDialog.h"
#include "app/dialogs/PellucorDialog.h"
#include "app/dialogs/PreferencesDialog.h"
#include "app/dialogs/SupportRequestDialog.h"
#include "app/pages/DownloadPanel.h"
#include "app/pages/DownloadsPanel.h"
#include "app/pages/InstalledProductsPanel.h"
#include "app/panels/FooterPanel.h"
#include "app/panels/Toolbar.h"
#include "app/widgets/DefaultStyledButton.h"
#include "app/widgets/LinkButton.h"
#include "app/widgets/StatusLineLabel.h"
#include "gui/core/Ctrl.h"
#include "gui/core/SkinBindingReport.h"

void RegisterShellControlClasses()
{
    DialogBase::GetStaticClass();
    PellucorDialog::GetStaticClass();
    ConnectionDialog::GetStaticClass();
    LoginDialog::GetStaticClass();
    LogoutDialog::GetStaticClass();
    SupportRequestDialog::GetStaticClass();
    LocalSystemScanDialog::GetStaticClass();
    PreferencesDialog::GetStaticClass();
    DeveloperDialog::GetStaticClass();
    HistoryDialog::GetStaticClass();
    DefaultStyledButton::GetStaticClass();
    LinkButton::GetStaticClass();
    StatusLineLabel::GetStaticClass();
    Toolbar::GetStaticClass();
    FooterPanel::GetStaticClass();
    InstalledProductsPanel::GetStaticClass();
    MultipleVersionsDialog::GetStaticClass();
    DownloadsPanel::GetStaticClass();
    DownloadPanel::GetStaticClass();
    // A skin that lacks a control its panel binds goes in the application's log, where a skin
    // edited by hand is first looked into.
    VCtrl::SetMissingControlReporter([](const VFoundation::SString& skin, const VFoundation::SString& name) {
        LogFile::WriteApplicationLine("Skin " + skin + " has no control named " + name);
    });
}

bool LoadGlobalStyleSheet()
{
    // A passing control reads the sheet: its top-level styles, colours and fonts go into the
    // process-wide registries, and the control itself is thrown away.
    VFoundation::VObjectRef<VCtrl::Ctrl> reader(new VCtrl::Ctrl());
    return reader->LoadSkinFile(VFoundation::VString(ResourcesPath().WithPathComponent("GlobalStyles.skin")),
                                VCtrl::Ctrl::kTakeFromSkin, VCtrl::Ctrl::kTakeFromSkin, VCtrl::Ctrl::kTakeFromSkin,
                                VCtrl::Ctrl::kCreateAsChildren);
}
