// The main window in a real GTK window on the test's own X server, with a stand-in account
// client: which menu items are enabled in which state, the developer console's items, the About
// box, the registry watch held back by a dialog backing, descriptor files, the Help address,
// the stored window size, the products page with the multiple-versions dialog, and the window
// after each dialog whose request fails.

#include "app/ApplicationPreferences.h"
#include "app/ApplicationStartup.h"
#include "app/DesktopHandOff.h"
#include "app/DownloadLocation.h"
#include "app/Language.h"
#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/PellucorWindow.h"
#include "app/ShellControls.h"
#include "app/ShellServicesImpl.h"
#include "app/downloads/DownloadManager.h"
#include "app/pages/DownloadPanel.h"
#include "app/pages/DownloadsPanel.h"
#include "app/products/SkuCatalogue.h"
#include "foundation/system/Preferences.h"
#include "gui/controls/ControlStopwatch.h"
#include "gui/controls/StandardControls.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/tables/CtrlCell.h"
#include "gui/controls/tables/CtrlCellHost.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/tables/CtrlTableViewPanel.h"
#include "gui/controls/text/CtrlSearchBox.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/containers/CtrlButtonGroup.h"
#include "gui/core/panels/CtrlTabPanel.h"
#include "gui/core/timer/CStaticTimer.h"
#include "gui/gtk/GtkNativeMenu.h"
#include "gui/gtk/WindowBackEnd.h"
#include "gui/inspectors/CtrlAttributeInspector.h"
#include "gui/inspectors/CtrlQLZRuntimeObjectPanel.h"
#include "gui/inspectors/CtrlQLZRuntimePanel.h"
#include "gui/inspectors/CtrlStyleEditor.h"
#include "gui/inspectors/CtrlStyleInspector.h"
#include "gui/inspectors/Inspectors.h"
#include "gui/special/SpecialisedControls.h"
#include "tests/app/shell/FakeAccountClient.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/gui/controls/ControlsTestSupport.h"
#include "tests/gui/gtk/GtkPump.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDisplay.h"
#include "tests/support/gui/TestFonts.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

using VCtrl::TRect;
using VFoundation::SString;
using VFoundation::VObjectRef;
using W = PellucorWindow;

namespace {

// A window whose registry clock the test sets.
class ClockedWindow : public PellucorWindow {
public:
    double elapsed = 0.0;

protected:
    double RegistryElapsedSeconds() const override { return elapsed; }
};

// GTK on the test's X server and the framework with every class of the application, once for
// the program: the main window's suites share them.
class WindowFramework : public ::testing::Environment {
public:
    void SetUp() override
    {
        ZpTest::XvfbDisplay::Get();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        ZpTest::UseTestFonts();
        VCtrl::RegisterWindowBackEndClasses();
        VCtrl::RegisterStandardControlClasses();
        VCtrl::RegisterSpecialisedControlClasses();
        VCtrl::RegisterInspectorClasses();
        VCtrl::InitializeLibrary();
        RegisterApplicationClasses();
        ASSERT_TRUE(LoadGlobalStyleSheet());
        m_language = new Language();
        m_language->Load();
        Language::SetCurrent(m_language);
        static ShellServicesImpl shell;
        SetShellServices(&shell);
    }
    void TearDown() override { VCtrl::UninitializeLibrary(); }

private:
    Language* m_language = nullptr; // lives as long as the program
};

const auto* const kWindowFramework = ::testing::AddGlobalTestEnvironment(new WindowFramework);

class MainWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ShellTest::ClearAppPreferences();
        auto fake = std::make_unique<ShellTest::FakeAccountClient>();
        m_fake = fake.get();
        Pellucor::CreateInstance(std::move(fake));
    }
    void TearDown() override
    {
        m_window.Reset();
        ZpTest::Pump();
        Pellucor::DestroyInstance();
    }

    PellucorWindow& Open(PellucorWindow* window = nullptr)
    {
        if (window) {
            VCtrl::VWindowAttributes attributes;
            attributes.Set("Zarn Pellucor", 0, W::StoredWindowRect(), VCtrl::TSize<int>(900, 580));
            m_window = VObjectRef<PellucorWindow>(window);
            m_window->Create(attributes, false);
            m_window->BuildAppMenus();
            m_window->Show();
        } else {
            m_window = CreateMainWindow();
        }
        return *m_window;
    }

    VCtrl::MenuDescription* FindMenu(const char* title)
    {
        for (VCtrl::MenuDescription& menu : m_window->GetMenuBar().menus) {
            if (menu.title == title)
                return &menu;
        }
        return nullptr;
    }
    // Whether the item can be chosen: -1 when the menu or the item is missing.
    int Sensitive(const char* menuTitle, AppCommand command)
    {
        const int commandId = CommandId(command);
        VCtrl::MenuDescription* menu = FindMenu(menuTitle);
        if (!menu || !menu->menu)
            return -1;
        auto* native = dynamic_cast<VCtrl::GtkNativeMenu*>(menu->menu->GetNativeMenu());
        GtkWidget* item = native ? native->FindItem(commandId) : nullptr;
        return item ? gtk_widget_get_sensitive(item) != FALSE : -1;
    }

    void SignIn()
    {
        vantrix::vesmar::UserDetails alice;
        alice.email = "alice@example.test";
        Pellucor::GetInstance()->LoginFromBrowser([](const auto&) {});
        vantrix::vesmar::Response ok;
        ok.statusCode = 200;
        m_fake->Answer(m_fake->RequestCount() - 1, ok, alice);
        VCtrl::CStaticTimer::GetInstance()->Tick();
        ASSERT_TRUE(Pellucor::GetInstance()->IsSignedIn());
    }

    static DownloadManager& Manager() { return *Pellucor::GetInstance()->GetDownloadManager(); }
    // A descriptor of one file from an address that refuses connections.
    static std::string WriteTicket(const std::string& name)
    {
        const std::filesystem::path path = ZpTest::MakeScratchDir("tickets") / (name + ".zarndownload");
        ZpTest::WriteFileBytes(path,
                               "<root>\n  <VString name=\"WebLocation\" string=\"https://127.0.0.1:9/none\"/>\n"
                               "  <VString name=\"UserDescription\" string=\"" +
                                   name +
                                   "\"/>\n"
                                   "  <VString name=\"DownloadFolderName\" string=\"" +
                                   name +
                                   "\"/>\n"
                                   "  <VObjectArray_FileStructure name=\"Structures\" count=\"1\">\n"
                                   "    <FileStructure><VString name=\"FilePath\" string=\"a.bin\"/></FileStructure>\n"
                                   "  </VObjectArray_FileStructure>\n</root>\n");
        return path.string();
    }

    ShellTest::FakeAccountClient* m_fake = nullptr;
    VObjectRef<PellucorWindow> m_window;
};

} // namespace

