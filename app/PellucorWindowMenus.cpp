// The main window's command layer: its menus, which items are enabled when, the numbered
// commands and the small flows built on them (About, Help, sign-out).

#include "app/ApplicationPreferences.h"
#include "app/Language.h"
#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/PellucorWindow.h"
#include "app/pages/DownloadsPanel.h"
#include "app/products/ShellServices.h"
#include "app/products/SoftwareVersion.h"
#include "foundation/internet/CurlClient.h"
#include "foundation/internet/VURL.h"
#include "foundation/system/ApplicationEnvironment.h"

#include <gtk/gtk.h>

using VCtrl::MenuDescription;
using VCtrl::MenuItemDescription;
using VFoundation::SString;

namespace {

constexpr const char* kApplicationMenuTitle = "Zarn Pellucor";
constexpr const char* kSeparator = "---";
constexpr bool kShift = true;
constexpr bool kOption = true;

MenuDescription Menu(const SString& title, std::vector<MenuItemDescription> items)
{
    MenuDescription menu;
    menu.title = title;
    menu.items = std::move(items);
    return menu;
}

MenuItemDescription CommandItem(const SString& title, AppCommand command, int key = -1, bool shift = false,
                                bool option = false)
{
    return MenuItemDescription(title, CommandId(command), key, shift, key > 0, option, false);
}

MenuItemDescription Separator() { return MenuItemDescription(kSeparator, 0); }

bool IsDeveloperMode()
{
    const SString mode = ReadAppPreference("DeveloperMode", "false");
    return mode == "true" || mode == "True";
}

} // namespace

void PellucorWindow::BuildAppMenus()
{
    if (m_menuBar.root)
        return;
    // The application menu first, "Window" and "Help" last, the application's own menus between.
    m_menuBar.menus.push_back(Menu(kApplicationMenuTitle, {
                                                              CommandItem(Translate("About Zarn Pellucor"), kAbout),
                                                              CommandItem("Preferences...", kPreferences),
                                                              Separator(),
                                                              CommandItem(Translate("Quit"), kQuit, 'q'),
                                                          }));
    m_menuBar.menus.push_back(
        Menu(Translate("Products"), {
                                        CommandItem("Refresh Products List...", kRefreshProducts),
                                        Separator(),
                                        CommandItem(Translate("Open Download Ticket"), kOpenDownloadTicket, 'o'),
                                    }));
    m_menuBar.menus.push_back(Menu(Translate("User"), {
                                                          CommandItem(Translate("Log In"), kLogIn),
                                                          CommandItem(Translate("Log Out"), kLogOut),
                                                      }));
    std::vector<MenuItemDescription> view{
        CommandItem(Translate(Toolbar::kProductsPageCaption), kShowProducts, 'l'),
        CommandItem(Translate("Downloads"), kShowDownloads, 'd'),
        Separator(),
        CommandItem(Translate("Download History"), kDownloadHistory, 'j'),
    };
    if (IsDeveloperMode()) {
        view.push_back(Separator());
        view.push_back(CommandItem("Developer console", kDeveloperConsole, 'd', kShift, kOption));
        view.push_back(CommandItem("Inspector", kInspector, 'i', kShift));
    }
    m_menuBar.menus.push_back(Menu(Translate("View"), std::move(view)));
    m_menuBar.menus.push_back(Menu("Window", {CommandItem(Translate("Minimize"), kMinimize)}));
    m_menuBar.menus.push_back(Menu("Help", {CommandItem(Translate("Zarn Pellucor Help"), kHelp)}));
    m_menuBar.Create();
}

void PellucorWindow::EnableMenus(bool enabled)
{
    const bool online = IsOnline();
    const bool signedIn = IsSignedIn();
    SetMenuItemEnabled(kApplicationMenuTitle, kPreferences, enabled);
    SetMenuItemEnabled(kApplicationMenuTitle, kAbout, enabled);
    const SString products = Translate("Products");
    SetMenuItemEnabled(products, kRefreshProducts, enabled);
    SetMenuItemEnabled(products, kOpenDownloadTicket, enabled && online);
    const SString view = Translate("View");
    SetMenuItemEnabled(view, kShowProducts, enabled);
    SetMenuItemEnabled(view, kShowDownloads, enabled && online);
    SetMenuItemEnabled(view, kDownloadHistory, enabled);
    const SString user = Translate("User");
    SetMenuItemEnabled(user, kLogIn, enabled && !(online && signedIn));
    SetMenuItemEnabled(user, kLogOut, enabled && online && signedIn);
    if (m_toolbar)
        m_toolbar->EnablePageButtons(enabled);
}

