/*
 * Builds the window's contents when it opens and then steers what is on show from window events
 * and a timer. WindowOpened runs the build steps in a fixed order, because the pages need the page
 * area found in the main panel and waiting download files need the downloads page. Page changes go
 * through ShowPage, which brings toolbar, menus, product selection, pages and footer into step.
 * Each timer call flushes the log and compares the number of installed products with the last
 * known one; a difference sets a flag, and the rescan starts once no dialog is in the way.
 */
#include "app/PellucorWindow.h"

#include "app/ApplicationPreferences.h"
#include "app/LogFile.h"
#include "app/Pellucor.h"
#include "app/WellKnownPaths.h"
#include "app/downloads/UnfinishedDownloads.h"
#include "app/pages/DownloadsPanel.h"
#include "app/products/SkuCatalogue.h"
#include "foundation/system/Preferences.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/GeometryText.h"

#include <algorithm>

using VCtrl::Ctrl;
using VCtrl::CtrlPanel;
using VCtrl::TRect;
using VCtrl::TSize;
using VFoundation::SString;
using VFoundation::VObjectRef;

namespace {

// A borrowed pointer: SetMainWindow only stores it, and ClearMainWindow, handed to the class
// registration below, only nulls it. Neither deletes the window.
PellucorWindow* g_mainWindow = nullptr;

void ClearMainWindow() { g_mainWindow = nullptr; }

constexpr int kDefaultWidth = 1150;
constexpr int kDefaultHeight = 600;
// Stands for "nothing stored" when the preference is read, so that StoredWindowRect can tell an
// absent size from one it has to parse.
constexpr const char* kNoRect = "No-Rect";

} // namespace

void PellucorWindow::CreateInstance(VObjectRef<VFoundation::VObject>& out)
{
    out = VObjectRef<VFoundation::VObject>(new PellucorWindow());
}
V_IMPLEMENT_CLASS(PellucorWindow, "PellucorWindow", &VCtrl::VWindow::GetStaticClass, &ClearMainWindow, nullptr)

PellucorWindow* PellucorWindow::GetMainWindow() { return g_mainWindow; }

void PellucorWindow::SetMainWindow(PellucorWindow* window) { g_mainWindow = window; }

PellucorWindow::PellucorWindow()
    : VCtrl::VWindow(nullptr, GetStaticClass()),
      CAutoTimerCallback(1),
      m_registryStopWatch(true)
{
    m_menuBar.window = this;
    SetDelegate(this);
    // The starting point for CheckInstalledProducts: only a count that differs from this one leads
    // to a rescan.
    m_installedProductsCount = CountInstalledProducts();
}

PellucorWindow::~PellucorWindow()
{
    // The listener set in WindowOpened captures this window, so it has to be taken back before the
    // window is gone. The controller may not exist, hence the test.
    if (Pellucor::HasInstance())
        Pellucor::GetInstance()->SetSessionEndedListener(nullptr);
    // The message dialog is registered process-wide. It is withdrawn only if the registered one is
    // this window's, so another one's registration stays.
    if (PellucorDialog::GetMessageDialog() == m_messageDialog.Get())
        PellucorDialog::SetMessageDialog(nullptr);
    m_inspector.Reset(); // it follows this window's root
    m_menuBar.root.reset();
    for (DialogBase* dialog : AllDialogs())
        dialog->SetHost(nullptr);
    // Its scan server stops (and waits for a running scan) before anything else goes.
    m_developerDialog.Reset();
}

TRect<int> PellucorWindow::StoredWindowRect()
{
    TRect<int> rect(0, 0, kDefaultWidth, kDefaultHeight);
    const SString stored = ReadAppPreference(kWindowSizeKey, kNoRect);
    // With nothing stored the rectangle stays (0, 0, 1150, 600); otherwise the stored text is
    // parsed over it.
    if (stored != kNoRect)
        VCtrl::ParseRect(rect, stored);
    return rect;
}

int32_t PellucorWindow::CountInstalledProducts()
{
    return static_cast<int32_t>(VFoundation::GetPreferencesUnderPath(kInstalledProductsPath).size());
}