TEST_F(MainWindow, MenusFollowTheEnablingRules)
{
    Open();
    const struct {
        bool online, signedIn, enabled;
        int ticket, downloads, logIn, logOut;
    } cases[] = {
        {false, false, true, 0, 0, 1, 0}, // offline: no downloads, signing in allowed
        {true, false, true, 1, 1, 1, 0},
        {true, true, true, 1, 1, 0, 1},
        {true, true, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "online " << c.online << " signed in " << c.signedIn << " enabled "
                                        << c.enabled);
        if (c.online)
            Pellucor::GetInstance()->SetOnline();
        if (c.signedIn && !Pellucor::GetInstance()->IsSignedIn())
            SignIn();
        m_window->EnableMenus(c.enabled);
        EXPECT_EQ(Sensitive("Products", W::kOpenDownloadTicket), c.ticket);
        EXPECT_EQ(Sensitive("View", W::kShowDownloads), c.downloads);
        EXPECT_EQ(Sensitive("User", W::kLogIn), c.logIn);
        EXPECT_EQ(Sensitive("User", W::kLogOut), c.logOut);
        for (auto [menu, id] : {std::pair{"Products", W::kRefreshProducts}, std::pair{"View", W::kShowProducts},
                                std::pair{"View", W::kDownloadHistory}, std::pair{"Zarn Pellucor", W::kAbout},
                                std::pair{"Zarn Pellucor", W::kPreferences}})
            EXPECT_EQ(Sensitive(menu, id), c.enabled ? 1 : 0) << menu << " " << CommandId(id);
    }
}

TEST_F(MainWindow, OpensWithThePageAreaAndTheMenusInOrder)
{
    Open();
    std::vector<std::string> titles;
    for (const VCtrl::MenuDescription& menu : m_window->GetMenuBar().menus)
        titles.push_back(menu.title.c_str());
    EXPECT_EQ(titles, (std::vector<std::string>{"Zarn Pellucor", "Products", "User", "View", "Window", "Help"}));
    ASSERT_NE(m_window->GetToolbar(), nullptr);
    ASSERT_NE(m_window->GetFooter(), nullptr);
    ASSERT_NE(m_window->GetPageArea(), nullptr);
    EXPECT_EQ(m_window->GetPageArea()->GetRect(), TRect<int>(0, 44, 1150, 520));
    ASSERT_NE(m_window->GetProductsPage(), nullptr);
    EXPECT_TRUE(m_window->GetProductsPage()->IsVisible());
    EXPECT_FALSE(m_window->GetDownloadsPage()->IsVisible());
    m_window->MenuCommand(m_window.Get(), CommandId(W::kShowDownloads));
    EXPECT_TRUE(m_window->GetDownloadsPage()->IsVisible());
    EXPECT_FALSE(m_window->GetProductsPage()->IsVisible());
    EXPECT_FALSE(m_window->GetToolbar()->GetScanButton()->IsEnabled()) << "scanning belongs to the products page";
    m_window->MenuCommand(m_window.Get(), CommandId(W::kShowProducts));
    EXPECT_TRUE(m_window->GetProductsPage()->IsVisible());
    EXPECT_TRUE(m_window->GetToolbar()->GetScanButton()->IsEnabled()) << "back on the products page";
    EXPECT_EQ(m_fake->RequestCount(), 1u) << "opening asks for the user details";
}

TEST_F(MainWindow, TheDeveloperItemsAreInTheViewMenuOnlyInDeveloperMode)
{
    const struct {
        const char* mode;
        int items;
    } cases[] = {{nullptr, 4}, {"false", 4}, {"true", 7}, {"True", 7}, {"TRUE", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode ? c.mode : "(absent)");
        ShellTest::ClearAppPreferences();
        if (c.mode)
            WriteAppPreference("DeveloperMode", c.mode);
        Open();
        VCtrl::MenuDescription* view = FindMenu("View");
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->menu->GetItemCount(), c.items);
        const bool developer = c.items == 7;
        EXPECT_EQ(Sensitive("View", W::kDeveloperConsole), developer ? 1 : -1);
        EXPECT_EQ(Sensitive("View", W::kInspector), developer ? 1 : -1) << "the Inspector item";
        if (developer) {
            const VCtrl::MenuItemDescription& last = view->items.back();
            EXPECT_STREQ(last.title.c_str(), "Inspector");
            EXPECT_EQ(view->items[view->items.size() - 2].commandId, CommandId(W::kDeveloperConsole));
            EXPECT_TRUE(last.key == 'i' && last.shift && last.command && !last.option) << "Ctrl+Shift+I";
        }
        // The command itself opens nothing outside developer mode.
        m_window->MenuCommand(m_window.Get(), CommandId(W::kInspector));
        EXPECT_EQ(m_window->GetInspector() != nullptr, developer);
        m_window.Reset();
        ZpTest::Pump();
    }
}

TEST_F(MainWindow, TheAboutBoxShowsTheBuildAndTheVersionAndDoneEnablesTheMenus)
{
    WriteAppPreference(kUseStagingApiKey, "True");
    Open();
    m_window->MenuCommand(m_window.Get(), CommandId(W::kAbout));
    PellucorDialog* dialog = m_window->GetMessageDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetParent(), m_window->GetRoot());
    EXPECT_STREQ(dialog->GetLabel(1)->GetText().c_str(), "Zarn Pellucor");
    EXPECT_STREQ(dialog->GetLabel(2)->GetText().c_str(), "64 bit (STAGING API)");
    EXPECT_EQ(std::string(dialog->GetLabel(3)->GetText().c_str()).rfind("Version ", 0), 0u);
    EXPECT_EQ(Sensitive("View", W::kShowProducts), 0) << "menus are off while the box is up";

    VFoundation::SValue done;
    done.SetInt(0);
    dialog->RaiseEventWithValue(VCtrl::CtrlEvent::eAction, done, 0);
    EXPECT_EQ(Sensitive("View", W::kShowProducts), 1);
}

TEST_F(MainWindow, ARegistryChangeWaitsWhileADialogBackingIsInTheWindow)
{
    auto* window = new ClockedWindow();
    Open(window);
    VFoundation::SetPreferenceStringAtPath("zarnworks/zarnpellucor/installedproducts/ZW-QUELLAN", "1.0", true);
    VObjectRef<VCtrl::CtrlPanel> backing = VCtrl::CtrlPanel::New();
    backing->SetName("DialogPanelBacking");
    backing->Setup(0, TRect<int>(0, 0, 10, 10), window->GetRoot(), nullptr);

    window->elapsed = 5.0;
    window->OnTimer();
    EXPECT_FALSE(window->IsRescanPending()) << "compared only every 10 s";
    window->elapsed = 10.5;
    window->OnTimer();
    EXPECT_TRUE(window->IsRescanPending());
    EXPECT_EQ(window->GetInstalledProductsCount(), 1);
    window->OnTimer();
    EXPECT_TRUE(window->IsRescanPending()) << "held while the backing is there";
    window->GetRoot()->RemoveChild(backing.Get());
    // The start-up connection check is still up: its dialog carries a backing of its own.
    window->OnTimer();
    EXPECT_TRUE(window->IsRescanPending()) << "held while the connection check runs";
    EXPECT_EQ(window->GetScanDialog()->GetParent(), nullptr);
    window->GetRoot()->RemoveChild(window->GetConnectionDialog());
    window->OnTimer();
    EXPECT_FALSE(window->IsRescanPending());
}

TEST_F(MainWindow, PreferencesShowWithTheMenusOffAndTheirEndTurnsThemOn)
{
    Open();
    m_window->MenuCommand(m_window.Get(), CommandId(W::kPreferences));
    PreferencesDialog* dialog = m_window->GetPreferencesDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetParent(), m_window->GetRoot());
    EXPECT_EQ(Sensitive("View", W::kShowProducts), 0) << "menus are off while it is up";

    VFoundation::SValue closed;
    closed.SetInt(-1);
    dialog->RaiseEventWithValue(VCtrl::CtrlEvent::eAction, closed, 0);
    EXPECT_EQ(Sensitive("View", W::kShowProducts), 1);
}

