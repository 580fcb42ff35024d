// The products page against a product list and a catalogue served by the loopback HTTPS rig:
// the rows and texts of each kind of product, selections, the row buttons (Download sends the
// window its command and fetches the descriptor; Uninstall starts the product's uninstaller),
// the status column following the table's width, and the page as drawn.

#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/ShellServicesImpl.h"
#include "app/pages/InstalledProductsPanel.h"
#include "app/products/SkuCatalogue.h"
#include "foundation/internet/CurlClient.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/scrolling/CtrlScrollBar.h"
#include "gui/controls/tables/CtrlCell.h"
#include "gui/controls/tables/CtrlCellHost.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableHeader.h"
#include "gui/controls/tables/CtrlTableHeaderCell.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/tables/CtrlTableViewPanel.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/text/MeasureText.h"
#include "gui/gtk/VWindowDelegate.h"
#include "tests/app/shell/FakeAccountClient.h"
#include "tests/app/shell/ShellGuiSupport.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/HttpsRig.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/VisualTest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using ShellGuiTest::SteppedRoot;
using VCtrl::Ctrl;
using VCtrl::CtrlButton;
using VCtrl::CtrlCell;
using VCtrl::CtrlCellHost;
using VCtrl::CtrlEvent;
using VCtrl::CtrlLabel;
using VCtrl::CtrlTableView;
using VFoundation::VObjectRef;
using ZpTest::HttpsRig;
using ZpTest::Rgba;
namespace fs = std::filesystem;

namespace {

// Drives the installed products panel with six made-up products and a JSON catalogue that it loads
// over HTTPS from a local test server. The fixture builds the controller, the catalogue and the
// page in that order. Tests then select product rows and read the contents rows back as plain
// strings, colours and rectangles. What the page sets off is caught outside it: window commands by
// a recording delegate, message boxes in a list, requests in the server's log. Further tests draw
// the page into a canvas and compare pixels and stored images.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::Framework);
// googletest owns both environments and sets them up in the order they were registered, so the
// language is set up after the framework.
const auto* const kEnglish = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::EnglishLanguage);

// Used three times, and the three must agree: the folder the catalogue is published under, the end
// of the server address in the preferences, and the start of the descriptor's request path.
constexpr const char* kCatalogueFolder = "products-page";

// One product of each kind the page tells apart, and one without downloads.
const char* const kCatalogue = R"({"products": [
    {"vantrix_sku": "ALPHA", "morvane_sku": "ALPHA-OLD", "description": "Alpha", "downloads": [
        {"description": "Installer", "type": "installer", "version": "1.1", "url": "Alpha/Alpha Installer.zarndownload"},
        {"description": "Manual", "type": "document", "version": "1.0.0.0", "url": ""}
    ]},
    {"vantrix_sku": "BRAVO", "morvane_sku": "BRAVO-OLD", "description": "Bravo", "downloads": [
        {"description": "Installer", "type": "installer", "version": "1.2.0.0", "url": "bravo.zarndownload"},
        {"description": "Sounds", "type": "content", "version": "1.2", "url": "bravo-sounds.zarndownload"}
    ]},
    {"vantrix_sku": "CHARLIE", "morvane_sku": "CHARLIE-OLD", "description": "Charlie", "downloads": [
        {"description": "Installer", "type": "installer", "version": "2.0.0.0", "url": "charlie.zarndownload"}
    ]},
    {"vantrix_sku": "DELTA", "morvane_sku": "DELTA-OLD", "description": "Delta", "downloads": [
        {"description": "Installer", "type": "installer", "version": "1.1.0.0", "url": "delta.zarndownload"},
        {"description": "Extras", "type": "content", "version": "1.0.0.0", "url": "delta-extras.zarndownload"}
    ]},
    {"vantrix_sku": "ECHO", "morvane_sku": "ECHO-OLD", "description": "Echo", "downloads": [
        {"description": "Installer", "type": "installer", "version": "3.0.0.0", "url": "echo.zarndownload"}
    ]},
    {"vantrix_sku": "FOXTROT", "morvane_sku": "FOXTROT-OLD", "description": "Foxtrot", "downloads": []}
]})";

// The values double as row numbers of the product table, so the order must match
// ScannedProducts(). The enum is unscoped so that Select({kAlpha}) converts to int without casts.
enum Product { kAlpha, kBravo, kCharlie, kDelta, kEcho, kFoxtrot };

// Sets just the fields these tests need; a product without modules gets an empty list.
Software MakeProduct(const char* sku, int32_t status, SoftwareVersion version,
                     std::vector<InstalledModule> modules = {})
{
    Software product;
    product.sku = sku;
    product.status = status;
    product.version = version;
    product.modules = std::move(modules);
    return product;
}