// ---- Opening: the main panel, the pages, the dialogs ----

void PellucorWindow::WindowOpened(VCtrl::VWindow*)
{
    VCtrl::CtrlRoot* root = GetRoot();
    if (!root)
        return;
    // The footer pointer marks the main panel as built, so opening the window again does not load
    // the skin a second time.
    if (!m_footer)
        BuildMainPanel();
    BuildPages();
    BuildDialogs();

    // The order matters: ShowProductsView turns the menus and the product selection on, so they
    // are turned off after it. The other way round they would be usable during the connection
    // check.
    ShowProductsView();
    HideAllDialogs();
    EnableMenus(false);
    SetPageSelection(false);
    // The check starts when the dialog has slid in; its result runs the sign-in flow.
    if (m_connectionDialog)
        m_connectionDialog->ShowDialog();

    // Stretches the page area from the left edge across the root's full width; its top and height
    // stay as they were.
    if (m_pageArea) {
        const TRect<int> area = m_pageArea->GetRect();
        m_pageArea->SetBounds(0, area.y, root->GetRect().w, area.h);
        m_pageArea->RefreshLayout();
    }
    root->Invalidate();
    // Counts the seconds to the first registry check from the opening, not from the window's
    // construction.
    m_registryStopWatch.Restart();

    if (Pellucor::HasInstance()) {
        Pellucor* controller = Pellucor::GetInstance();
        controller->SetSessionEndedListener([this] { SessionEnded(); });
        if (Pellucor::IsDetailedErrorLoggingEnabled()) {
            LogFile* log = controller->GetLogFile();
            log->WriteLine(Pellucor::kFrameLine);
            log->WriteLine("About to refresh user details");
            log->WriteLine(Pellucor::kFrameLine);
        }
        // The answer comes through a callback, which updates only the footer; the sign-in flow
        // hangs on the connection dialog's result instead.
        controller->RefreshUserDetails([this] {
            if (m_footer)
                m_footer->UpdateStatus();
        });
    }
}

void PellucorWindow::BuildMainPanel()
{
    VCtrl::CtrlRoot* root = GetRoot();
    VCtrl::VObjectRef<VCtrl::CtrlStyle> menuStyle = VCtrl::CtrlStyle::FindStyleByName("MenuStyle");
    root->GetContextMenu(true, true, true, menuStyle);

    m_mainPanel = CtrlPanel::New();
    m_mainPanel->LoadSkinFile(VFoundation::VString(ResourcesPath().WithPathComponent("MainPanel.skin")), false, false,
                              false, false);
    m_mainPanel->Setup(0, TRect<int>(0, 0, root->GetRect().w, root->GetRect().h), root, nullptr);

    // The three controls found here are borrowed from the panel that m_mainPanel holds. One that
    // the skin lacks leaves its member null. The class passed to each search is what the cast
    // after it relies on.
    Ctrl* found = nullptr;
    if (VCtrl::FindControl(found, m_mainPanel.Get(), "Footer", 0, FooterPanel::GetStaticClass(), nullptr))
        m_footer = static_cast<FooterPanel*>(found);
    if (VCtrl::FindControl(found, m_mainPanel.Get(), "Toolbar", 0, Toolbar::GetStaticClass(), nullptr))
        m_toolbar = static_cast<Toolbar*>(found);
    if (m_toolbar)
        m_toolbar->SetCommandReceiver(this);
    if (VCtrl::FindControl(found, m_mainPanel.Get(), "MainPanel", 0, CtrlPanel::GetStaticClass(), nullptr))
        m_pageArea = static_cast<CtrlPanel*>(found);
}