TEST_F(MainWindow, AScanShowsItsDialogOnceAndItsEndShowsTheProductsPage)
{
    // Nothing here lets the dialog slide in far enough to scan; were it to, no server answers.
    WriteAppPreference("ContentServerBaseUrl", "https://127.0.0.1:9");
    Open();
    LocalSystemScanDialog* dialog = m_window->GetScanDialog();
    ASSERT_NE(dialog, nullptr);
    m_window->StartLocalSystemScan();
    EXPECT_EQ(dialog->GetParent(), m_window->GetRoot());
    EXPECT_EQ(Sensitive("Products", W::kRefreshProducts), 0) << "menus are off while it is up";

    m_window->EnableMenus(true);
    m_window->MenuCommand(m_window.Get(), CommandId(W::kRefreshProducts));
    EXPECT_EQ(Sensitive("Products", W::kRefreshProducts), 1) << "a scan on screen is left alone";

    m_window->ShowDownloadsView();
    VFoundation::SValue closed;
    closed.SetInt(-1);
    dialog->RaiseEventWithValue(VCtrl::CtrlEvent::eAction, closed, 0);
    EXPECT_TRUE(m_window->GetProductsPage()->IsVisible());
    EXPECT_FALSE(m_window->GetDownloadsPage()->IsVisible());
}

TEST_F(MainWindow, DescriptorFilesWaitForTheDownloadsPageAndOnlyDescriptorsArrive)
{
    const struct {
        std::vector<SString> paths;
        bool accepted;
    } cases[] = {
        {{"/tmp/a.zarndownload"}, true},
        {{"/tmp/a.ZARNDOWNLOAD", "/tmp/b.ZarnDownload"}, true},
        {{"/tmp/a.zarndownload", "/tmp/b.txt"}, false},
        {{"/tmp/zarndownload"}, false},
        {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AreDownloadDescriptorFiles(c.paths), c.accepted) << (c.paths.empty() ? "" : c.paths[0].c_str());

    // Files that come before the window has opened wait for the downloads page; only the
    // descriptors among them reach it.
    const std::string early = WriteTicket("Early"), late = WriteTicket("Late");
    auto* window = new PellucorWindow();
    m_window = VObjectRef<PellucorWindow>(window);
    window->OpenDownloadFiles({SString(early), "/tmp/notes.txt"});
    EXPECT_EQ(window->GetWaitingDownloadFiles().size(), 2u);
    EXPECT_EQ(Manager().GetPackageCount(), 0u);
    Open(window);
    ASSERT_NE(dynamic_cast<DownloadsPanel*>(window->GetDownloadsPage()), nullptr);
    EXPECT_TRUE(window->GetWaitingDownloadFiles().empty());
    EXPECT_EQ(Manager().GetPackageKeys(), std::vector<std::string>{early});

    window->OpenDownloadFiles({SString(late)});
    EXPECT_TRUE(window->GetWaitingDownloadFiles().empty());
    EXPECT_EQ(Manager().GetPackageKeys(), (std::vector<std::string>{early, late}));
    EXPECT_FALSE(window->GetDownloadsPage()->IsVisible()) << "the page on show stays";

    // The Quit path drops the page.
    window->ReleaseDownloadsPanel();
    EXPECT_EQ(window->GetDownloadsPage(), nullptr);
    EXPECT_EQ(window->GetPageArea()->FindChildByName("DownloadsPage", false), nullptr);
}

TEST_F(MainWindow, OpenDownloadTicketAddsTheChosenDescriptorsAndShowsTheDownloadsPage)
{
    Open();
    const std::string ticket = WriteTicket("Chosen");
    bool accept = false;
    int asked = 0;
    DesktopHandOff desktop;
    desktop.chooseFilesToOpen = [&](const VFoundation::VString&, const VFoundation::VString&,
                                    const VCtrl::FileDialog::FilterList&, std::vector<VFoundation::VString>& paths) {
        ++asked;
        paths.emplace_back(ticket.c_str());
        return accept;
    };
    SetDesktopHandOff(desktop);
    m_window->MenuCommand(m_window.Get(), CommandId(W::kOpenDownloadTicket));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(m_window->GetDownloadsPage()->IsVisible()) << "cancelled: nothing changes";
    EXPECT_EQ(Manager().GetPackageCount(), 0u);

    accept = true;
    m_window->MenuCommand(m_window.Get(), CommandId(W::kOpenDownloadTicket));
    EXPECT_TRUE(m_window->GetDownloadsPage()->IsVisible());
    EXPECT_EQ(Manager().GetPackageKeys(), std::vector<std::string>{ticket});
    SetDesktopHandOff({});
}

TEST(MainWindowText, HelpAddressEscapesBlanks)
{
    EXPECT_STREQ(PellucorWindow::HelpAddress("https://content.example.test").c_str(),
                 "https://content.example.test/manuals/ZRNPL/Zarn%20Pellucor%20User%20Manual.pdf");
    EXPECT_STREQ(PellucorWindow::HelpAddress("https://my host").c_str(),
                 "https://my%20host/manuals/ZRNPL/Zarn%20Pellucor%20User%20Manual.pdf");
}

TEST(MainWindowText, TheStoredSizeReadsNegativeAndMissingNumbersAs0)
{
    const struct {
        const char* stored;
        TRect<int> rect;
    } cases[] = {
        {nullptr, {0, 0, 1150, 600}},          {"No-Rect", {0, 0, 1150, 600}},  {"0, 0, 1300, 800", {0, 0, 1300, 800}},
        {"-5, 7, -1300, 800", {0, 7, 0, 800}}, {"0, 0, 1000", {0, 0, 1000, 0}},
    };
    for (const auto& c : cases) {
        ShellTest::ClearAppPreferences();
        if (c.stored)
            WriteAppPreference(W::kWindowSizeKey, c.stored);
        EXPECT_EQ(PellucorWindow::StoredWindowRect(), c.rect) << (c.stored ? c.stored : "(absent)");
    }
}

TEST_F(MainWindow, AfterTheCheckASignedOutUserGetsTheSignInDialogAndASignOutLeadsBackToIt)
{
    Open();
    ASSERT_NE(m_window->GetConnectionDialog(), nullptr);
    EXPECT_EQ(m_window->GetConnectionDialog()->GetParent(), m_window->GetRoot()) << "the check shows at opening";
    const size_t requests = m_fake->RequestCount();

    VFoundation::SValue zero;
    zero.SetInt(0);
    m_window->GetConnectionDialog()->RaiseEventWithValue(VCtrl::CtrlEvent::eAction, zero, 0);
    EXPECT_EQ(m_fake->RequestCount(), requests) << "offline: nothing is asked";

    Pellucor::GetInstance()->SetOnline();
    m_window->GetConnectionDialog()->RaiseEventWithValue(VCtrl::CtrlEvent::eAction, zero, 0);
    ASSERT_EQ(m_fake->RequestCount(), requests + 1);
    vantrix::vesmar::Response ok;
    ok.statusCode = 200;
    m_fake->Answer(requests, ok, {});
    VCtrl::CStaticTimer::GetInstance()->Tick();
    EXPECT_EQ(m_window->GetLoginDialog()->GetParent(), m_window->GetRoot()) << "signed out: the sign-in dialog";
    EXPECT_EQ(Sensitive("User", W::kLogIn), 0) << "menus are off while it is up";

    m_window->GetLogoutDialog()->RaiseEventWithValue(VCtrl::CtrlEvent::eAction, zero, 0);
    EXPECT_EQ(m_window->GetLoginDialog()->GetParent(), m_window->GetRoot());
}

TEST_F(MainWindow, ASessionTheServerEndedEmptiesTheProductsPageAndAsksForASignIn)
{
    ForgetSkuCatalogues();
    Open();
    EXPECT_EQ(PellucorDialog::GetMessageDialog(), m_window->GetMessageDialog()) << "published while the window lives";
    Pellucor* controller = Pellucor::GetInstance();
    controller->SetOnline();
    SignIn();
    controller->GetLocalSystem().products.resize(1);
    controller->GetLocalSystem().products[0].sku = "ALPHA";
    m_window->ReloadProductsPage();
    ASSERT_EQ(m_window->GetProductsPage()->GetProducts().size(), 1u);

    // The products request of a scan is refused: nobody is signed in any more.
    controller->GetRegisteredSoftware([](const auto&, const auto&) {});
    vantrix::vesmar::Response refused;
    refused.statusCode = 401;
    refused.error = "User is not logged in";
    m_fake->Answer(m_fake->RequestCount() - 1, refused);
    VCtrl::CStaticTimer::GetInstance()->Tick();
    EXPECT_FALSE(controller->IsSignedIn());
    EXPECT_TRUE(m_window->GetProductsPage()->GetProducts().empty()) << "the old account's products go at once";

    // The scan dialog's end then brings the sign-in dialog, not the products page alone.
    VFoundation::SValue failed;
    failed.SetInt(-1);
    m_window->GetScanDialog()->RaiseEventWithValue(VCtrl::CtrlEvent::eAction, failed, 0);
    EXPECT_TRUE(m_window->GetProductsPage()->GetProducts().empty());
    EXPECT_EQ(m_window->GetLoginDialog()->GetParent(), m_window->GetRoot()) << "the user is asked to sign in";

    m_window.Reset();
    EXPECT_EQ(PellucorDialog::GetMessageDialog(), nullptr) << "no longer published once the window is gone";
}

TEST_F(MainWindow, TheProductsPageTakesTheControllersListAndItsSeveralVersionsShowInTheirDialog)
{
    ForgetSkuCatalogues(); // every product is named by its code
    std::vector<Software>& products = Pellucor::GetInstance()->GetLocalSystem().products;
    products.resize(2);
    products[0].sku = "ALPHA";
    products[0].status = Software::kInstalled;
    products[0].version = SoftwareVersion(1, 0, 0, 0);
    products[1].sku = "DELTA";
    products[1].status = Software::kInstalled;
    products[1].version = SoftwareVersion::Multiple();
    products[1].modules = {{SoftwareVersion(1, 0, 0, 0), "/plugins/Delta.component"},
                           {SoftwareVersion(1, 1, 0, 0), "/studio/Delta.component"}};
    Open();
    InstalledProductsPanel* page = m_window->GetProductsPage();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetProductTable(), nullptr);
    const auto selectable = [page] { return page->GetProductTable()->GetPanel()->GetAllowRowSelection(); };
    EXPECT_EQ(page->GetRect(), TRect<int>(0, 0, 1150, 520));
    EXPECT_EQ(page->GetProducts().size(), 2u) << "shown with the controller's list";
    EXPECT_FALSE(selectable()) << "off while the connection check is up";

    m_window->ShowMultipleVersionsDialog();
    MultipleVersionsDialog* dialog = m_window->GetMultipleVersionsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetParent(), m_window->GetRoot());
    std::vector<std::string> rows;
    for (const MultipleVersionsDialog::Row& row : dialog->GetModules())
        rows.push_back(row.name.Str() + " " + row.version.Str() + " " + row.path.Str());
    EXPECT_EQ(rows, (std::vector<std::string>{"DELTA 1.0.0.0 /plugins/Delta.component",
                                              "DELTA 1.1.0.0 /studio/Delta.component"}));
    EXPECT_EQ(Sensitive("View", W::kShowProducts), 0);
    EXPECT_FALSE(selectable());

    m_window->ShowProductsView();
    EXPECT_TRUE(selectable());
    products.pop_back();
    m_window->ReloadProductsPage();
    EXPECT_EQ(page->GetProducts().size(), 1u);

    // Signing out empties the page once the user has said yes.
    SetConfirmFunction([](const SString&) { return false; });
    m_window->ConfirmLogout();
    EXPECT_EQ(page->GetProducts().size(), 1u);
    SetConfirmFunction([](const SString&) { return true; });
    m_window->ConfirmLogout();
    EXPECT_TRUE(page->GetProducts().empty());
    SetConfirmFunction(nullptr);
}