// The account's products as a scan leaves them, sorted by display name.
std::vector<Software> ScannedProducts()
{
    return {
        MakeProduct("ALPHA", Software::kInstalled, {1, 0, 0, 0}),
        MakeProduct("BRAVO", Software::kInstalled, {1, 2, 0, 0}),
        MakeProduct("CHARLIE", Software::kNotInstalled, SoftwareVersion::None()),
        MakeProduct("DELTA", Software::kInstalled, SoftwareVersion::Multiple(),
                    {{{1, 0, 0, 0}, "/plugins/Delta.component"}, {{1, 1, 0, 0}, "/studio/Delta.component"}}),
        // One module whose bundle has no readable version.
        MakeProduct("ECHO", Software::kInstalled, SoftwareVersion::None(),
                    {{SoftwareVersion::None(), "/plugins/Echo.component"}}),
        MakeProduct("FOXTROT", Software::kInstalled, {1, 0, 0, 0}),
    };
}

// The status colour where there is something to act on: an update, a version available, or several
// versions found.
Rgba Purple() { return ZpTest::ToRgba(VCtrl::VColour::Purple()); }
// The colour of "Up to date". It is computed with the toolkit's own Darker, so the expected value
// follows its rounding.
Rgba DarkGreen() { return ZpTest::ToRgba(VCtrl::SColour(VCtrl::VColour::Green()).Darker(0.7f)); }

// Writes down the menu commands the page sends its window.
class RecordingWindow : public VCtrl::VWindowDelegate {
public:
    // Both lists grow together, so commands[i] was sent with windows[i].
    void MenuCommand(VCtrl::VWindow* window, int commandId) override
    {
        commands.push_back(commandId);
        windows.push_back(window);
    }
    std::vector<int> commands;
    std::vector<VCtrl::VWindow*> windows;
};

// The texts of a hosted control and its children, in order: a button's or label's text.
std::vector<std::string> HostedTexts(const Ctrl* control)
{
    // Goes depth first, a control before its children, so the texts come in child order. A null
    // control gives an empty list.
    std::vector<std::string> texts;
    if (!control)
        return texts;
    if (control->IsKindOf(CtrlButton::GetStaticClass()))
        texts.push_back(static_cast<const CtrlButton*>(control)->GetText().c_str());
    else if (control->IsKindOf(CtrlLabel::GetStaticClass()))
        texts.push_back(static_cast<const CtrlLabel*>(control)->GetText().c_str());
    // Children are visited whatever the control itself is, so a plain panel adds no text but its
    // buttons and labels still do.
    for (int i = 0; i < control->GetChildCount(); ++i) {
        // The returned vector lives until the loop ends, so its strings can be moved out instead
        // of copied.
        for (std::string& text : HostedTexts(control->GetChildren()->GetAt(i)))
            texts.push_back(std::move(text));
    }
    return texts;
}

// A cell's text, or for a cell that hosts controls, their texts joined with blanks.
std::string CellText(const VObjectRef<CtrlCell>& cell)
{
    // A missing cell becomes a text of its own, so a comparison fails with a readable message
    // instead of dereferencing null.
    if (!cell)
        return "(no cell)";
    if (!cell->IsKindOf(CtrlCellHost::GetStaticClass()))
        return cell->GetText().c_str();
    // The blank goes in only once something has been joined: "Download" and "Uninstall" give
    // "Download Uninstall", with no blank at either end.
    std::string joined;
    for (const std::string& text : HostedTexts(static_cast<CtrlCellHost*>(cell.Get())->GetControl().Get()))
        joined += (joined.empty() ? "" : " ") + text;
    return joined;
}

// The first button with that text under the control.
CtrlButton* FindButton(Ctrl* control, const std::string& text)
{
    // Accepts null, so the result of a cell lookup can be passed straight in; the caller then gets
    // null back.
    if (!control)
        return nullptr;
    // The whole text has to match, case included: looking for "Download" does not stop at "No
    // download". The pointer returned is borrowed from the tree, so a caller that clears the rows
    // has to take a reference first.
    if (control->IsKindOf(CtrlButton::GetStaticClass()) && static_cast<CtrlButton*>(control)->GetText().Str() == text)
        return static_cast<CtrlButton*>(control);
    for (int i = 0; i < control->GetChildCount(); ++i) {
        if (CtrlButton* found = FindButton(control->GetChildren()->GetAt(i), text))
            return found;
    }
    return nullptr;
}