void PellucorWindow::BuildPages()
{
    if (!m_pageArea)
        return;
    // Pages are children of the page area, so their rectangle starts at (0, 0) whatever the area's
    // own position in the window.
    const TRect<int> area(0, 0, m_pageArea->GetRect().w, m_pageArea->GetRect().h);
    if (!m_productsPage) {
        m_productsPage = InstalledProductsPanel::Create();
        if (m_productsPage) {
            m_productsPage->Setup(0, area, m_pageArea, nullptr);
            // Starts hidden; ShowPage decides which page is seen.
            m_productsPage->SetVisibleAndEnabled(false);
            m_productsPage->SetWindowDelegate(this);
            m_productsPage->SetShowMultipleVersions([this] { ShowMultipleVersionsDialog(); });
        }
    }
    // The downloads page drives the download engine from now on, shown or not.
    if (!m_downloadsPage) {
        m_downloadsPage = VObjectRef<Ctrl>(DownloadsPanel::Create().Get());
        if (m_downloadsPage) {
            m_downloadsPage->SetAnchorStretch(3);
            m_downloadsPage->Setup(0, area, m_pageArea, nullptr);
            m_downloadsPage->SetVisibleAndEnabled(false);
        }
    }
    // Descriptor files may have come in before the downloads page existed; they are handed over
    // now that it can take them.
    HandDownloadFilesOver();
}

void PellucorWindow::BuildDialogs()
{
    // The message dialog is made first and marks the whole set as made, so a second opening keeps
    // the existing dialogs.
    if (m_messageDialog)
        return;
    m_messageDialog = PellucorDialog::Create();
    if (m_messageDialog)
        m_messageDialog->SetHost(VObjectRef<Ctrl>(GetRoot()));
    PellucorDialog::SetMessageDialog(m_messageDialog.Get());
    // Gives a dialog its host and makes this window its listener, which is how its result reaches
    // HandleControlEvent. The message dialog does not go through here: ShowAboutBox passes the
    // window along with the message.
    const auto attach = [this](DialogBase* dialog) {
        if (!dialog)
            return;
        dialog->SetHost(VObjectRef<Ctrl>(GetRoot()));
        dialog->SetListener(this, VCtrl::CtrlEvent::GetDefaultListenerMask());
    };
    m_preferencesDialog = PreferencesDialog::Create();
    attach(m_preferencesDialog.Get());
    m_loginDialog = LoginDialog::Create();
    attach(m_loginDialog.Get());
    m_logoutDialog = LogoutDialog::Create();
    attach(m_logoutDialog.Get());
    m_connectionDialog = ConnectionDialog::Create();
    attach(m_connectionDialog.Get());
    m_scanDialog = LocalSystemScanDialog::Create();
    attach(m_scanDialog.Get());
    m_supportDialog = SupportRequestDialog::Create();
    attach(m_supportDialog.Get());
    m_multipleVersionsDialog = MultipleVersionsDialog::Create();
    attach(m_multipleVersionsDialog.Get());
    m_developerDialog = DeveloperDialog::Create();
    attach(m_developerDialog.Get());
    m_historyDialog = HistoryDialog::Create();
    attach(m_historyDialog.Get());
}

// Collects the dialogs that exist, leaving out null ones, so callers can loop without testing. The
// pointers are borrowed from the members and must not be kept beyond them.
std::vector<DialogBase*> PellucorWindow::AllDialogs() const
{
    std::vector<DialogBase*> dialogs;
    for (DialogBase* dialog : std::initializer_list<DialogBase*>{
             m_messageDialog.Get(), m_loginDialog.Get(), m_logoutDialog.Get(), m_connectionDialog.Get(),
             m_scanDialog.Get(), m_supportDialog.Get(), m_preferencesDialog.Get(), m_multipleVersionsDialog.Get(),
             m_developerDialog.Get(), m_historyDialog.Get()}) {
        if (dialog)
            dialogs.push_back(dialog);
    }
    return dialogs;
}

// ---- Pages ----

void PellucorWindow::SetPageSelection(bool enabled)
{
    if (m_productsPage)
        m_productsPage->SetSelectionEnabled(enabled);
}

void PellucorWindow::ReloadProductsPage()
{
    if (m_productsPage)
        m_productsPage->ReloadProducts();
}

void PellucorWindow::ShowProductsView() { ShowPage(kProductsPage); }

void PellucorWindow::ShowDownloadsView() { ShowPage(kDownloadsPage); }