TEST_F(MainWindow, TheDeveloperConsoleAndTheHistoryShowOverTheirPagesAndCloseBackToThem)
{
    Open();
    DeveloperDialog* console = m_window->GetDeveloperDialog();
    HistoryDialog* history = m_window->GetHistoryDialog();
    ASSERT_NE(console, nullptr);
    ASSERT_NE(history, nullptr);
    VFoundation::SValue closed;
    closed.SetInt(DialogBase::kNoResult);

    // The developer console: every other dialog goes, the menus are off, the console shows.
    m_window->MenuCommand(m_window.Get(), CommandId(W::kDeveloperConsole));
    EXPECT_EQ(console->GetParent(), m_window->GetRoot());
    EXPECT_EQ(Sensitive("View", W::kShowProducts), 0);
    m_window->MenuCommand(m_window.Get(), CommandId(W::kShowDownloads));
    console->RaiseEventWithValue(VCtrl::CtrlEvent::eAction, closed, 0);
    EXPECT_TRUE(m_window->GetProductsPage()->IsVisible()) << "the console closes to the products page";
    EXPECT_EQ(Sensitive("View", W::kShowProducts), 1);

    // The history over the downloads page, with the menus on again.
    m_window->MenuCommand(m_window.Get(), CommandId(W::kDownloadHistory));
    EXPECT_EQ(history->GetParent(), m_window->GetRoot());
    EXPECT_TRUE(m_window->GetDownloadsPage()->IsVisible());
    EXPECT_EQ(Sensitive("View", W::kShowProducts), 1);
    const struct {
        bool online;
        bool downloadsShown;
    } closings[] = {{false, false}, {true, true}};
    for (const auto& c : closings) {
        SCOPED_TRACE(c.online ? "online" : "offline");
        if (c.online)
            Pellucor::GetInstance()->SetOnline();
        m_window->MenuCommand(m_window.Get(), CommandId(W::kDownloadHistory));
        history->RaiseEventWithValue(VCtrl::CtrlEvent::eAction, closed, 0);
        EXPECT_EQ(m_window->GetDownloadsPage()->IsVisible(), c.downloadsShown);
        EXPECT_EQ(m_window->GetProductsPage()->IsVisible(), !c.downloadsShown);
    }
}

