// The named controls each application skin's panel binds, looked up in the real skin files, and
// the one log line a lookup that finds nothing leaves.

#include "app/Pellucor.h"
#include "app/WellKnownPaths.h"
#include "app/panels/FooterPanel.h"
#include "app/panels/Toolbar.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/labels/CtrlMultiLineLabel.h"
#include "gui/controls/labels/CtrlProgressBar.h"
#include "gui/controls/tables/CtrlListBox.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/core/SkinBindingReport.h"
#include "gui/core/containers/CtrlButtonGroup.h"
#include "gui/core/panels/CtrlPanel.h"
#include "tests/app/shell/ShellGuiSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using VCtrl::Ctrl;
using VCtrl::CtrlPanel;
using VFoundation::SString;
using VFoundation::VClass;
using VFoundation::VObjectRef;
using VFoundation::VString;

namespace {

// Loads the real skin files into plain panels and looks up the controls that the application's
// panels bind, so a control renamed or retyped in a skin fails here by name. ApplicationSkins()
// supplies the expected names and classes, PanelWithSkin() builds the control tree to search, and
// RecordedReports catches what failed lookups report. The first test expects every lookup to
// succeed in silence; the second provokes failures and checks that repeated ones are merged. The
// variable exists only so that the framework environment is registered during static
// initialisation, before the tests run; googletest then owns the object.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::Framework);

// One lookup to make: the control's name in the skin and the runtime class it must have.
struct Binding {
    const char* name;
    VClass* expected;
};

// The skin is a bare file name, resolved against the resources folder by PanelWithSkin().
struct SkinBindings {
    const char* skin;
    std::vector<Binding> bindings;
};

// These short helpers keep the table below readable. As functions they fetch the class objects
// when a test builds the table, not during static initialisation.
VClass* Label() { return VCtrl::CtrlLabel::GetStaticClass(); }
VClass* Button() { return VCtrl::CtrlButton::GetStaticClass(); }
VClass* Bar() { return VCtrl::CtrlProgressBar::GetStaticClass(); }
VClass* Panel() { return CtrlPanel::GetStaticClass(); }
VClass* TextBox() { return VCtrl::CtrlTextBox::GetStaticClass(); }
VClass* Table() { return VCtrl::CtrlTableView::GetStaticClass(); }

// Every name a panel of the application looks up in the skin it loads, with the class it expects;
// and the dialogs whose request must not be given up behind the user's back carry the control
// the main window's registry watch holds its scan back for ("DialogPanelBacking").
std::vector<SkinBindings> ApplicationSkins()
{
    // Kept by hand next to the panels' own code: a name that a panel newly binds is checked only
    // once it is added here. Names need to be unique only within one skin, so "ProgressBar" or
    // "Title" may come back in several. The footer and the toolbar are expected as their own
    // classes, because a plain panel in their place would not do for the main panel.
    return {
        {"MainPanel.skin",
         {{"Footer", FooterPanel::GetStaticClass()}, {"Toolbar", Toolbar::GetStaticClass()}, {"MainPanel", Panel()}}},
        {"Toolbar.skin", {{"ScanSystemButton", Button()}, {"PageGroup", VCtrl::CtrlButtonGroup::GetStaticClass()}}},
        {"Footer.skin",
         {{"StatusLabel", Label()},
          {"UserLabel", Label()},
          {"DiskSpacePanel", Panel()},
          {"DiskSpaceLabel", Label()},
          {"DiskNameLabel", Label()},
          {"DiskSpaceBar", Bar()},
          {"DLProgressPanel", Panel()},
          {"DLProgressBar", Bar()},
          {"DLProgressLabel", Label()}}},
        {"InstalledProductsPanel.skin",
         {{"DividerPanel", Panel()}, {"ProductListTableView", Table()}, {"ProductContentsTableView", Table()}}},
        {"DownloadsPanel.skin", {{"TableView", Table()}}},
        {"DownloadPanel.skin",
         {{"ProgressBar", Bar()},
          {"StatsLabel", Label()},
          {"ProductName", Label()},
          {"Run", Button()},
          {"Clear", Button()},
          {"Reveal", Button()},
          {"ButtonPanel", Panel()}}},
        {"DialogPanel.skin",
         {{"Title", Label()},
          {"Button1", Button()},
          {"Button2", Button()},
          {"Button3", Button()},
          {"Label1", Label()},
          {"Label2", Label()},
          {"Label3", Label()},
          {"Label4", Label()},
          {"Label5", Label()}}},
        {"PreferencesDialog.skin",
         {{"Title", Label()},
          {"DoneButton", Button()},
          {"DownloadLoc", TextBox()},
          {"DownloadsLabel", Label()},
          {"BrowseButton", Button()},
          {"ListedNotice", Label()}}},
        {"HistoryDialog.skin", {{"TableView", Table()}, {"DoneButton", Button()}}},
        {"LoginDialog.skin",
         {{"NewAccountButton", Button()},
          {"LoginButton", Button()},
          {"ProgressPanel", Panel()},
          {"ProgressBar", Bar()},
          {"Title", Label()},
          {"LoginNotice", Label()},
          {"CancelButton", Button()},
          {"DialogPanelBacking", Panel()}}},
        {"LogoutDialog.skin", {{"LogoutNotice", Label()}, {"ProgressBar", Bar()}, {"DialogPanelBacking", Panel()}}},
        {"LocalScanDialog.skin",
         {{"ProgressBar", Bar()}, {"ScanDetails", Label()}, {"Title", Label()}, {"NoticeLabel", Label()}}},
        {"ConnectionDialog.skin",
         {{"RetryButton", Button()},
          {"ErrorLabel1", Label()},
          {"ErrorLabel2", VCtrl::CtrlMultiLineLabel::GetStaticClass()},
          {"Title", Label()},
          {"ProgressBar", Bar()},
          {"DialogPanelBacking", Panel()}}},
        {"MultipleVersionsDialog.skin",
         {{"Title", Label()},
          {"InstructionLabel", Label()},
          {"InstructionLabel2", Label()},
          {"Divider", Panel()},
          {"TableView", Table()},
          {"ConfirmButton", Button()}}},
        {"SupportRequestDialog.skin",
         {{"UserNameBox", TextBox()},
          {"EmailBox", TextBox()},
          {"MessageBox", VCtrl::CtrlListBox::GetStaticClass()},
          {"DetailsBox", VCtrl::CtrlListBox::GetStaticClass()},
          {"ProgressPanel", Panel()},
          {"SendButton", Button()},
          {"CancelButton", Button()},
          {"DialogPanelBacking", Panel()}}},
        {"DeveloperDialog.skin",
         {{"Scan", Button()},
          {"Cancel", Button()},
          {"Browse", Button()},
          {"ExeW64Browse", Button()},
          {"ExeW32Browse", Button()},
          {"ExeMacBrowse", Button()},
          {"RootPath", TextBox()},
          {"WebLocation", TextBox()},
          {"UserText", TextBox()},
          {"ExecutableW64", TextBox()},
          {"ExecutableW32", TextBox()},
          {"ExecutableMac", TextBox()},
          {"DownloadName", TextBox()},
          {"ProgressBar", Bar()}}},
    };
}

using Report = std::pair<std::string, std::string>;

// Collects what the lookups report for as long as it lives.
class RecordedReports {
public:
    // The reporter is installed while m_previous is being initialised and may write to the list
    // from then on, which works because reports is declared first and so already exists. The
    // callback holds this object's address, so the object has to stay where it was created.
    RecordedReports()
        : m_previous(VCtrl::SetMissingControlReporter(
              [this](const SString& skin, const SString& name) { reports.emplace_back(skin.c_str(), name.c_str()); }))
    {}
    // Runs before the members are destroyed, so no report can reach a list that is already gone.
    ~RecordedReports() { VCtrl::SetMissingControlReporter(std::move(m_previous)); }