// Each test gets a fresh controller, catalogue and page. The page starts with six products listed
// and none selected.
class ProductsPage : public testing::Test {
protected:
    // Runs once, before the first test of the suite, because the published catalogue is the same
    // for each of them. The certificate file has to be set before a constructor loads the
    // catalogue over HTTPS.
    static void SetUpTestSuite()
    {
        rig = &HttpsRig::Get();
        rig->PutFile(std::string(kCatalogueFolder) + "/products/zarn_skus.json", kCatalogue);
        VInternet::SetCertificateAuthorityFile(rig->CaFile().string());
    }

    // The order matters: the server address is stored before the catalogue is loaded, the
    // controller exists before its product list is filled, and both are in place before
    // ReloadProducts() fills the page.
    ProductsPage() : m_window(1150, 520)
    {
        // Cleared before the server address is written, or the clearing would take that address
        // away again.
        ShellTest::ClearAppPreferences();
        WriteAppPreference("ContentServerBaseUrl", rig->HttpsUrl(kCatalogueFolder));
        auto fake = std::make_unique<ShellTest::FakeAccountClient>();
        Pellucor::CreateInstance(std::move(fake));
        SetShellServices(&m_services);
        // Boxes are kept as "title: text". The function captures this, so the destructor has to
        // take it out again.
        SetMessageBoxFunction([this](const VFoundation::SString& title, const VFoundation::SString& text) {
            m_boxes.push_back(title.Str() + ": " + text.Str());
        });
        // Drops what an earlier test loaded, so the next line has to load the catalogue anew.
        ForgetSkuCatalogues();
        // EXPECT rather than ASSERT, since a fatal assertion returns from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(LoadSkuCatalogue()) << "the catalogue on the rig";
        // Put in place by hand instead of by a scan, so the rows do not depend on the machine the
        // test runs on.
        Pellucor::GetInstance()->GetLocalSystem().products = ScannedProducts();

        m_page = InstalledProductsPanel::Create();
        m_page->Setup(0, VCtrl::TRect<int>(0, 0, 1150, 520), m_window.root.Get(), nullptr);
        m_page->SetWindowDelegate(&m_recorder);
        m_page->ReloadProducts();
    }
    // The test lets go of the page first, while the controller and the services still exist. The
    // services pointer is cleared before m_services, which it points to, is destroyed.
    ~ProductsPage() override
    {
        m_page = nullptr;
        SetMessageBoxFunction(nullptr);
        Pellucor::DestroyInstance();
        SetShellServices(nullptr);
        ForgetSkuCatalogues();
    }

    CtrlTableView& Products() { return *m_page->GetProductTable(); }
    CtrlTableView& Contents() { return *m_page->GetContentsTable(); }
    // The header is not counted, so an empty contents table gives 0.
    int ContentRows() { return Contents().GetPanel()->GetRowCount(); }
    // Makes the given rows the whole selection. Rows are toggled, so naming one twice would switch
    // it off again. The contents rows follow at once and can be read right after the call.
    void Select(std::initializer_list<int> rows)
    {
        // Without this, a row still selected from an earlier call would be switched off by the
        // toggle below.
        Products().GetPanel()->ClearRowSelection();
        for (int row : rows)
            Products().ToggleRowSelection(row);
    }
    // Column 0 is the spacer: contents, installed version, actions, status.
    std::vector<std::string> RowTexts(int row)
    {
        // The index is the column less one: [0] is the contents text and [3] the status.
        std::vector<std::string> texts;
        for (int column = 1; column < 5; ++column)
            texts.push_back(CellText(Contents().GetCell(column, row)));
        return texts;
    }
    // Reads the colour from the style in effect for the cell, not from drawn pixels. The row must
    // exist, as the cell is used without a null check.
    Rgba StatusColour(int row)
    {
        return ZpTest::ToRgba(Contents().GetCell(4, row)->GetEffectiveStyle()->GetColour(VCtrl::CtrlStyle::kColText));
    }
    // Borrowed from the table: look it up again after a new selection, which rebuilds the rows.
    Ctrl* ActionsOf(int row) { return Contents().GetCell(3, row).Get(); }
    void DrawWindow(ZpTest::TestCanvas& canvas, VCtrl::TRect<int> area = VCtrl::TRect<int>(0, 0, 1150, 520))
    {
        // The graphics context is fetched between BeginDraw and EndDraw, once drawing has been
        // pointed at the canvas. The area is what gets repainted; a test with a smaller canvas
        // passes a smaller one.
        m_window.root->BeginDraw(canvas.GetCairo(), m_window.root->GetSize(), area);
        m_window.root->Draw(*m_window.root->GetGraphicsContext());
        m_window.root->EndDraw();
    }