namespace {

// Clicks the left button at a point of the window's root, through the X server; false when
// xdotool could not.
bool ClickAtRootPoint(PellucorWindow& window, const VCtrl::TPoint<int>& point)
{
    auto* content = static_cast<GtkWidget*>(window.GetWindowHandle().contentView);
    GtkAllocation area;
    gtk_widget_get_allocation(content, &area);
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gtk_widget_get_window(content), &x, &y);
    return ZpTest::XvfbDisplay::Get().Xdotool(
        {"mousemove", std::to_string(x + area.x + point.x), std::to_string(y + area.y + point.y), "click", "1"});
}

// The same, then a moment for the window to take it.
void ClickInRoot(PellucorWindow& window, const VCtrl::TPoint<int>& point)
{
    ASSERT_TRUE(ClickAtRootPoint(window, point));
    ZpTest::PumpUntil([] { return false; }, std::chrono::milliseconds(200));
}

// The centre of a control in the coordinates of its root.
VCtrl::TPoint<int> CentreInRoot(const VCtrl::Ctrl& control)
{
    VCtrl::TPoint<int> centre(control.GetRect().w / 2, control.GetRect().h / 2);
    for (const VCtrl::Ctrl* part = &control; part && part->GetParent(); part = part->GetParent())
        centre = VCtrl::TPoint<int>(centre.x + part->GetRect().x, centre.y + part->GetRect().y);
    return centre;
}

// The attribute inspector's rows as "name=value" for the text boxes and labels of its value column.
std::string AttributeRow(VCtrl::CtrlAttributeInspector& inspector, const char* name)
{
    VCtrl::CtrlTableView& table = *inspector.GetTable();
    for (int row = 0; table.GetCell(0, row); ++row) {
        if (table.GetCell(0, row)->GetText() != name)
            continue;
        VCtrl::Ctrl* value = inspector.GetValueControl(row);
        if (value && value->IsKindOf(VCtrl::CtrlTextBox::GetStaticClass()))
            return static_cast<VCtrl::CtrlTextBox*>(value)->GetText().c_str();
        return "(not text)";
    }
    return "(missing)";
}

} // namespace

TEST_F(MainWindow, TheInspectorFollowsTheMainWindowUntilItClosesAndExportsItsCache)
{
    WriteAppPreference("DeveloperMode", "true");
    Open();
    m_window->MenuCommand(m_window.Get(), CommandId(W::kInspector));
    InspectorWindow* inspector = m_window->GetInspector();
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(ZpTest::PumpUntil(
        [&] { return gtk_widget_get_mapped(static_cast<GtkWidget*>(inspector->GetWindowHandle().window)) != FALSE; }));
    std::vector<std::string> tabs;
    for (int i = 0; i < inspector->GetTabs()->GetPageCount(); ++i)
        tabs.push_back(inspector->GetTabs()->GetPage(i)->GetName().c_str());
    EXPECT_EQ(tabs, (std::vector<std::string>{"Styles", "Attributes", "Runtime"}));
    EXPECT_EQ(VCtrl::GtkMenuSystem::Shared().GetMainMenuBar(), GTK_MENU_BAR(m_window->VCtrl::VWindow::GetMenuBar()))
        << "the main window keeps the application's menus and their keys";
    m_window->MenuCommand(m_window.Get(), CommandId(W::kInspector));
    EXPECT_EQ(m_window->GetInspector(), inspector) << "one inspector";

    // The footer's status label, clicked in the main window, is what the attributes show.
    VCtrl::CtrlRoot& root = *m_window->GetRoot();
    const VCtrl::TPoint<int> onStatus(40, root.GetHeight() - 18);
    VCtrl::Ctrl* status = root.FindControlAtPoint(onStatus, VCtrl::CtrlEvent::eMouseLButtonDown);
    ASSERT_TRUE(status && status->IsKindOf(VCtrl::CtrlLabel::GetStaticClass()));
    ClickInRoot(*m_window, onStatus);
    VCtrl::CtrlAttributeInspector& attributes = *inspector->GetAttributeInspector();
    EXPECT_TRUE(attributes.GetTable()->IsEnabled());
    EXPECT_EQ(AttributeRow(attributes, "text"), static_cast<VCtrl::CtrlLabel*>(status)->GetText().c_str());

    // The runtime panel writes the main window's cached drawings.
    VObjectRef<VCtrl::CtrlTextBox> cached = VCtrl::CtrlTextBox::Create();
    cached->SetText("cached");
    cached->SetDrawingCacheUID("probe");
    cached->Setup(0, TRect<int>(300, 300, 80, 20), &root, nullptr);
    root.Invalidate();
    ASSERT_TRUE(ZpTest::PumpUntil([&] { return !root.GetAllCachedImages().empty(); }));
    const std::filesystem::path folder = ZpTest::MakeScratchDir("inspector-export");
    VCtrl::CtrlQLZRuntimeObjectPanel& runtime = *inspector->GetRuntimePanel()->GetObjectPanel();
    runtime.SetFolderFunction([&folder] { return SString(folder.string().c_str()); });
    runtime.GetExportButton()->RaiseEvent(VCtrl::CtrlEvent::eAction);
    std::string check = "python3 -c \"import sys\nfor p in sys.argv[1:]:\n d=open(p,'rb').read()\n "
                        "assert d[:8]==b'\\\\x89PNG\\\\r\\\\n\\\\x1a\\\\n' and d[12:16]==b'IHDR', p\"";
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        check += " '" + entry.path().string() + "'";
        ++files;
    }
    EXPECT_EQ(files, root.GetAllCachedImages().size());
    EXPECT_EQ(std::system(check.c_str()), 0);
    root.RemoveChild(cached.Get());

    // Closed, it lets go: a click in the main window changes nothing, the export has no root.
    EXPECT_TRUE(inspector->WindowShouldClose(inspector));
    EXPECT_FALSE(inspector->IsOpen());
    EXPECT_FALSE(attributes.GetTable()->IsEnabled()) << "nothing inspected";
    ClickInRoot(*m_window, VCtrl::TPoint<int>(200, 20));
    EXPECT_FALSE(attributes.GetTable()->IsEnabled());
    std::vector<std::string> alerts;
    runtime.SetAlertFunction([&alerts](const SString& text) { alerts.push_back(text.c_str()); });
    runtime.GetExportButton()->RaiseEvent(VCtrl::CtrlEvent::eAction);
    EXPECT_EQ(alerts, (std::vector<std::string>{VCtrl::CtrlQLZRuntimeObjectPanel::kNoRootAlert}));
    EXPECT_EQ(VCtrl::GtkMenuSystem::Shared().GetMainMenuBar(), GTK_MENU_BAR(m_window->VCtrl::VWindow::GetMenuBar()));

    // Opened again, it follows again.
    m_window->MenuCommand(m_window.Get(), CommandId(W::kInspector));
    EXPECT_TRUE(inspector->IsOpen());
    ClickInRoot(*m_window, onStatus);
    EXPECT_TRUE(attributes.GetTable()->IsEnabled());
}

// Live instances of every control and style class, by class name.
std::map<std::string, int> LiveControlsAndStyles()
{
    std::map<std::string, int> live;
    for (int i = 0; i < VFoundation::VClass::GetClassCount(); ++i) {
        VFoundation::VClass* cls = VFoundation::VClass::GetClassAt(i);
        if (cls && (cls->IsKindOf(VCtrl::Ctrl::GetStaticClass()) || cls->IsKindOf(VCtrl::CtrlStyle::GetStaticClass())))
            live[cls->GetName()] = cls->GetExistingCount();
    }
    return live;
}