    // Each entry is the skin's file name followed by the control's name, in the order reported.
    std::vector<Report> reports;

private:
    // Must stay declared below reports; see the constructor.
    VCtrl::MissingControlReporter m_previous;
};

// The skin's controls become children of a plain panel, which is the tree the lookups search. A
// failed load is recorded as a test failure with the skin's name, but the panel is still returned,
// so the lookups after it fail as well.
VObjectRef<CtrlPanel> PanelWithSkin(const char* skin)
{
    VObjectRef<CtrlPanel> panel(new CtrlPanel());
    EXPECT_TRUE(panel->LoadSkinFile(VString(ResourcesPath().WithPathComponent(skin)), Ctrl::kTakeFromSkin,
                                    Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin, Ctrl::kCreateAsChildren))
        << skin;
    return panel;
}

TEST(SkinBindingsTest, EveryNameAnApplicationPanelBindsIsInItsSkinWithTheExpectedClass)
{
    // Recording starts before the first skin is loaded, so a report made during loading would
    // count too.
    RecordedReports recorded;
    for (const SkinBindings& skin : ApplicationSkins()) {
        VObjectRef<CtrlPanel> panel = PanelWithSkin(skin.skin);
        for (const Binding& binding : skin.bindings) {
            Ctrl* found = nullptr;
            // The class is passed as a runtime value because the table mixes types, hence the base
            // pointer for the result. A failed EXPECT lets the loop go on, so one run lists every
            // missing name.
            EXPECT_TRUE(VCtrl::FindControl(found, panel.Get(), binding.name, -1, binding.expected, nullptr))
                << skin.skin << ": " << binding.name;
        }
    }
    EXPECT_TRUE(recorded.reports.empty());
}

TEST(SkinBindingsTest, AMissingOrMistypedControlIsReportedOnceNamingItsSkin)
{
    RecordedReports recorded;
    VObjectRef<CtrlPanel> panel = PanelWithSkin("Footer.skin");
    // This panel comes out of Footer.skin and loads no skin itself, so a failed lookup that starts
    // from it has to be reported under the skin around it.
    VObjectRef<CtrlPanel> nested = VCtrl::FindNamedControl<CtrlPanel>(panel.Get(), "DiskSpacePanel");
    ASSERT_TRUE(nested);
    // Nine failing lookups that leave two reports: the missing label gives the same skin and name
    // from either panel, and the later rounds repeat what was already said.
    for (int lookup = 0; lookup < 3; ++lookup) {
        EXPECT_FALSE(VCtrl::FindNamedControl<VCtrl::CtrlLabel>(panel.Get(), "NoSuchLabel"));
        EXPECT_FALSE(VCtrl::FindNamedControl<VCtrl::CtrlLabel>(nested.Get(), "NoSuchLabel"));
        // The name exists but belongs to a label, so asking for a button fails on the class and is
        // reported like a missing control.
        EXPECT_FALSE(VCtrl::FindNamedControl<VCtrl::CtrlButton>(panel.Get(), "StatusLabel"));
    }
    // A second panel from the same skin repeats nothing already said.
    VObjectRef<CtrlPanel> again = PanelWithSkin("Footer.skin");
    EXPECT_FALSE(VCtrl::FindNamedControl<VCtrl::CtrlLabel>(again.Get(), "NoSuchLabel"));

    // A panel filled from no skin has no skin to name.
    VObjectRef<CtrlPanel> bare(new CtrlPanel());
    EXPECT_FALSE(VCtrl::FindNamedControl<VCtrl::CtrlLabel>(bare.Get(), "NoSuchLabel"));

    // Compared as a list, so the order of first failure counts too. The lookup in the bare panel
    // must have added nothing.
    const std::vector<Report> expected = {{"Footer.skin", "NoSuchLabel"}, {"Footer.skin", "StatusLabel"}};
    EXPECT_EQ(recorded.reports, expected);
}

} // namespace
