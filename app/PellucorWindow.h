#pragma once

// The application's only window. It loads the main panel skin (toolbar, page area, footer),
// makes the two pages and the dialogs once, switches between the pages, shows one dialog at a
// time over them, keeps the dialogs centred, remembers its size under "WindowSize", watches the
// installed-products registry for installers' changes and hands descriptor files to the
// downloads page. Its menus and the numbered commands they send are in PellucorWindowMenus.cpp.
//
// A page or dialog that could not be made is left null; every use tests for that. Main thread
// only.

#include "app/AppCommands.h"
#include "app/InspectorWindow.h"
#include "app/dialogs/ConnectionDialog.h"
#include "app/dialogs/DeveloperDialog.h"
#include "app/dialogs/HistoryDialog.h"
#include "app/dialogs/LocalSystemScanDialog.h"
#include "app/dialogs/LoginDialog.h"
#include "app/dialogs/MultipleVersionsDialog.h"
#include "app/dialogs/PellucorDialog.h"
#include "app/dialogs/PreferencesDialog.h"
#include "app/dialogs/SupportRequestDialog.h"
#include "app/pages/InstalledProductsPanel.h"
#include "app/panels/FooterPanel.h"
#include "app/panels/Toolbar.h"
#include "foundation/text/SString.h"
#include "foundation/threads/VStopWatch.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/timer/CAutoTimerCallback.h"
#include "gui/gtk/SMenuBar.h"
#include "gui/gtk/VWindow.h"
#include "gui/gtk/VWindowDelegate.h"

#include <cstdint>
#include <functional>
#include <vector>