// The classes whose live count is not the same in both, as "name before -> after".
std::vector<std::string> ChangedCounts(const std::map<std::string, int>& before,
                                       const std::map<std::string, int>& after)
{
    std::vector<std::string> changed;
    for (const auto& [name, count] : after) {
        const auto was = before.find(name);
        const int wasCount = was == before.end() ? 0 : was->second;
        if (wasCount != count)
            changed.push_back(name + " " + std::to_string(wasCount) + " -> " + std::to_string(count));
    }
    return changed;
}

TEST_F(MainWindow, TheInspectorReopensWithTheStylesOfNowAndKeepsNothingAliveAcrossOpenings)
{
    WriteAppPreference("DeveloperMode", "true");
    Open();
    const auto openAndClose = [this](const std::function<void()>& whileOpen = {}) {
        m_window->MenuCommand(m_window.Get(), CommandId(W::kInspector));
        ZpTest::Pump();
        if (whileOpen)
            whileOpen();
        m_window->GetInspector()->Close();
        ZpTest::Pump();
    };
    const auto names = [this] {
        std::vector<std::string> shown;
        VCtrl::CtrlTableView& table = *m_window->GetInspector()->GetStyleInspector()->GetTable();
        for (int row = 0; row < table.GetColumn(0)->GetCellCount(); ++row)
            shown.push_back(static_cast<VCtrl::CtrlCellHost*>(table.GetCell(0, row).Get())->GetControlText().c_str());
        return shown;
    };
    VObjectRef<VCtrl::CtrlStyle> gone(new VCtrl::CtrlStyle());
    gone->SetName("zzGoneStyle");
    VCtrl::CtrlStyle::Register(gone, VCtrl::kRegisterReplace);
    openAndClose();
    // Registered and unregistered while the inspector is closed: its rows follow the registry.
    VCtrl::CtrlStyle::Unregister(*gone);
    std::vector<VObjectRef<VCtrl::CtrlStyle>> late;
    for (const char* name : {"zzLateStyle", "zzLaterStyle"}) {
        late.emplace_back(new VCtrl::CtrlStyle());
        late.back()->SetName(name);
        VCtrl::CtrlStyle::Register(late.back(), VCtrl::kRegisterReplace);
    }
    std::vector<std::string> expected;
    for (const auto& [name, style] : *VCtrl::CtrlStyle::GetRegistry())
        if (style && style->HasName())
            expected.push_back(name.c_str());
    openAndClose([&] { EXPECT_EQ(names(), expected); });
    for (const VObjectRef<VCtrl::CtrlStyle>& style : late)
        VCtrl::CtrlStyle::Unregister(*style);

    // Opened and closed as a user does it, round after round: a row selected (the style editor
    // shows it); a control of the main window inspected; the Runtime tab shown, refreshed and
    // left selected, then the window closed by its close button. What lives after the first
    // round of each still lives after seventeen more of each, no more and no less.
    InspectorWindow& inspector = *m_window->GetInspector();
    const auto selectFirstRow = [&inspector] {
        VCtrl::CtrlStyleInspector& styles = *inspector.GetStyleInspector();
        styles.GetTable()->GetPanel()->ClearRowSelection();
        styles.GetTable()->GetPanel()->ToggleRowSelection(0);
    };
    const auto inspectTheFooter = [this, &inspector] {
        inspector.GetTabs()->SelectPage(1);
        inspector.InspectControlAt(VCtrl::TPoint<int>(40, m_window->GetRoot()->GetHeight() - 18));
    };
    const auto closeByTheWindowsButton = [&inspector, &selectFirstRow] {
        selectFirstRow();
        inspector.GetTabs()->SelectPage(2);
        // The runtime table fills at its first visible tick, then grows by the classes never
        // instantiated and shrinks again.
        VCtrl::CStaticTimer::GetInstance()->Tick();
        VCtrl::CtrlButton& hideZero = *inspector.GetRuntimePanel()->GetObjectPanel()->GetHideZeroButton();
        for (int toggle = 0; toggle < 2; ++toggle) {
            hideZero.SetValue(!hideZero.GetBoolValue());
            hideZero.RaiseEvent(VCtrl::CtrlEvent::eAction);
            VCtrl::CStaticTimer::GetInstance()->Tick();
        }
        auto* native = GTK_WINDOW(inspector.GetWindowHandle().window);
        gtk_window_close(native); // the window manager's request
        ASSERT_TRUE(ZpTest::PumpUntil([native] { return !gtk_widget_get_visible(GTK_WIDGET(native)); }));
        EXPECT_FALSE(inspector.IsOpen());
    };
    const auto openAndCloseByButton = [this, &closeByTheWindowsButton] {
        m_window->MenuCommand(m_window.Get(), CommandId(W::kInspector));
        ZpTest::Pump();
        closeByTheWindowsButton();
    };
    // Reopened after a row was selected: the style editor starts empty, so no row is selected.
    openAndClose(selectFirstRow);
    openAndClose([&inspector] {
        VCtrl::CtrlStyleInspector& styles = *inspector.GetStyleInspector();
        EXPECT_EQ(styles.GetTable()->GetPanel()->GetRowSelection().GetCount(), 0);
        EXPECT_FALSE(styles.GetStyleEditor()->GetEditedStyle());
    });
    const auto oneOfEach = [&] {
        openAndClose(selectFirstRow);
        openAndClose(inspectTheFooter);
        openAndCloseByButton();
    };
    // The runtime table lists only the framework's classes: the application's own background
    // jobs come and go with the clock, and with them rows of that table.
    VCtrl::CtrlSearchBox& filter = *inspector.GetRuntimePanel()->GetObjectPanel()->GetSearchBox();
    filter.SetText("Ctrl");
    filter.RaiseEvent(VCtrl::CtrlEvent::eAction);
    oneOfEach();
    EXPECT_GT(inspector.GetRuntimePanel()->GetObjectPanel()->GetTable()->GetColumn(0)->GetCellCount(), 0);
    const std::map<std::string, int> live = LiveControlsAndStyles();
    for (int round = 0; round < 17; ++round)
        oneOfEach();
    EXPECT_EQ(ChangedCounts(live, LiveControlsAndStyles()), std::vector<std::string>());
}

TEST(InspectorPlacement, BesideTheMainWindowWhereThereIsRoom)
{
    const TRect<int> screen(0, 0, 1440, 900);
    const VCtrl::TSize<int> size(760, 600);
    const struct {
        TRect<int> main;
        int x, y;
    } cases[] = {
        {TRect<int>(0, 50, 600, 500), 600, 50},    // right of it
        {TRect<int>(800, 100, 600, 500), 40, 100}, // no room right: left of it
        {TRect<int>(0, 0, 900, 625), 680, 0},      // room on neither side: the screen's right edge
        {TRect<int>(540, 0, 900, 625), 0, 0},      // more room left: the screen's left edge
        {TRect<int>(0, 500, 600, 500), 600, 300},  // its bottom kept on the screen
    };
    for (const auto& c : cases) {
        const VCtrl::TPoint<int> at = InspectorWindow::PlaceBeside(c.main, size, screen);
        EXPECT_EQ(at.x, c.x) << c.main.x;
        EXPECT_EQ(at.y, c.y) << c.main.x;
    }
}