void PellucorWindow::SetMenuItemEnabled(const SString& menuTitle, AppCommand command, bool enabled)
{
    const int commandId = CommandId(command);
    for (MenuDescription& menu : m_menuBar.menus) {
        if (menu.title != menuTitle || !menu.menu)
            continue;
        menu.menu->SetItemEnabled(commandId, enabled);
        for (MenuItemDescription& item : menu.items) {
            if (item.submenu)
                item.submenu->SetItemEnabled(commandId, enabled);
        }
    }
}

void PellucorWindow::MenuCommand(VCtrl::VWindow*, int commandId)
{
    switch (static_cast<AppCommand>(commandId)) {
    case kPreferences: ShowOnlyDialog(m_preferencesDialog.Get()); break;
    case kAbout: ShowAboutBox(); break;
    case kHelp: OpenHelp(); break;
    case kShowProducts: ShowProductsView(); break;
    case kShowDownloads: ShowDownloadsView(); break;
    case kDeveloperConsole: ShowOnlyDialog(m_developerDialog.Get()); break;
    case kInspector:
        if (IsDeveloperMode())
            OpenInspector();
        break;
    case kDownloadHistory:
        // Shown over the downloads page with the menus already on again; no other dialog hides.
        EnableMenus(false);
        SetPageSelection(false);
        ShowDownloadsView();
        if (m_historyDialog)
            m_historyDialog->ShowDialog();
        break;
    case kCloseWindow:
        if (GetDelegate() && GetDelegate()->WindowShouldClose(this))
            OrderOutAfterClose();
        break;
    case kRefreshProducts: StartLocalSystemScan(); break;
    case kScanSystem:
        ShowProductsView();
        StartLocalSystemScan();
        break;
    case kOpenDownloadTicket:
        if (m_downloadsPage && DownloadsPanel::OpenDownloadTickets())
            ShowDownloadsView();
        break;
    case kLogIn: ShowOnlyDialog(m_loginDialog.Get()); break;
    case kLogOut: ConfirmLogout(); break;
    case kQuit:
        if (m_quit)
            m_quit();
        break;
    case kMinimize:
        if (GetWindowHandle().window)
            gtk_window_iconify(GTK_WINDOW(GetWindowHandle().window));
        break;
    default: break;
    }
    if (GetRoot())
        GetRoot()->Invalidate();
}

void PellucorWindow::HandleControlEvent(const VCtrl::CtrlEvent& event)
{
    if (event.GetType() != VCtrl::CtrlEvent::eAction)
        return;
    const VCtrl::Ctrl* source = event.GetSource();
    const int result = event.GetValue().GetInt();
    if (source && source == m_connectionDialog.Get()) {
        if (IsOnline())
            Pellucor::GetInstance()->RefreshUserDetails([this] { RunSignInFlow(); });
    } else if (source && source == m_messageDialog.Get()) {
        m_messageDialog->HideDialog();
        EnableMenus(true);
        SetPageSelection(true);
    } else if (source && source == m_loginDialog.Get()) {
        RefreshAccountDisplays();
        StartLocalSystemScan();
    } else if (source && source == m_logoutDialog.Get()) {
        if (result != LogoutDialog::kSignedOut && IsSignedIn()) {
            // The session goes on (the dialog has said why): the window is the user's again. A
            // sign-out that failed only to tell the server has still ended it here: signed out.
            ReturnToTheShownPage();
            return;
        }
        if (m_productsPage)
            m_productsPage->ClearProducts();
        RefreshAccountDisplays();
        ShowOnlyDialog(m_loginDialog.Get());
    } else if (source && source == m_scanDialog.Get()) {
        ReloadProductsPage();
        ShowProductsView();
        // The scan found the session ended: the user signs in again.
        if (IsOnline() && !IsSignedIn())
            ShowOnlyDialog(m_loginDialog.Get());
    } else if (source && source == m_supportDialog.Get()) {
        StartLocalSystemScan();
    } else if (source && source == m_multipleVersionsDialog.Get()) {
        StartLocalSystemScan();
    } else if (source && source == m_preferencesDialog.Get()) {
        // The location chosen there is for what the user does next on the page they came from:
        // a refused row's retry with its play button, as its words say.
        ReturnToTheShownPage();
    } else if (source && source == m_developerDialog.Get()) {
        ShowProductsView();
    } else if (source && source == m_historyDialog.Get()) {
        if (IsOnline())
            ShowDownloadsView();
        else
            ShowProductsView();
    }
}