void PellucorWindow::ReturnToTheShownPage()
{
    // A dialog shown over a page leaves that page on show: it is shown again with the menus and
    // buttons, and the products page lists the controller's products, which the request it
    // failed to do (a sign-out) had taken off it.
    const bool downloads = m_downloadsPage && m_downloadsPage->IsVisible();
    ShowPage(downloads ? kDownloadsPage : kProductsPage);
    // ShowPage lists the products again only when it shows the products page, so with the
    // downloads page on show it is done here.
    if (downloads)
        ReloadProductsPage();
}

void PellucorWindow::ShowPage(Page page)
{
    const bool products = page == kProductsPage;
    // The toolbar first: the scan button's state follows the page on show.
    if (m_toolbar)
        m_toolbar->SelectPageButton(products ? Toolbar::kProductsPageName : Toolbar::kDownloadsPageName);
    // Showing a page turns menus and selection on. A caller that wants them off, as under a
    // dialog, must turn them off afterwards.
    EnableMenus(true);
    if (m_productsPage) {
        SetPageSelection(true);
        if (products)
            ReloadProductsPage();
        m_productsPage->SetVisibleAndEnabled(products);
    }
    if (m_downloadsPage)
        m_downloadsPage->SetVisibleAndEnabled(!products);
    if (m_footer)
        m_footer->SetDownloadsMode(!products);
    if (GetRoot())
        GetRoot()->Invalidate();
}

void PellucorWindow::HideAllDialogs()
{
    VCtrl::CtrlRoot* root = GetRoot();
    if (!root)
        return;
    Ctrl::Children dialogs;
    // The dialogs are gathered into a list first and hidden afterwards, so hiding one cannot upset
    // the search through the children.
    root->FindChildrenOfClass(DialogBase::GetStaticClass(), &dialogs, true);
    for (size_t i = 0; i < dialogs.GetCount(); ++i)
        static_cast<DialogBase*>(dialogs.GetAt(i))->HideDialog();
}

void PellucorWindow::StartLocalSystemScan()
{
    // A scan dialog still in the window (on screen or on its way out) is left to finish.
    if (!m_scanDialog || m_scanDialog->GetRoot())
        return;
    // The dialog starts the scan once it has slid in, and reports its end as its result.
    ShowOnlyDialog(m_scanDialog.Get());
}

void PellucorWindow::ShowMultipleVersionsDialog()
{
    HideAllDialogs();
    EnableMenus(false);
    SetPageSelection(false);
    if (!m_multipleVersionsDialog)
        return;
    std::vector<MultipleVersionsDialog::Row> rows;
    if (Pellucor::HasInstance()) {
        for (const Software& product : Pellucor::GetInstance()->GetLocalSystem().products) {
            if (!product.version.IsMultiple())
                continue;
            // One row for each installed copy, all under the product's name: a product with copies
            // 1.0 and 1.2 gives two rows that differ in version and path.
            const SString name = GetProductDescription(product);
            for (const InstalledModule& module : product.modules)
                rows.push_back({name, module.version.ToString(), module.path});
        }
    }
    // Set even when no rows were found, so the dialog is not left with the rows of an earlier
    // call.
    m_multipleVersionsDialog->SetModules(std::move(rows));
    m_multipleVersionsDialog->ShowDialog();
}

void PellucorWindow::OpenDownloadFiles(const std::vector<SString>& paths)
{
    m_waitingDownloadFiles.insert(m_waitingDownloadFiles.end(), paths.begin(), paths.end());
    HandDownloadFilesOver();
}

void PellucorWindow::HandDownloadFilesOver()
{
    // Without the page the paths stay in the waiting list, and BuildPages calls again once it has
    // tried to make the page.
    if (!m_downloadsPage || m_waitingDownloadFiles.empty())
        return;
    std::vector<std::string> descriptors;
    for (const SString& path : m_waitingDownloadFiles) {
        if (path.HasExtension(UnfinishedDownloads::kDescriptorExtension, true))
            descriptors.push_back(path.Str());
    }
    // The list is emptied before the tickets are added, so no path is handed over twice. Paths
    // with another extension are dropped here too: of three paths with two descriptors, two go on
    // and none waits.
    m_waitingDownloadFiles.clear();
    if (!descriptors.empty())
        DownloadsPanel::AddDownloadTickets(descriptors);
}