    // Shared by the suite and set in SetUpTestSuite. The fixture does not own the server and never
    // deletes it.
    static inline HttpsRig* rig = nullptr;
    ShellServicesImpl m_services;
    SteppedRoot m_window;
    RecordingWindow m_recorder;
    VObjectRef<InstalledProductsPanel> m_page;
    std::vector<std::string> m_boxes;
};

TEST_F(ProductsPage, ListsTheProductsByNameAndShowsNothingBelowWithoutASelection)
{
    // Products() and Contents() dereference these pointers, so the test stops here if either table
    // is missing.
    ASSERT_NE(m_page->GetProductTable(), nullptr);
    ASSERT_NE(m_page->GetContentsTable(), nullptr);
    std::vector<std::string> names;
    for (int row = 0; row < Products().GetPanel()->GetRowCount(); ++row)
        names.push_back(Products().GetCell(0, row)->GetText().c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"}));
    EXPECT_EQ(Products().GetColumn(0)->GetTitle().Str(), "Name");
    EXPECT_EQ(Products().GetColumn(0)->GetWidth(), 435);
    EXPECT_EQ(Products().GetCell(0, 0)->GetHeight(), InstalledProductsPanel::kRowHeight);

    std::vector<std::string> titles;
    for (int column = 0; column < 5; ++column)
        titles.push_back(Contents().GetColumn(column)->GetTitle().c_str());
    // The spacer's title is a single blank, not an empty string.
    EXPECT_EQ(titles, (std::vector<std::string>{" ", "Contents", "Installed version", "Actions", "Status"}));
    EXPECT_EQ(ContentRows(), 0) << "header only";
}

TEST_F(ProductsPage, EachKindOfProductHasItsRowTexts)
{
    // The label's text and the "..." button joined by CellText. Several versions outweigh the
    // comparison with the catalogue: both Delta rows warn, though their catalogue versions differ.
    const std::string multiple = "Multiple ...";
    const struct {
        Product product;
        std::vector<std::vector<std::string>> rows; // contents, installed version, actions, status
        // Runs parallel to rows: colours[i] belongs to rows[i], so both need the same length.
        std::vector<Rgba> colours;
    } cases[] = {
        {kAlpha,
         {{"Alpha Installer", "1.0.0.0", "Download Uninstall", "Update available: 1.1.-1.0"},
          {"Alpha Manual", "1.0.0.0", "No download Uninstall", "Up to date"}},
         {Purple(), DarkGreen()}},
        // 1.2 reads as 1.2.-1.0, which is not greater than 1.2.0.0.
        {kBravo,
         {{"Bravo Installer", "1.2.0.0", "Download Uninstall", "Up to date"},
          {"Bravo Sounds", "1.2.0.0", "Download Uninstall", "Up to date"}},
         {DarkGreen(), DarkGreen()}},
        {kCharlie, {{"Charlie Installer", "None", "Download", "Version available: 2.0.0.0"}}, {Purple()}},
        {kDelta,
         {{"Delta Installer", multiple, "Download Uninstall", "Multiple versions detected!"},
          {"Delta Extras", multiple, "Download Uninstall", "Multiple versions detected!"}},
         {Purple(), Purple()}},
        {kEcho, {{"Echo Installer", "N/A", "Download Uninstall", "Version available: 3.0.0.0"}}, {Purple()}},
        {kFoxtrot, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "product " << c.product);
        Select({c.product});
        // Fatal, because the loop below would otherwise read cells that are not there. For
        // Foxtrot, with no downloads, this count of 0 is the whole check.
        ASSERT_EQ(ContentRows(), static_cast<int>(c.rows.size()));
        for (size_t row = 0; row < c.rows.size(); ++row) {
            EXPECT_EQ(RowTexts(static_cast<int>(row)), c.rows[row]) << "row " << row;
            EXPECT_EQ(StatusColour(static_cast<int>(row)), c.colours[row]) << "row " << row;
            EXPECT_EQ(Contents().GetCell(0, static_cast<int>(row))->GetText().Str(), "") << "the spacer";
        }
    }
}

TEST_F(ProductsPage, TwoSelectedProductsListTheirDownloadsInTheOrderOfTheList)
{
    Select({kCharlie, kAlpha}); // selected in the other order
    // The selected rows come back ascending, whatever the order of the clicks, and the contents
    // rows follow them.
    EXPECT_EQ(m_page->GetSelectedRows(), (std::vector<int>{kAlpha, kCharlie}));
    // Two downloads of Alpha and one of Charlie.
    ASSERT_EQ(ContentRows(), 3);
    EXPECT_EQ(RowTexts(0)[0], "Alpha Installer");
    EXPECT_EQ(RowTexts(1)[0], "Alpha Manual");
    EXPECT_EQ(RowTexts(2)[0], "Charlie Installer");

    Select({kBravo});
    EXPECT_EQ(ContentRows(), 2) << "a new selection rebuilds the rows";
}

TEST_F(ProductsPage, SelectionCanBeSwitchedOffAndClearingEmptiesBothTables)
{
    m_page->SetSelectionEnabled(false);
    // Toggles directly, so the test shows the table itself refusing the selection.
    Products().ToggleRowSelection(kAlpha);
    EXPECT_TRUE(m_page->GetSelectedRows().empty());
    EXPECT_EQ(ContentRows(), 0);

    m_page->SetSelectionEnabled(true);
    Select({kAlpha, kBravo});
    // Two downloads each for Alpha and Bravo; with single selection only two rows would show.
    EXPECT_EQ(ContentRows(), 4) << "multiple selection is back too";

    m_page->ClearProducts();
    EXPECT_EQ(Products().GetPanel()->GetRowCount(), 0);
    EXPECT_EQ(ContentRows(), 0) << "rows of products no longer listed are gone";
    EXPECT_TRUE(m_page->GetProducts().empty());
    // ClearProducts() empties the page's own list, so a later ReloadProducts() still has the
    // controller's six to read.
    EXPECT_EQ(Pellucor::GetInstance()->GetLocalSystem().products.size(), 6u) << "the controller's list stays";
}

TEST_F(ProductsPage, DownloadShowsTheDownloadsPageAndFetchesTheDescriptor)
{
    Select({kAlpha});
    CtrlButton* download = FindButton(ActionsOf(0), "Download");
    ASSERT_NE(download, nullptr);
    download->RaiseEvent(CtrlEvent::eAction);

    EXPECT_EQ(m_recorder.commands, std::vector<int>{1005});
    EXPECT_EQ(m_recorder.windows, std::vector<VCtrl::VWindow*>{nullptr});
    // The catalogue's relative address is joined to the server's base address, not to the
    // catalogue's own folder, and the blank in "Alpha Installer" is sent as %20.
    const std::string path = std::string("/") + kCatalogueFolder + "/Alpha/Alpha%20Installer.zarndownload";
    // The fetch runs on its own after the click, hence the wait. The suite publishes no
    // descriptor, so the request alone is the proof, and the predicate accepts any entry for that
    // path.
    EXPECT_TRUE(rig->WaitForRequest(path, [](const ZpTest::AccessEntry&) { return true; }))
        << "the content downloader fetches " << path;
}

// The row buttons start a download (showing the downloads page), an uninstaller or a window: a
// single, a double and a triple click, as GDK delivers them, each act once. What they do is
// counted, not done.
TEST_F(ProductsPage, RowButtonsActOncePerClickRun)
{
    // Delta's first row has the three buttons in question: Download and Uninstall in column 3, and
    // "..." in column 2.
    Select({kDelta});
    for (const auto& [text, cell] : {std::pair{"Download", 3}, std::pair{"Uninstall", 3}, std::pair{"...", 2}}) {
        SCOPED_TRACE(text);
        CtrlButton* button = FindButton(Contents().GetCell(cell, 0).Get(), text);
        ASSERT_NE(button, nullptr);
        int actions = 0;
        // Takes the place of the page's handler. It refers to the counter of this pass of the
        // loop, so the button must not be raised after the pass ends.
        button->SetEventHandler(CtrlEvent::eAction, [&actions](const CtrlEvent&) { ++actions; });
        const VCtrl::TRect<int> rect = button->GetAbsoluteRect();
        const VCtrl::TPoint<int> at(rect.x + rect.w / 2, rect.y + rect.h / 2);
        // The pointer has to be over the button before the presses are played.
        m_window.root->OnMouseMove(at, 0);
        for (const auto* steps :
             {&ShellGuiTest::kSingleClick, &ShellGuiTest::kDoubleClick, &ShellGuiTest::kTripleClick}) {
            actions = 0;
            ShellGuiTest::PlayLeftButton(*m_window.root, at, *steps);
            // One action for the whole run of clicks, not one for each press.
            EXPECT_EQ(actions, 1) << steps->size() << " pointer events";
        }
    }
}

TEST_F(ProductsPage, AButtonWhoseProductHasLeftTheListDoesNothing)
{
    Select({kBravo});
    VObjectRef<CtrlButton> download(FindButton(ActionsOf(0), "Download"));
    VObjectRef<CtrlButton> uninstall(FindButton(ActionsOf(0), "Uninstall"));
    ASSERT_TRUE(download && uninstall);
    m_page->ClearProducts(); // the buttons leave the table; the test still holds them
    download->RaiseEvent(CtrlEvent::eAction);
    uninstall->RaiseEvent(CtrlEvent::eAction);
    EXPECT_TRUE(m_recorder.commands.empty()) << "no download started: the command goes first";
    EXPECT_TRUE(m_boxes.empty()) << "no uninstaller looked for";
}

TEST_F(ProductsPage, UninstallStartsTheProductsUninstaller)
{
    // The machine-wide data folder in the test's home, holding a harmless recorder.
    const fs::path data = ZpTest::MakeScratchDir("system data");
    // The script writes a .tmp file and then renames it to this name, so once the marker exists
    // its text is complete.
    const fs::path marker = ZpTest::MakeScratchDir("markers") / "started";
    const char* saved = std::getenv("XDG_DATA_DIRS");
    // Copied, because the pointer from getenv may no longer hold once setenv has run. The empty
    // optional records that the variable was unset, which is restored differently at the end.
    const std::optional<std::string> savedDataDirs = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("XDG_DATA_DIRS", data.c_str(), 1);
    const fs::path uninstaller = data / "Zarnworks/ZarnInstallSystem/Alpha/Alpha Uninstaller.app";
    // The script writes down $0, the path it was started by, so the marker shows which file ran.
    // The paths are quoted because the folder names contain blanks.
    ZpTest::WriteFileBytes(uninstaller, "#!/bin/sh\nprintf '%s\\n' \"$0\" > '" + marker.string() + ".tmp'\nmv '" +
                                            marker.string() + ".tmp' '" + marker.string() + "'\n");
    // A written file is not executable by itself, and the uninstaller is started as a program.
    chmod(uninstaller.c_str(), 0755);

    Select({kAlpha, kCharlie});
    // Rows 0 and 1 are Alpha's installer and manual, so Charlie's only download is row 2.
    EXPECT_EQ(FindButton(ActionsOf(2), "Uninstall"), nullptr) << "Charlie is not installed";
    CtrlButton* uninstall = FindButton(ActionsOf(0), "Uninstall");
    ASSERT_NE(uninstall, nullptr);
    uninstall->RaiseEvent(CtrlEvent::eAction);

    // The uninstaller is a separate process, so the test polls for its marker. The limit is
    // generous for a slow machine, and a normal run leaves the loop as soon as the file is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ZpTest::ReadFileBytes(marker), uninstaller.string() + "\n");
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(m_recorder.commands.empty());
    // The variable belongs to the whole process, so later tests must find it as it was: set to the
    // old value, or absent.
    if (savedDataDirs)
        setenv("XDG_DATA_DIRS", savedDataDirs->c_str(), 1);
    else
        unsetenv("XDG_DATA_DIRS");
}

TEST_F(ProductsPage, TheMoreButtonOfAProductWithSeveralVersionsAsksForTheDialog)
{
    int asked = 0;
    m_page->SetShowMultipleVersions([&asked] { ++asked; });
    Select({kDelta});
    // Row 1 is Delta's extras: the button is on this row as well as on the installer's.
    CtrlButton* more = FindButton(Contents().GetCell(2, 1).Get(), "...");
    ASSERT_NE(more, nullptr);
    more->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(asked, 1);
    // The button sits at the cell's right end: 2 pixels in from the host and its panel.
    const VCtrl::TRect<int> cell = Contents().GetCell(2, 1)->GetRect();
    // In a cell 150 wide the button starts at 150 - 4 - 32 = 114 and ends at 144.
    EXPECT_EQ(more->GetRect(), VCtrl::TRect<int>(cell.w - 4 - 32, 2, 30, cell.h - 8));
}

TEST_F(ProductsPage, TheStatusColumnTakesTheRestOfTheTableWidth)
{
    const auto statusWidth = [this] { return Contents().GetColumn(4)->GetWidth(); };
    // The skin's table is 1126 wide: 1126 - 24 - 435 - 150 - 180.
    EXPECT_EQ(statusWidth(), 337);
    // The table keeps 12 pixels free on either side: 1300 - 24 = 1276, and less the 789 of the
    // other columns that leaves 487.
    m_page->SetBounds(0, 0, 1300, 520);
    EXPECT_EQ(Contents().GetWidth(), 1276);
    EXPECT_EQ(statusWidth(), 487);
    // The table is now 876 wide, which would leave 876 - 789 = 87 for the status, so the minimum
    // of 150 applies.
    m_page->SetBounds(0, 0, 900, 520);
    EXPECT_EQ(statusWidth(), 150) << "never below its minimum";
}

// In the page area of the smallest window (900 x 580) the status column stays inside the table
// and every status text fits its cell whole, as does every contents text: the contents column
// gives way, the other columns keep their widths.
TEST_F(ProductsPage, AtTheSmallestWindowEveryStatusIsReadable)
{
    m_page->SetBounds(0, 0, 900, 500);
    Select({kAlpha, kBravo, kCharlie, kDelta, kEcho}); // every kind of status
    // Two rows each for Alpha, Bravo and Delta, one each for Charlie and Echo.
    ASSERT_EQ(ContentRows(), 8);
    ZpTest::TestCanvas canvas(900, 500);
    DrawWindow(canvas, VCtrl::TRect<int>(0, 0, 900, 500));

    const VCtrl::TRect<int> table = Contents().GetAbsoluteRect();
    const VCtrl::CtrlScrollBar* bar = Contents().GetVerticalScrollBar();
    // A vertical scroll bar covers the right edge of the table, so its width is taken off, but
    // only while it shows.
    const int visibleRight = table.x + table.w - (bar && bar->IsVisible() ? Contents().GetScrollBarDim() : 0);
    const VCtrl::CtrlScrollBar* across = Contents().GetHorizontalScrollBar();
    EXPECT_FALSE(across && across->IsVisible()) << "nothing to scroll sideways to";
    // The three fixed columns take 24 + 150 + 180 = 354 of the table's 876 pixels; contents and
    // status share what is left.
    EXPECT_EQ(Contents().GetColumn(0)->GetWidth(), 24);
    EXPECT_EQ(Contents().GetColumn(2)->GetWidth(), 150);
    EXPECT_EQ(Contents().GetColumn(3)->GetWidth(), 180);
    for (int row = 0; row < ContentRows(); ++row) {
        // The two columns whose width depends on the table's, so the ones where a text could be
        // cut.
        for (const int column : {1, 4}) {
            SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
            const VObjectRef<CtrlCell> cell = Contents().GetCell(column, row);
            const VCtrl::TRect<int> rect = cell->GetAbsoluteRect();
            EXPECT_LE(rect.x + rect.w, visibleRight) << "beyond the table's visible width";
            // The room left for text after the cell's own offset, which is narrower than the cell.
            // The text is measured in the cell's own font.
            const VCtrl::TRect<float> box = cell->ApplyTextOffset(cell->GetLocalRectF(Ctrl::kPixelAlign));
            EXPECT_LE(VCtrl::MeasureText(cell->GetText(), cell->GetStyleFont(VCtrl::CtrlStyle::kFont).Get()).w,
                      VCtrl::TruncateToGeometry(box.w));
        }
    }
    // The longest text, "Multiple versions detected!", drawn into the last quarter of its cell.
    const VCtrl::TRect<int> multiple = Contents().GetCell(4, 5)->GetAbsoluteRect();
    // The cell looked at is row 5, Delta's installer, after two rows of Alpha, two of Bravo and
    // one of Charlie.
    bool drawnToItsEnd = false;
    // Starts at three quarters of the width, for a cell 150 wide at 112, and stops at the canvas
    // edge of 900. One purple pixel is enough, with some tolerance because text edges are blended.
    for (int y = multiple.y; y < multiple.y + multiple.h; ++y)
        for (int x = multiple.x + multiple.w * 3 / 4; x < std::min(multiple.x + multiple.w, 900); ++x)
            drawnToItsEnd = drawnToItsEnd || ZpTest::PixelNear(canvas, x, y, Purple(), 12);
    EXPECT_TRUE(drawnToItsEnd);
    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/app/shell/golden/products-page-smallest.png",
                                         ZpTest::ImageTolerance{8, 0.002}));
}