void PellucorWindow::RefreshAccountDisplays()
{
    if (m_footer)
        m_footer->UpdateStatus();
    if (m_toolbar)
        m_toolbar->UpdateDownloadsButton();
}

void PellucorWindow::SessionEnded()
{
    if (m_productsPage)
        m_productsPage->ClearProducts();
    RefreshAccountDisplays();
}

void PellucorWindow::RunSignInFlow()
{
    RefreshAccountDisplays();
    if (Pellucor::GetInstance()->KeyringKeptTheSessionBack())
        TellTheKeyringKeptTheSessionBack();
    else if (IsOnline() && IsSignedIn())
        StartLocalSystemScan();
    else
        ShowOnlyDialog(m_loginDialog.Get());
}

// The user closed the keyring's password prompt (or the keyring did not answer): that is the
// answer for this check, so no scan asks the keyring again at once. The window says why and is the
// user's again: signed in, over its page; signed out, with the sign-in dialog. Only a signed-in
// window knows that a session is stored; at a start the store the keyring keeps locked may hold
// none of this application's (another program's, what an earlier version left at its sign-out).
void PellucorWindow::TellTheKeyringKeptTheSessionBack()
{
    ShowMessageBox(IsSignedIn() ? "Your stored session is locked in the keyring" : "The keyring did not open",
                   KeyringRefusedText());
    if (IsSignedIn())
        ReturnToTheShownPage();
    else
        ShowOnlyDialog(m_loginDialog.Get());
}

void PellucorWindow::ShowOnlyDialog(DialogBase* dialog)
{
    HideAllDialogs();
    EnableMenus(false);
    SetPageSelection(false);
    if (dialog)
        dialog->ShowDialog();
}

void PellucorWindow::ShowAboutBox()
{
    HideAllDialogs();
    EnableMenus(false);
    SetPageSelection(false);
    SString build = "64 bit";
    if (IsAppSwitchOn(kUseStagingApiKey))
        build += " (STAGING API)";
    // The bundle description lies in "Contents" beside the executable.
    SString bundle = VFoundation::GetExecutablePath();
    bundle.RemoveLastPathComponent();
    const SString version = SoftwareVersion::ReadFromBundle(bundle).ToString();
    const SString text = SString(" ~Zarn Pellucor~") + build + "~Version " + version;
    if (!m_messageDialog)
        return;
    m_messageDialog->SetMessage(669, "About", VFoundation::VString(text.c_str()), this, Translate("Done"), "", "");
    m_messageDialog->SetLabelStyle(PellucorDialog::GetLabelStyle(true, true));
    m_messageDialog->ShowDialog();
}

SString PellucorWindow::HelpAddress(const SString& contentServerBase)
{
    std::string address = contentServerBase.Str() + kUserManualPath;
    VInternet::ReplaceAll(address, " ", "%20");
    return address;
}

void PellucorWindow::OpenHelp()
{
    const SString address = HelpAddress(Pellucor::ContentServerUrl());
    // Only web addresses go to the browser: the base is configuration.
    if (!address.StartsWith("https://", SString::kIgnoreCase) && !address.StartsWith("http://", SString::kIgnoreCase))
        return;
    VInternet::VURL::OpenURLWithDefaultBrowser(address.c_str(), nullptr);
}

void PellucorWindow::OpenInspector()
{
    if (!m_inspector)
        m_inspector = VFoundation::VObjectRef<InspectorWindow>(new InspectorWindow(this));
    m_inspector->Open();
}

void PellucorWindow::ConfirmLogout()
{
    if (!ConfirmYesNo(Translate("Do you want to log out and continue?")))
        return;
    if (m_productsPage)
        m_productsPage->ClearProducts();
    ShowOnlyDialog(m_logoutDialog.Get());
}