void PellucorWindow::ReleaseDownloadsPanel()
{
    // The parent has to let go of the page as well, or it would stay in the page area after the
    // member is reset. Files opened from then on wait again.
    if (m_downloadsPage && m_downloadsPage->GetParent())
        m_downloadsPage->GetParent()->RemoveChild(m_downloadsPage.Get());
    m_downloadsPage.Reset();
}

void PellucorWindow::SetToolTipControl(VObjectRef<Ctrl> tooltip)
{
    if (GetRoot())
        GetRoot()->SetToolTipControl(tooltip);
}

// ---- Size, close, timer ----

void PellucorWindow::Relayout(const TSize<int>& size)
{
    VCtrl::CtrlRoot* root = GetRoot();
    if (!root)
        return;
    root->SetBounds(0, 0, size.w, size.h);
    root->Invalidate();
    for (DialogBase* dialog : AllDialogs())
        dialog->RecenterInHost();
}

void PellucorWindow::WindowResized(const TSize<int>& size, VCtrl::VWindow*)
{
    Relayout(size);
    // Only the size is kept, with the origin written as (0, 0), in the form StoredWindowRect reads
    // back.
    WriteAppPreference(kWindowSizeKey, VCtrl::FormatRect(TRect<int>(0, 0, size.w, size.h)));
}

void PellucorWindow::WindowMoved(const VCtrl::TPoint<int>&, VCtrl::VWindow*) {}

// Lays the contents out for the window's present size without storing it, as the size itself was
// not changed by the user here.
void PellucorWindow::WindowDeminiaturized(VCtrl::VWindow*) { Relayout(TSize<int>(GetRect().w, GetRect().h)); }

bool PellucorWindow::WindowShouldClose(VCtrl::VWindow*)
{
    // The dialogs are taken off their host before the window hides and the run loop is told to
    // stop. Returning true lets the close go ahead.
    for (DialogBase* dialog : AllDialogs())
        dialog->SetHost(nullptr);
    Hide();
    if (m_stopRunLoop)
        m_stopRunLoop();
    return true;
}

void PellucorWindow::OnTimer()
{
    if (Pellucor::HasInstance())
        Pellucor::GetInstance()->GetLogFile()->FlushQueue();
    CheckInstalledProducts();
    VCtrl::CtrlRoot* root = GetRoot();
    // A rescan waits while a dialog's backing is in the window, so it does not replace a dialog in
    // use. The flag is cleared first, so one change starts one scan, and the watch, stopped since
    // the change was seen, runs again.
    if (m_rescanPending && root && !root->FindChildByName("DialogPanelBacking", true)) {
        m_rescanPending = false;
        StartLocalSystemScan();
        m_registryStopWatch.Restart();
    }
}

void PellucorWindow::CheckInstalledProducts()
{
    // Compares only after more than ten seconds: at 10.0 it still returns, at 10.5 it goes on. A
    // stopped watch means a rescan is already pending.
    if (!m_registryStopWatch.IsRunning() || RegistryElapsedSeconds() <= kRegistryCheckSeconds)
        return;
    m_registryStopWatch.Stop();
    const int32_t count = CountInstalledProducts();
    if (count == m_installedProductsCount) {
        m_registryStopWatch.Restart();
        return;
    }
    // If the count goes from 3 to 5, 5 becomes the new base and the watch stays stopped until
    // OnTimer has started the rescan.
    m_installedProductsCount = count;
    m_rescanPending = true;
}

// False without a controller, so a caller that gets true may use Pellucor::GetInstance() directly,
// as HandleControlEvent does.
bool PellucorWindow::IsOnline() const { return Pellucor::HasInstance() && Pellucor::GetInstance()->IsOnline(); }

bool PellucorWindow::IsSignedIn() const { return Pellucor::HasInstance() && Pellucor::GetInstance()->IsSignedIn(); }