TEST_F(ProductsPage, DrawsTheRowsOfThreeProducts)
{
    using ZpTest::PixelNear;
    Select({kAlpha, kBravo, kDelta});
    ASSERT_EQ(ContentRows(), 6);
    ZpTest::TestCanvas canvas(1150, 520);
    DrawWindow(canvas);

    // A button's body at its absolute place, a few pixels in.
    const auto inside = [](Ctrl* control) {
        // Absolute coordinates match the canvas, since the root is drawn from its origin.
        const VCtrl::TRect<int> rect = control->GetAbsoluteRect();
        return VCtrl::TPoint<int>(rect.x + 4, rect.y + 4);
    };
    const Rgba buttonFill{230, 233, 237, 255};
    const VCtrl::TPoint<int> download = inside(FindButton(ActionsOf(0), "Download"));
    EXPECT_TRUE(PixelNear(canvas, download.x, download.y, buttonFill)) << "Download of Alpha's installer";
    // With Alpha, Bravo and Delta selected, two rows each, row 4 is Delta's first.
    const VCtrl::TPoint<int> more = inside(FindButton(Contents().GetCell(2, 4).Get(), "..."));
    EXPECT_TRUE(PixelNear(canvas, more.x, more.y, buttonFill)) << "the ... of Delta";
    // The divider is found by its place among the page's children, so adding a child before it
    // would change what this checks.
    const VCtrl::TRect<int> divider = m_page->GetChildren()->GetAt(1)->GetAbsoluteRect();
    EXPECT_TRUE(PixelNear(canvas, divider.x + 100, divider.y, Rgba{170, 176, 185, 255})) << "the divider line";
    // Purple and dark green text somewhere in the status cells of Alpha's two rows.
    const auto hasColour = [&](int row, const Rgba& colour) {
        const VCtrl::TRect<int> rect = Contents().GetCell(4, row)->GetAbsoluteRect();
        for (int y = rect.y; y < rect.y + rect.h; ++y)
            for (int x = rect.x; x < rect.x + rect.w; ++x)
                if (PixelNear(canvas, x, y, colour, 12))
                    return true;
        // Reached only when no pixel of the cell came near the colour; a single one is enough for
        // true.
        return false;
    };
    EXPECT_TRUE(hasColour(0, Purple())) << "update available";
    EXPECT_TRUE(hasColour(1, DarkGreen())) << "up to date";
    // Both tables closed by their frame along the bottom, under every column; beside the
    // product table, which is only as wide as its name column, the plain page.
    const Rgba frame = ZpTest::ToRgba(Products().GetEffectiveStyle()->GetColour(VCtrl::CtrlStyle::kColBorder));
    // The frame colour was read from the product table's style, and the contents table below is
    // held to the same one.
    const VCtrl::TRect<int> products = Products().GetAbsoluteRect();
    EXPECT_EQ(products.w, 435);
    // The left edge, a point within and the last pixel column, on the table's last pixel row.
    for (const int x : {products.x, products.x + 100, products.x + products.w - 1})
        EXPECT_TRUE(PixelNear(canvas, x, products.y + products.h - 1, frame)) << "the product table's bottom at " << x;
    EXPECT_TRUE(PixelNear(canvas, products.x + products.w + 100, products.y + 60, Rgba{255, 255, 255, 255}))
        << "the page beside the product table";
    const VCtrl::TRect<int> contents = Contents().GetAbsoluteRect();
    for (int column = 0; column < 5; ++column) {
        // Column positions count from the table's left edge; 10 pixels in lands inside the column,
        // even the spacer of 24.
        const int x = contents.x + Contents().GetColumn(column)->GetX() + 10;
        EXPECT_TRUE(PixelNear(canvas, x, contents.y + contents.h - 1, frame))
            << "the contents table's bottom, column " << column;
    }

    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/app/shell/golden/products-page.png",
                                         ZpTest::ImageTolerance{8, 0.002}));
}