namespace {

// What the user has of the window around a dialog: the page on show and the products it lists,
// which menu items and page buttons answer, and the dialogs over it.
struct WindowState {
    std::string page;
    std::vector<std::string> products;
    std::string usable; // one digit per menu item, then the page buttons: 1 answers, 0 not
    bool selection = false;
    std::vector<std::string> dialogs;
    bool operator==(const WindowState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const WindowState& state)
{
    out << state.page << " [";
    for (const std::string& product : state.products)
        out << product << " ";
    out << "] usable " << state.usable << " selection " << state.selection << " dialogs [";
    for (const std::string& dialog : state.dialogs)
        out << dialog << " ";
    return out << "]";
}

// The main window with its dialogs' slides on a clock of the test's and its boxes recorded,
// online over the products page once the opening's check has gone.
class DialogOutcomes : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        m_answered = 0;
        m_boxes.clear();
        ForgetSkuCatalogues();
        // No check, catalogue or scan reaches a server: the scans' products come from the account.
        WriteAppPreference("ContentServerBaseUrl", "https://127.0.0.1:9");
        WriteAppPreference("ConnectionCheckUrls", "https://127.0.0.1:9");
        SetConfirmFunction([](const SString&) { return true; });
        SetMessageBoxFunction([this](const SString& title, const SString&) { m_boxes.push_back(title.Str()); });
        Open();
        m_clock = ControlsTest::InstallManualClock(*m_window->GetRoot());
        Pellucor::GetInstance()->SetOnline();
        m_window->HideAllDialogs();
        Slide();
        m_window->ShowProductsView();
    }
    void TearDown() override
    {
        SetConfirmFunction(nullptr);
        SetMessageBoxFunction(nullptr);
        MainWindow::TearDown();
    }

    // Ends the dialogs' slides under way.
    void Slide() { ControlsTest::Step(*m_window->GetRoot(), m_clock, DialogBase::kSlideDurationMs); }
    // Chooses the menu item, as the user can only while it answers.
    void Choose(const char* menu, AppCommand command)
    {
        if (Sensitive(menu, command) != 1) {
            ADD_FAILURE() << menu << " " << CommandId(command) << " cannot be chosen";
            return;
        }
        m_window->MenuCommand(m_window.Get(), CommandId(command));
    }
    // Signed in, with the products the controller and the products page list.
    void SignedInWithProducts()
    {
        SignIn();
        std::vector<Software>& products = Pellucor::GetInstance()->GetLocalSystem().products;
        products.resize(2);
        products[0].sku = "ALPHA";
        products[1].sku = "BRAVO";
        m_window->ShowProductsView();
    }
    // Answers the account request of that kind, the latest one, once it has been asked (a scan
    // asks from its worker), and lets its dialog's slides and results run until the dialog has
    // done with it.
    void Answer(ShellTest::FakeAccountClient::Kind kind, const vantrix::vesmar::Response& response,
                const std::function<bool()>& dialogAtWork)
    {
        size_t index = 0;
        ASSERT_TRUE(ZpTest::PumpUntil([&] {
            for (index = m_fake->RequestCount(); index-- > m_answered;)
                if (m_fake->KindOf(index) == kind)
                    return true;
            return false;
        }));
        m_answered = index + 1;
        vantrix::vesmar::UserDetails alice; // a sign-in's, where it succeeds
        alice.email = "alice@example.test";
        m_fake->Answer(index, response, alice);
        ASSERT_TRUE(ZpTest::PumpUntil([&] {
            VCtrl::CStaticTimer::GetInstance()->Tick();
            Slide();
            return !dialogAtWork();
        }));
        VCtrl::CStaticTimer::GetInstance()->Tick();
        Slide();
    }

    WindowState State()
    {
        WindowState state;
        state.page = m_window->GetDownloadsPage()->IsVisible() ? "downloads" : "products";
        for (const Software& product : m_window->GetProductsPage()->GetProducts())
            state.products.push_back(product.sku.Str());
        for (auto [menu, command] :
             {std::pair{"Products", W::kRefreshProducts}, std::pair{"Products", W::kOpenDownloadTicket},
              std::pair{"User", W::kLogIn}, std::pair{"User", W::kLogOut}, std::pair{"View", W::kShowProducts},
              std::pair{"View", W::kShowDownloads}, std::pair{"View", W::kDownloadHistory},
              std::pair{"Zarn Pellucor", W::kAbout}, std::pair{"Zarn Pellucor", W::kPreferences}})
            state.usable += std::to_string(Sensitive(menu, command));
        state.usable += m_window->GetToolbar()->GetPageGroup()->IsEnabled() ? "1" : "0";
        state.selection = m_window->GetProductsPage()->GetProductTable()->GetPanel()->GetAllowRowSelection();
        VCtrl::Ctrl::Children dialogs;
        m_window->GetRoot()->FindChildrenOfClass(DialogBase::GetStaticClass(), &dialogs, true);
        for (size_t i = 0; i < dialogs.GetCount(); ++i)
            state.dialogs.push_back(dialogs.GetAt(i)->GetClass()->GetName());
        return state;
    }

    ControlsTest::ManualClock* m_clock = nullptr;
    std::vector<std::string> m_boxes;
    size_t m_answered = 0; // requests before this one have been answered
};

} // namespace

