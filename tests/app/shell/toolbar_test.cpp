// The toolbar: what its buttons send the main window, the selection the window sets, and the
// buttons it enables with the online flag and the page showing.

#include "app/Pellucor.h"
#include "app/panels/Toolbar.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/core/containers/CtrlButtonGroup.h"
#include "gui/gtk/VWindowDelegate.h"
#include "tests/app/shell/FakeAccountClient.h"
#include "tests/app/shell/ShellGuiSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using VCtrl::Ctrl;
using VCtrl::CtrlEvent;
using VFoundation::VObjectRef;
using VFoundation::VString;

namespace {

// Tests a Toolbar without a main window: RecordingDelegate takes the window's place and keeps the
// command ids it is sent. Click imitates a pointer press and is expected to send a command, while
// SelectPageButton only moves the selection. UpdateDownloadsButton and EnablePageButtons are then
// checked against the selected page, the former also against the online flag held by Pellucor.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::Framework);
const auto* const kEnglish = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::EnglishLanguage);

// Keeps the ids in the order they arrive, so a test can compare the whole sequence and notice a
// command too many.
class RecordingDelegate : public VCtrl::VWindowDelegate {
public:
    void MenuCommand(VCtrl::VWindow*, int commandId) override { commands.push_back(commandId); }
    std::vector<int> commands;
};

// A press as the pointer makes it: the button toggles and announces it.
void Click(Ctrl& button)
{
    // The value changes before the event goes out, so a handler that reads the button sees its new
    // state.
    button.SetValue(!button.GetBoolValue());
    button.RaiseEvent(CtrlEvent::eAction);
}

// The delegate is declared before the toolbar and so outlives it; the toolbar is given its plain
// address.
class ToolbarTest : public testing::Test {
protected:
    ToolbarTest() : m_toolbar(new Toolbar())
    {
        m_toolbar->SetCommandReceiver(&m_delegate);
        m_group = m_toolbar->GetPageGroup();
    }
    ~ToolbarTest() override
    {
        m_toolbar = nullptr;
        // Only one test creates an instance, and it destroys it in each round; the guard serves
        // the other tests and a round cut short.
        if (Pellucor::HasInstance())
            Pellucor::DestroyInstance();
    }

    // The positions come from the skin; the first test below pins them down.
    Ctrl* ProductsButton() const { return m_group->GetButton(0); }
    Ctrl* DownloadsButton() const { return m_group->GetButton(1); }

    RecordingDelegate m_delegate;
    VObjectRef<Toolbar> m_toolbar;
    // Borrowed from the toolbar, and not to be used once m_toolbar is dropped.
    VCtrl::CtrlButtonGroup* m_group = nullptr;
};

} // namespace

TEST_F(ToolbarTest, ItsSkinGivesTheProductsButtonFirstThenDownloadsAndTheScanButton)
{
    ASSERT_NE(m_group, nullptr);
    ASSERT_NE(m_toolbar->GetScanButton(), nullptr);
    ASSERT_EQ(m_group->GetButtonCount(), 2);
    EXPECT_EQ(ProductsButton()->GetName().Str(), "ProductsButton");
    EXPECT_EQ(static_cast<VCtrl::CtrlButton*>(ProductsButton())->GetText().Str(), "My Products");
    EXPECT_EQ(static_cast<VCtrl::CtrlButton*>(DownloadsButton())->GetText().Str(), "Downloads");
}

TEST_F(ToolbarTest, ItsButtonsSendTheMenuCommands)
{
    // Starts on the products page, so each of the two page presses is a change of page.
    m_group->SetValue(0);
    Click(*DownloadsButton());
    Click(*ProductsButton());
    Click(*m_toolbar->GetScanButton());
    // The second press flips the scan button's value back, and it must send 1009 just the same.
    Click(*m_toolbar->GetScanButton());
    EXPECT_EQ(m_delegate.commands, (std::vector<int>{1005, 1003, 1009, 1009}));
}

TEST_F(ToolbarTest, SelectingAPageButtonSendsNothing)
{
    m_group->SetValue(0);
    // The page is called "Download", although the button reads "Downloads".
    m_toolbar->SelectPageButton(VString("Download"));
    EXPECT_EQ(m_group->GetIntValue(), 1);
    m_toolbar->SelectPageButton(VString("NoSuchPage"));
    EXPECT_EQ(m_group->GetIntValue(), 1) << "an unknown page changes nothing";
    m_toolbar->SelectPageButton(VString(Toolbar::kProductsPageName));
    EXPECT_EQ(m_group->GetIntValue(), 0);
    EXPECT_TRUE(m_delegate.commands.empty());
}

// Each round starts on the downloads page. Online or not, the update moves the selection to the
// products button and sends 1003 once; only the button's enabled state follows the flag.
TEST_F(ToolbarTest, TheDownloadsButtonFollowsTheOnlineFlagAndGivesWayToTheProductsPage)
{
    for (const bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        Pellucor::CreateInstance(std::make_unique<ShellTest::FakeAccountClient>());
        if (online)
            Pellucor::GetInstance()->SetOnline();
        // The toolbar and delegate are shared by both rounds, so the commands of the first are
        // dropped.
        m_delegate.commands.clear();

        m_toolbar->SelectPageButton(VString("Download"));
        m_toolbar->UpdateDownloadsButton();
        EXPECT_EQ(DownloadsButton()->IsEnabled(), online);
        EXPECT_EQ(m_group->GetIntValue(), 0);
        EXPECT_EQ(m_delegate.commands, std::vector<int>{1003});

        m_toolbar->UpdateDownloadsButton();
        EXPECT_EQ(m_delegate.commands, std::vector<int>{1003}) << "nothing more from the products page";
        Pellucor::DestroyInstance();
    }
}

// The scan button's state is worked out when EnablePageButtons runs, so each change of page is
// followed by a call. With true it depends on the page selected; with false all three buttons go
// off, even on the products page.
TEST_F(ToolbarTest, TheScanButtonIsEnabledOnlyWithTheProductsPage)
{
    m_toolbar->SelectPageButton(VString("Download"));
    m_toolbar->EnablePageButtons(true);
    EXPECT_TRUE(ProductsButton()->IsEnabled());
    EXPECT_TRUE(DownloadsButton()->IsEnabled());
    EXPECT_FALSE(m_toolbar->GetScanButton()->IsEnabled()) << "the downloads page shows";

    m_toolbar->SelectPageButton(VString(Toolbar::kProductsPageName));
    m_toolbar->EnablePageButtons(true);
    EXPECT_TRUE(m_toolbar->GetScanButton()->IsEnabled());

    m_toolbar->EnablePageButtons(false);
    EXPECT_FALSE(m_toolbar->GetScanButton()->IsEnabled());
    EXPECT_FALSE(ProductsButton()->IsEnabled());
    EXPECT_FALSE(DownloadsButton()->IsEnabled());
    EXPECT_TRUE(m_delegate.commands.empty());
}