TEST_F(ProductsPage, AfterTheWindowsMinimumSizeThePageLaysOutAsAtItsOwnSize)
{
    // Rectangles relative to the page, in child order, so two calls can be compared as a whole.
    const auto childRects = [this] {
        std::vector<VCtrl::TRect<int>> rects;
        for (int i = 0; i < m_page->GetChildCount(); ++i)
            rects.push_back(m_page->GetChildren()->GetAt(i)->GetRect());
        return rects;
    };
    // Taken before the page is first resized, as the layout to come back to.
    const std::vector<VCtrl::TRect<int>> direct = childRects();
    // The page area of a 900 x 580 window: its toolbar (44) and footer (36) take the rest.
    m_page->SetBounds(0, 0, 900, 500);
    // The table ends at 12 + 168 = 180, and the divider follows 10 pixels below at 190, 900 - 2 *
    // 12 = 876 wide.
    EXPECT_EQ(Products().GetRect(), VCtrl::TRect<int>(12, 12, 435, 168));
    EXPECT_EQ(m_page->GetChildren()->GetAt(1)->GetRect(), VCtrl::TRect<int>(12, 190, 876, 1)) << "the divider";
    m_page->SetBounds(0, 0, 1150, 520);
    EXPECT_EQ(childRects(), direct);

    Select({kAlpha, kBravo, kDelta});
    ZpTest::TestCanvas canvas(1150, 520);
    DrawWindow(canvas);
    // The same image as in DrawsTheRowsOfThreeProducts, on purpose: after the detour the page must
    // look as if never resized. A new reference image therefore affects both tests.
    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/app/shell/golden/products-page.png",
                                         ZpTest::ImageTolerance{8, 0.002}));
}

} // namespace