// Every dialog whose request can fail: the failure is told in one box, and the window is then as
// it was before (the page on show with its products, the menus and page buttons answering; the
// sign-in dialog, which stays for another try, with its button), so that the action can be tried
// again, and then succeeds.
TEST_F(DialogOutcomes, AFailedRequestLeavesTheWindowAsItWasAndTheActionCanBeTriedAgain)
{
    using Kind = ShellTest::FakeAccountClient::Kind;
    using ShellTest::MakeResponse;
    const auto signOut = [this] {
        Choose("User", W::kLogOut);
        Slide();
    };
    const auto signingOut = [this] { return m_window->GetLogoutDialog()->GetParent() != nullptr; };
    const auto signedOutToTheSignIn = [this] {
        EXPECT_FALSE(Pellucor::GetInstance()->IsSignedIn());
        EXPECT_TRUE(m_window->GetProductsPage()->GetProducts().empty());
        EXPECT_EQ(m_window->GetLoginDialog()->GetParent(), m_window->GetRoot());
    };
    const auto scan = [this] {
        Choose("Products", W::kRefreshProducts);
        Slide();
    };
    const auto scanning = [this] { return m_window->GetScanDialog()->GetParent() != nullptr; };
    const auto scanned = [this] {
        EXPECT_EQ(m_window->GetProductsPage()->GetProducts().size(), 1u) << "the account's product";
        EXPECT_EQ(Sensitive("Products", W::kRefreshProducts), 1);
    };
    const auto pressLogIn = [this] {
        m_window->GetLoginDialog()->GetLoginButton()->RaiseEvent(VCtrl::CtrlEvent::eAction);
    };
    const auto signingIn = [this] { return m_window->GetLoginDialog()->IsSignInPending(); };
    const struct {
        const char* what;
        std::function<void()> before; // up to the moment the user asks
        std::function<void()> ask;
        Kind request;
        std::function<bool()> dialogAtWork;
        vantrix::vesmar::Response failure;
        const char* box;
        vantrix::vesmar::Response success;
        std::function<void()> succeeded;
    } rows[] = {
        {"sign-out over the products page", [this] { SignedInWithProducts(); }, signOut, Kind::Logout, signingOut,
         MakeResponse(0, vantrix::vesmar::Pellucor::kSignOutNotStored), "Logout Error", MakeResponse(200),
         signedOutToTheSignIn},
        {"sign-out over the downloads page",
         [this] {
             SignedInWithProducts();
             m_window->ShowDownloadsView();
         },
         signOut, Kind::Logout, signingOut, MakeResponse(0, vantrix::vesmar::Pellucor::kSignOutNotStored),
         "Logout Error", MakeResponse(200), signedOutToTheSignIn},
        {"scan", [this] { SignedInWithProducts(); }, scan, Kind::Registrations, scanning,
         MakeResponse(500, "Server error"), "There was an issue retrieving your list of products", MakeResponse(200),
         scanned},
        {"sign-in",
         [this] {
             Choose("User", W::kLogIn);
             Slide();
         },
         pressLogIn, Kind::Login, signingIn, MakeResponse(0, "Connection error"), "Login Error", MakeResponse(200),
         [this] {
             EXPECT_TRUE(Pellucor::GetInstance()->IsSignedIn());
             EXPECT_EQ(m_window->GetScanDialog()->GetParent(), m_window->GetRoot()) << "the scan follows";
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row in a window opened afresh, with a controller of its own.
        TearDown();
        SetUp();
        row.before();
        const WindowState before = State();
        row.ask();
        Answer(row.request, row.failure, row.dialogAtWork);
        EXPECT_EQ(m_boxes, std::vector<std::string>{row.box});
        EXPECT_EQ(State(), before);
        m_boxes.clear();
        row.ask();
        Answer(row.request, row.success, row.dialogAtWork);
        EXPECT_TRUE(m_boxes.empty());
        row.succeeded();
    }
}

// A sign-out whose server could not be told, or answered with an error, has still ended the session
// on this computer (the account library drops it whatever the server says): the box says so, and
// the window is signed out, not given back as if the user were still signed in.
TEST_F(DialogOutcomes, ASignOutTheServerWasNotToldOfStillSignsTheWindowOut)
{
    using ShellTest::MakeResponse;
    for (const vantrix::vesmar::Response& failure : {MakeResponse(0, "Connection error"), MakeResponse(503, "")}) {
        SCOPED_TRACE(failure.statusCode);
        TearDown();
        SetUp();
        SignedInWithProducts();
        Choose("User", W::kLogOut);
        Slide();
        Answer(ShellTest::FakeAccountClient::Kind::Logout, failure,
               [this] { return m_window->GetLogoutDialog()->GetParent() != nullptr; });
        EXPECT_EQ(m_boxes, std::vector<std::string>{"Logout Error"});
        EXPECT_FALSE(Pellucor::GetInstance()->IsSignedIn());
        EXPECT_TRUE(m_window->GetProductsPage()->GetProducts().empty());
        EXPECT_EQ(m_window->GetLoginDialog()->GetParent(), m_window->GetRoot());
        m_boxes.clear();
    }
}

// Preferences, Browse, another folder chosen, Done, from either page: the window is then as it was
// before (the page on show with its products, the menus and page buttons answering), and over the
// downloads page, a click aimed at a row's play button reaches it, as a refusal's words ask once
// another location is chosen. They closed to the products page, where that click did nothing.
TEST_F(DialogOutcomes, PreferencesCloseToThePageTheyWereOpenedFromWhereAClickReachesItsRows)
{
    // The row's clocks (the play button's guard against the end of a click meant for its old
    // offer) follow the test's.
    double seconds = 0.0;
    VCtrl::ControlStopwatch::SetDefaultTimeSource([&seconds] { return seconds; });
    struct RealClocks {
        ~RealClocks() { VCtrl::ControlStopwatch::SetDefaultTimeSource(nullptr); }
    } realClocks;
    SignedInWithProducts();
    const std::string ticket = WriteTicket("Held");
    DownloadsPanel::AddDownloadTickets({ticket});
    const VObjectRef<DownloadAggregate> package = Manager().FindPackage(SString(ticket));
    ASSERT_TRUE(package);
    package->TogglePause(); // before any file is handed out: it waits for the play button
    auto* page = static_cast<DownloadsPanel*>(m_window->GetDownloadsPage());
    ASSERT_TRUE(ZpTest::PumpUntil([&] {
        VCtrl::CStaticTimer::GetInstance()->Tick();
        return page->GetRowCount() == 1;
    }));
    const std::filesystem::path chosen = ZpTest::MakeScratchDir("chosen");
    SetChooseFolderFunction([&](const SString&, const SString&, const SString&, SString& folder) {
        folder = chosen.string();
        return true;
    });
    for (const bool overDownloads : {false, true}) {
        SCOPED_TRACE(overDownloads ? "over the downloads page" : "over the products page");
        if (overDownloads)
            m_window->ShowDownloadsView();
        const WindowState before = State();
        Choose("Zarn Pellucor", W::kPreferences);
        Slide();
        PreferencesDialog& preferences = *m_window->GetPreferencesDialog();
        preferences.GetBrowseButton()->RaiseEvent(VCtrl::CtrlEvent::eAction);
        EXPECT_EQ(DownloadLocationPath().Str(), chosen.string());
        preferences.GetDoneButton()->RaiseEvent(VCtrl::CtrlEvent::eAction);
        Slide();
        EXPECT_EQ(State(), before);
    }
    SetChooseFolderFunction(nullptr);
    VCtrl::CStaticTimer::GetInstance()->Tick();
    seconds += 10.0; // long after the button's offer last changed
    ASSERT_TRUE(page->IsVisible());
    ASSERT_TRUE(ClickAtRootPoint(*m_window, CentreInRoot(*page->GetRow(0)->FindChildByName("Run", true))));
    EXPECT_TRUE(ZpTest::PumpUntil([&] { return !package->IsPaused(); })) << "the click did not reach the row";
}

// The connection check's user details, kept back by the keyring (its password prompt closed):
// that answer is the check's, so no scan asks the keyring again at once; the box names the
// keyring, and the window is the user's again, over its page or with the sign-in dialog. Only the
// signed-in window speaks of a stored session: at a start, the locked store may hold none.
TEST_F(DialogOutcomes, DetailsTheKeyringKeptBackAreToldAndNoScanAsksForTheKeyAgain)
{
    for (const bool signedIn : {true, false}) {
        SCOPED_TRACE(signedIn ? "signed in, Retry after an outage" : "the start of a stored session");
        TearDown();
        SetUp();
        if (signedIn)
            SignedInWithProducts();
        const WindowState before = State();
        const size_t requests = m_fake->RequestCount();

        VFoundation::SValue zero;
        zero.SetInt(0);
        m_window->GetConnectionDialog()->RaiseEventWithValue(VCtrl::CtrlEvent::eAction, zero, 0);
        Answer(ShellTest::FakeAccountClient::Kind::UserDetails,
               ShellTest::MakeResponse(0, vantrix::vesmar::Pellucor::kKeyringRefused), [] { return false; });

        EXPECT_EQ(m_boxes, std::vector<std::string>{signedIn ? "Your stored session is locked in the keyring"
                                                             : "The keyring did not open"});
        EXPECT_EQ(m_window->GetScanDialog()->GetParent(), nullptr) << "a scan asks for the key again";
        EXPECT_EQ(m_fake->RequestCount(), requests + 1);
        if (signedIn) {
            EXPECT_EQ(State(), before);
        } else {
            EXPECT_EQ(m_window->GetLoginDialog()->GetParent(), m_window->GetRoot());
        }
        m_boxes.clear();
    }
}