class PellucorWindow : public VCtrl::VWindow,
                       public VCtrl::VWindowDelegate,
                       public VCtrl::CAutoTimerCallback,
                       public VCtrl::ICtrlListener {
    V_DECLARE_CLASS(PellucorWindow)

public:
    // Commands of the menus, the toolbar and the pages (AppCommands.h), named here as members.
    using enum AppCommand;

    static constexpr const char* kWindowSizeKey = "WindowSize";
    static constexpr const char* kInstalledProductsPath = "zarnworks/zarnpellucor/installedproducts";
    static constexpr const char* kUserManualPath = "/manuals/ZRNPL/Zarn Pellucor User Manual.pdf";
    static constexpr double kRegistryCheckSeconds = 10.0;

    using VCtrl::VWindow::Create;

    PellucorWindow();
    ~PellucorWindow() override;

    // --- Window delegate ---
    void MenuCommand(VCtrl::VWindow* window, int commandId) override;
    void WindowResized(const VCtrl::TSize<int>& size, VCtrl::VWindow* window) override;
    void WindowMoved(const VCtrl::TPoint<int>& position, VCtrl::VWindow* window) override;
    void WindowDeminiaturized(VCtrl::VWindow* window) override;
    void WindowOpened(VCtrl::VWindow* window) override;
    bool WindowShouldClose(VCtrl::VWindow* window) override;
    void OnTimer() override;
    void HandleControlEvent(const VCtrl::CtrlEvent& event) override;
    virtual void SetMenuItemEnabled(const VFoundation::SString& menuTitle, AppCommand command, bool enabled);

    // --- Pages and dialogs ---
    void ShowProductsView();
    void ShowDownloadsView();
    void HideAllDialogs();
    void StartLocalSystemScan();
    // Lists every installed copy of the products whose copies disagree on their version and
    // shows the dialog, with the menus and the product selection off until it closes.
    void ShowMultipleVersionsDialog();
    // The products page takes the controller's current product list (nothing without the page).
    void ReloadProductsPage();
    // Descriptor files handed over by the desktop or a second instance. Files that come before
    // the downloads page can take them are kept and handed over once it can.
    void OpenDownloadFiles(const std::vector<VFoundation::SString>& paths);
    const std::vector<VFoundation::SString>& GetWaitingDownloadFiles() const { return m_waitingDownloadFiles; }
    void ReleaseDownloadsPanel();
    void SetToolTipControl(VFoundation::VObjectRef<VCtrl::Ctrl> tooltip);

    // --- Menus and commands ---
    void BuildAppMenus();
    void EnableMenus(bool enabled);
    void ShowAboutBox();
    void OpenHelp();
    void ConfirmLogout();
    // Opens the developer's inspector beside the window, or brings it to the front.
    void OpenInspector();
    // The Help address: the content server's base and the manual's path, blanks as "%20".
    static VFoundation::SString HelpAddress(const VFoundation::SString& contentServerBase);

    // What ends the run loop once the window has closed, and what runs the Quit path.
    void SetStopRunLoop(std::function<void()> stop) { m_stopRunLoop = std::move(stop); }
    void SetQuit(std::function<void()> quit) { m_quit = std::move(quit); }

    // For the start-up and the tests.
    VCtrl::SMenuBar& GetMenuBar() { return m_menuBar; }
    VCtrl::CtrlPanel* GetPageArea() const { return m_pageArea; }
    Toolbar* GetToolbar() const { return m_toolbar; }
    FooterPanel* GetFooter() const { return m_footer; }
    InstalledProductsPanel* GetProductsPage() const { return m_productsPage.Get(); }
    VCtrl::Ctrl* GetDownloadsPage() const { return m_downloadsPage.Get(); }
    PellucorDialog* GetMessageDialog() const { return m_messageDialog.Get(); }
    LoginDialog* GetLoginDialog() const { return m_loginDialog.Get(); }
    LogoutDialog* GetLogoutDialog() const { return m_logoutDialog.Get(); }
    ConnectionDialog* GetConnectionDialog() const { return m_connectionDialog.Get(); }
    MultipleVersionsDialog* GetMultipleVersionsDialog() const { return m_multipleVersionsDialog.Get(); }
    LocalSystemScanDialog* GetScanDialog() const { return m_scanDialog.Get(); }
    PreferencesDialog* GetPreferencesDialog() const { return m_preferencesDialog.Get(); }
    DeveloperDialog* GetDeveloperDialog() const { return m_developerDialog.Get(); }
    HistoryDialog* GetHistoryDialog() const { return m_historyDialog.Get(); }
    InspectorWindow* GetInspector() const { return m_inspector.Get(); }
    bool IsRescanPending() const { return m_rescanPending; }
    int32_t GetInstalledProductsCount() const { return m_installedProductsCount; }

    // The stored "WindowSize" as the window's rectangle: 1150 x 600 at (0, 0) when absent, the
    // four numbers read from it otherwise (missing or negative ones count as 0).
    static VCtrl::TRect<int> StoredWindowRect();
    static int32_t CountInstalledProducts();

    // The process-wide main window (null outside the run).
    static PellucorWindow* GetMainWindow();
    static void SetMainWindow(PellucorWindow* window);

protected:
    // Seconds since the registry was last compared (tests replace the clock).
    virtual double RegistryElapsedSeconds() const { return m_registryStopWatch.GetElapsedSeconds(); }

private:
    enum Page { kProductsPage, kDownloadsPage };
    void ShowPage(Page page);
    void BuildMainPanel();
    void BuildPages();
    void BuildDialogs();
    // Takes every dialog down and shows this one, with the menus and the selection off.
    void ShowOnlyDialog(DialogBase* dialog);
    // After a dialog that leaves the window as it found it (one whose request failed, the
    // preferences): the page that was on show before it, as it was then (its menus and buttons
    // on, the products listed again).
    void ReturnToTheShownPage();
    void RunSignInFlow();
    void TellTheKeyringKeptTheSessionBack();
    // The controller ended the session on an account answer: the products page and the
    // account displays follow at once.
    void SessionEnded();
    void RefreshAccountDisplays();
    void SetPageSelection(bool enabled);
    void Relayout(const VCtrl::TSize<int>& size);
    std::vector<DialogBase*> AllDialogs() const;
    void CheckInstalledProducts();
    void HandDownloadFilesOver();
    bool IsOnline() const;
    bool IsSignedIn() const;

    FooterPanel* m_footer = nullptr;
    Toolbar* m_toolbar = nullptr;
    VCtrl::CtrlPanel* m_pageArea = nullptr;
    VFoundation::VObjectRef<VCtrl::CtrlPanel> m_mainPanel;
    VFoundation::VObjectRef<InstalledProductsPanel> m_productsPage;
    VFoundation::VObjectRef<VCtrl::Ctrl> m_downloadsPage;
    VFoundation::VObjectRef<PellucorDialog> m_messageDialog;
    VFoundation::VObjectRef<LoginDialog> m_loginDialog;
    VFoundation::VObjectRef<LogoutDialog> m_logoutDialog;
    VFoundation::VObjectRef<ConnectionDialog> m_connectionDialog;
    VFoundation::VObjectRef<LocalSystemScanDialog> m_scanDialog;
    VFoundation::VObjectRef<SupportRequestDialog> m_supportDialog;
    VFoundation::VObjectRef<MultipleVersionsDialog> m_multipleVersionsDialog;
    VFoundation::VObjectRef<PreferencesDialog> m_preferencesDialog;
    VFoundation::VObjectRef<DeveloperDialog> m_developerDialog;
    VFoundation::VObjectRef<HistoryDialog> m_historyDialog;
    VFoundation::VObjectRef<InspectorWindow> m_inspector;
    VCtrl::SMenuBar m_menuBar;
    VFoundation::VStopWatch m_registryStopWatch;
    int32_t m_installedProductsCount = 0;
    bool m_rescanPending = false;
    std::vector<VFoundation::SString> m_waitingDownloadFiles;
    std::function<void()> m_stopRunLoop;
    std::function<void()> m_quit;
};
