// The dialog base's slides and results on a root stepped by hand, and the message dialog: its
// skin, its lines and buttons, and what a click on a button reports.

#include "app/dialogs/DialogBase.h"
#include "app/dialogs/PellucorDialog.h"
#include "foundation/core/VClass.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "tests/app/shell/ShellGuiSupport.h"
#include "tests/support/gui/VisualTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ControlsTest::EventLog;
using ShellGuiTest::SteppedRoot;
using VCtrl::CtrlEvent;
using VCtrl::TRect;
using VFoundation::SString;
using VFoundation::VObjectRef;
using VFoundation::VString;

namespace {

// Registering during static initialization puts the environment in place before the tests run.
// GoogleTest takes ownership of the object, so nothing here may delete it.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::Framework);

// A 400 x 100 dialog that counts its slides' hooks.
class CountingDialog : public DialogBase {
public:
    // The call is made in this constructor because a virtual call from the base's constructor
    // would not reach the override below.
    CountingDialog() { LoadSkin(); }
    void LoadSkin() override
    {
        // Fixed numbers replace a skin, so the expected positions in the slide tests follow from
        // 400 and 100 alone.
        SetBounds(0, 0, 400, 100);
        SetPreferredSize(400, 100);
    }
    void AnimatingInFinished() override
    {
        // Counts first and then passes the call on, since overriding the hook must not take away
        // the base's own work at the end of a slide.
        ++inFinished;
        DialogBase::AnimatingInFinished();
    }
    void AnimatingOutFinished() override
    {
        ++outFinished;
        DialogBase::AnimatingOutFinished();
    }

    int inFinished = 0;
    int outFinished = 0;
};

// Writes down the int value of every action event and whether its source was still shown.
class ResultLog : public VCtrl::ICtrlListener {
public:
    // The parent has to be looked at during the event, because the dialog leaves the tree at the
    // end of its slide-out. Both vectors grow together, so equal indices belong to the same event.
    void HandleControlEvent(const CtrlEvent& event) override
    {
        if (event.GetType() != CtrlEvent::eAction)
            return;
        results.push_back(event.GetValue().GetInt());
        sourceHadParent.push_back(event.GetSource()->GetParent() != nullptr);
    }
    std::vector<int> results;
    std::vector<bool> sourceHadParent;
};

// Time stands still until a test calls Step, so positions in the middle of a slide can be checked.
// A full slide takes 300, and the tests split it, for example into 250 and 50, to look just before
// its end.
class DialogSlides : public testing::Test {
protected:
    DialogSlides() : m_window(1001, 600), m_dialog(new CountingDialog())
    {
        m_dialog->SetHost(VObjectRef<VCtrl::Ctrl>(m_window.root.Get()));
        m_dialog->AddListener(&m_log);
    }
    // The body runs before the members are destroyed, so the dialog and the root both still exist
    // when the host is taken away.
    ~DialogSlides() override { m_dialog->SetHost(nullptr); }

    void ShowFully()
    {
        m_dialog->ShowDialog();
        m_window.Step(300);
    }

    SteppedRoot m_window;
    VObjectRef<CountingDialog> m_dialog;
    ResultLog m_log;
};

} // namespace

TEST_F(DialogSlides, SlidesInCentredToOneAboveTheTopAndIsEnabledOnlyAtTheEnd)
{
    m_dialog->ShowDialog();
    // Integer halves give 500 - 200 = 300. The start at y = -100 is the dialog's own height, which
    // puts it just out of sight above the root.
    EXPECT_EQ(m_dialog->GetRect(), TRect<int>(300, -100, 400, 100)) << "x = 1001 / 2 - 400 / 2";
    EXPECT_EQ(m_dialog->GetParent(), m_window.root.Get());
    EXPECT_FALSE(m_dialog->IsEnabled());

    // Halfway through, the test asks only for a y strictly between start and end, so it doesn't
    // depend on the curve of the movement.
    m_window.Step(150);
    EXPECT_GT(m_dialog->GetRect().y, -100);
    EXPECT_LT(m_dialog->GetRect().y, -1);
    EXPECT_FALSE(m_dialog->IsEnabled());
    EXPECT_EQ(m_dialog->inFinished, 0);

    m_window.Step(150);
    EXPECT_EQ(m_dialog->GetRect(), TRect<int>(300, -1, 400, 100));
    EXPECT_TRUE(m_dialog->IsEnabled());
    EXPECT_EQ(m_dialog->inFinished, 1);
    EXPECT_TRUE(m_log.results.empty());
}

TEST_F(DialogSlides, SlidesOutTwoClearOfTheTopAndLeavesTheHost)
{
    // The slide-out ends at y = -102, the height of 100 plus 2. The steps of 250 and 50 show that
    // the dialog stays a child of the root until the movement is over.
    ShowFully();
    m_dialog->HideDialog();
    EXPECT_FALSE(m_dialog->IsEnabled());
    m_window.Step(250);
    EXPECT_EQ(m_dialog->GetParent(), m_window.root.Get()) << "still sliding";
    m_window.Step(50);
    EXPECT_EQ(m_dialog->GetRect(), TRect<int>(300, -102, 400, 100));
    EXPECT_EQ(m_dialog->GetParent(), nullptr);
    EXPECT_EQ(m_dialog->outFinished, 1);
    EXPECT_FALSE(m_dialog->IsEnabled()) << "disabled until shown again";
    EXPECT_TRUE(m_log.results.empty()) << "a plain hide delivers no result";
}

TEST_F(DialogSlides, ACloseDeliversItsResultOnceAtTheEndOfTheSlideOut)
{
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so both ways of closing
        // fit into one table.
        void (*close)(DialogBase&);
        int expected;
    };
    const Case cases[] = {
        {"CloseDialogWithResult(2)", [](DialogBase& d) { d.CloseDialogWithResult(2); }, 2},
        {"CloseDialog", [](DialogBase& d) { d.CloseDialog(); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a fresh log empties it in place. The address given to AddListener stays the
        // same, so the dialog need not be told.
        m_log = ResultLog();
        ShowFully();
        c.close(*m_dialog);
        m_window.Step(250);
        EXPECT_TRUE(m_log.results.empty()) << "nothing before the end";
        m_window.Step(50);
        // The slide has already ended here. The extra time would bring out a result delivered
        // twice.
        m_window.Step(300);
        EXPECT_EQ(m_log.results, std::vector<int>{c.expected});
        EXPECT_EQ(m_log.sourceHadParent, std::vector<bool>{true}) << "raised while still in the tree";
        EXPECT_EQ(m_dialog->GetParent(), nullptr);
    }
}

TEST_F(DialogSlides, ASecondHideBeforeTheEndCancelsTheResult)
{
    ShowFully();
    m_dialog->CloseDialogWithResult(2);
    m_window.Step(100);
    // The plain hide takes back the pending 2, yet the dialog must still finish its way out and
    // leave the root.
    m_dialog->HideDialog();
    m_window.Step(300);
    m_window.Step(300);
    EXPECT_TRUE(m_log.results.empty());
    EXPECT_EQ(m_dialog->GetParent(), nullptr);
    EXPECT_EQ(m_dialog->GetRect().y, -102);
}

TEST_F(DialogSlides, AHideDuringTheSlideInStopsItBeforeItsEnd)
{
    m_dialog->ShowDialog();
    m_window.Step(100);
    m_dialog->HideDialog();
    // Five steps of 100 are more than the 200 left of the slide-in and the 300 of a slide-out, so
    // a slide-in that was still running would have reached its hook by now.
    for (int i = 0; i < 5; ++i)
        m_window.Step(100);
    EXPECT_EQ(m_dialog->inFinished, 0) << "the slide-in never finished";
    EXPECT_EQ(m_dialog->GetParent(), nullptr);
    EXPECT_FALSE(m_dialog->IsEnabled());
    // An animation left behind could still move the dialog or call its hooks later.
    EXPECT_EQ(m_window.root->GetAnimationCount(), 0u);
}

TEST_F(DialogSlides, AShowDuringTheSlideOutKeepsTheDialogShown)
{
    ShowFully();
    m_dialog->CloseDialogWithResult(1);
    m_window.Step(100);
    // Showing again has to cancel both things waiting at the end of the slide-out: the result 1
    // and the removal from the root.
    m_dialog->ShowDialog();
    for (int i = 0; i < 5; ++i)
        m_window.Step(100);
    EXPECT_EQ(m_dialog->GetParent(), m_window.root.Get());
    EXPECT_EQ(m_dialog->GetRect(), TRect<int>(300, -1, 400, 100));
    EXPECT_TRUE(m_log.results.empty());
}

TEST_F(DialogSlides, ShowingAShownDialogStartsAgainFromAboveWithoutASecondChild)
{
    ShowFully();
    // The second show starts over at y = -100 although the dialog is already in the root. It must
    // not be added twice, and the new slide counts as a second finished one.
    m_dialog->ShowDialog();
    EXPECT_EQ(m_dialog->GetRect().y, -100);
    EXPECT_EQ(m_window.root->GetChildCount(), 1);
    m_window.Step(300);
    EXPECT_EQ(m_dialog->GetRect().y, -1);
    EXPECT_EQ(m_dialog->inFinished, 2);
}

TEST_F(DialogSlides, RecentringAfterAResizePutsAShownDialogAtTheTop)
{
    ShowFully();
    // The new width gives x = 400 - 200 = 200. Recentring puts y at 0, not at the -1 where a
    // slide-in ends.
    m_window.root->SetBounds(0, 0, 801, 500);
    m_dialog->RecenterInHost();
    EXPECT_EQ(m_dialog->GetRect(), TRect<int>(200, 0, 400, 100));

    m_dialog->HideDialog();
    m_window.Step(300);
    m_dialog->RecenterInHost();
    EXPECT_EQ(m_dialog->GetRect().y, -102) << "a hidden dialog stays where it is";
}

TEST(DialogWithoutWindow, ShowWithoutHostDoesNothingAndHideOutsideARootEndsAtOnce)
{
    VObjectRef<CountingDialog> dialog(new CountingDialog());
    ResultLog log;
    dialog->AddListener(&log);
    // Without a host the call changes nothing: the dialog keeps its bounds and stays enabled,
    // whereas a real show disables it until the slide ends.
    dialog->ShowDialog();
    EXPECT_EQ(dialog->GetParent(), nullptr);
    EXPECT_EQ(dialog->GetRect(), TRect<int>(0, 0, 400, 100));
    EXPECT_TRUE(dialog->IsEnabled());

    // With no root there is nothing to animate, so the dialog jumps to y = -102 and is disabled at
    // once. The finishing hook is not called and the result 3 is not delivered.
    dialog->CloseDialogWithResult(3);
    EXPECT_EQ(dialog->GetRect(), TRect<int>(0, -102, 400, 100));
    EXPECT_FALSE(dialog->IsEnabled());
    EXPECT_EQ(dialog->outFinished, 0);
    EXPECT_TRUE(log.results.empty());
}

TEST(DialogClasses, TheBaseIsAbstractAndTheMessageDialogIsMadeByName)
{
    // Creation by name leaves the reference empty for the abstract base. That the same call fills
    // it for PellucorDialog shows that the first outcome comes from the class.
    VObjectRef<VFoundation::VObject> made;
    VFoundation::VClass::CreateInstance(made, VFoundation::VClass::FindClass("DialogBase"));
    EXPECT_FALSE(made);
    VFoundation::VClass::CreateInstance(made, VFoundation::VClass::FindClass("PellucorDialog"));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->IsKindOf(DialogBase::GetStaticClass()));
    EXPECT_STREQ(VFoundation::VClass::FindClass("PellucorDialog")->GetParent()->GetName(), "DialogBase");
    EXPECT_STREQ(DialogBase::GetStaticClass()->GetParent()->GetName(), "CtrlPanel");
}

// --- The message dialog ---

TEST(MessageText, SplitsAtEveryTildeKeepingEmptyLines)
{
    // The rule behind the table is that n tildes give n + 1 lines. "a~~b" has two and gives three
    // lines with an empty one in the middle, and even an empty text gives one empty line.
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"", {""}},
        {"one", {"one"}},
        {"one~two", {"one", "two"}},
        {"ends~", {"ends", ""}},
        {"~starts", {"", "starts"}},
        {"a~~b", {"a", "", "b"}},
        {"~", {"", ""}},
    };
    for (const auto& [text, expected] : cases) {
        std::vector<std::string> lines;
        for (const SString& line : PellucorDialog::SplitLines(text))
            lines.push_back(line.Str());
        EXPECT_EQ(lines, expected) << '"' << text << '"';
    }
}

// Unlike DialogSlides this fixture adds no listener, because SetMessage takes the listener along
// with the texts.
class MessageDialog : public testing::Test {
protected:
    MessageDialog() : m_window(1001, 600), m_dialog(new PellucorDialog())
    {
        m_dialog->SetHost(VObjectRef<VCtrl::Ctrl>(m_window.root.Get()));
    }
    ~MessageDialog() override { m_dialog->SetHost(nullptr); }

    std::vector<std::string> Lines() const
    {
        // Reads all the labels, so lines that a message leaves unused appear as empty strings in
        // the comparison.
        std::vector<std::string> lines;
        for (int i = 0; i < PellucorDialog::kLabelCount; ++i)
            lines.push_back(m_dialog->GetLabel(i)->GetText().Str());
        return lines;
    }

    // A click in the middle of button index of the shown dialog, through the root.
    void Click(int index)
    {
        // The button's rectangle is relative to the dialog, so the dialog's origin is added to get
        // root coordinates. The dialog must be shown and fully slid in, otherwise the point misses
        // or the dialog is still disabled.
        const TRect<int> button = m_dialog->GetButton(index)->GetRect();
        const VCtrl::TPoint<int> at(m_dialog->GetRect().x + button.x + button.w / 2,
                                    m_dialog->GetRect().y + button.y + button.h / 2);
        m_window.root->OnMouseLButtonDown(at, 0);
        // Press and release go to the same point, so the button sees a complete click.
        m_window.root->OnMouseLButtonUp(at, 0);
    }

    SteppedRoot m_window;
    VObjectRef<PellucorDialog> m_dialog;
};

TEST_F(MessageDialog, ItsSkinDescribesTheDialogAndHoldsEveryNamedChild)
{
    EXPECT_EQ(m_dialog->GetName().Str(), "DialogPanel");
    EXPECT_EQ(m_dialog->GetPreferredSize(), VCtrl::TSize<int>(440, 220));
    ASSERT_NE(m_dialog->GetTitle(), nullptr);
    EXPECT_EQ(m_dialog->GetTitle()->GetName().Str(), "Title");
    // Indices start at 0 and the names in the skin at 1, so GetButton(0) has to be "Button1".
    for (int i = 0; i < PellucorDialog::kButtonCount; ++i) {
        ASSERT_NE(m_dialog->GetButton(i), nullptr) << "Button" << i + 1;
        EXPECT_EQ(m_dialog->GetButton(i)->GetName().Str(), "Button" + std::to_string(i + 1));
    }
    for (int i = 0; i < PellucorDialog::kLabelCount; ++i) {
        ASSERT_NE(m_dialog->GetLabel(i), nullptr) << "Label" << i + 1;
        EXPECT_EQ(m_dialog->GetLabel(i)->GetName().Str(), "Label" + std::to_string(i + 1));
    }
}

TEST_F(MessageDialog, SetMessageFillsFiveLinesAndShowsTheButtonsThatHaveText)
{
    // Six lines meet five labels here, and the null listener shows that a message can be set
    // without anyone waiting for its result.
    m_dialog->SetMessage(669, "About", "1~2~3~4~5~6", nullptr, "OK", "", "");
    EXPECT_EQ(m_dialog->GetId(), 669);
    EXPECT_EQ(m_dialog->GetTitle()->GetText().Str(), "About");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1", "2", "3", "4", "5"})) << "the sixth line is dropped";
    EXPECT_TRUE(m_dialog->GetButton(0)->IsVisible());
    EXPECT_FALSE(m_dialog->GetButton(1)->IsVisible());
    // A button without a caption must be disabled as well as hidden.
    EXPECT_FALSE(m_dialog->GetButton(1)->IsEnabled());
    EXPECT_FALSE(m_dialog->GetButton(2)->IsVisible());

    // Sets a style other than the default, so that the check at the end can tell whether the next
    // SetMessage really puts it back.
    m_dialog->SetLabelStyle(PellucorDialog::GetLabelStyle(true, true));
    // The captions are turned round: the first button stays visible with an empty text, while the
    // other two, hidden before, have to come back.
    m_dialog->SetMessage(1, "Again", "only", nullptr, "", "Later", "Never");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"only", "", "", "", ""}));
    EXPECT_TRUE(m_dialog->GetButton(0)->IsVisible()) << "the first button shows without a caption";
    EXPECT_EQ(m_dialog->GetButton(0)->GetText().Str(), "");
    EXPECT_TRUE(m_dialog->GetButton(1)->IsVisible());
    EXPECT_TRUE(m_dialog->GetButton(1)->IsEnabled());
    EXPECT_EQ(m_dialog->GetButton(2)->GetText().Str(), "Never");
    for (int i = 0; i < PellucorDialog::kLabelCount; ++i)
        EXPECT_EQ(m_dialog->GetLabel(i)->GetStyle()->GetName().Str(), "LeftLabelStyle") << "reset by SetMessage";
}

TEST_F(MessageDialog, LabelStylesComeFromTheGlobalSheet)
{
    const struct {
        bool centred, bold;
        const char* name;
    } cases[] = {{false, false, "LeftLabelStyle"},
                 {true, false, "CenterLabelStyle"},
                 {false, true, "BoldLeftLabelStyle"},
                 {true, true, "HeaderLabelStyle"}};
    for (const auto& c : cases) {
        VObjectRef<VCtrl::CtrlStyle> style = PellucorDialog::GetLabelStyle(c.centred, c.bold);
        ASSERT_TRUE(style) << c.name;
        EXPECT_EQ(style->GetName().Str(), c.name);
        // SetMessage resets the labels to the left style, so SetLabelStyle must come after it or
        // its effect would be lost.
        m_dialog->SetMessage(1, "", "x", nullptr, "OK", "", "");
        m_dialog->SetLabelStyle(style);
        // Comparing the pointers shows that the labels use this very style object and not a copy
        // of it.
        for (int i = 0; i < PellucorDialog::kLabelCount; ++i)
            EXPECT_EQ(m_dialog->GetLabel(i)->GetStyle().Get(), style.Get());
    }
}

TEST_F(MessageDialog, AClickOnAButtonReportsItsIndexToTheLatestListenerOnly)
{
    ResultLog first;
    ResultLog second;
    m_dialog->SetMessage(7, "Title", "Text", &first, "One", "Two", "Three");
    // Repeating the call with the same listener must not register it twice, or each click below
    // would be logged two times.
    m_dialog->SetMessage(7, "Title", "Text", &first, "One", "Two", "Three");
    m_dialog->ShowDialog();
    m_window.Step(300);

    // The second click works because the first one leaves the dialog open. The order 2, 0 also
    // shows that the value is the button's index and not a running count.
    Click(2);
    Click(0);
    EXPECT_EQ(first.results, (std::vector<int>{2, 0})) << "once each, with the same listener given twice";
    EXPECT_EQ(m_dialog->GetParent(), m_window.root.Get()) << "the dialog never hides itself";

    // The dialog stays on screen while its message is replaced. The new listener takes over, so
    // the first log keeps its two entries and the second gets the 1.
    m_dialog->SetMessage(7, "Title", "Text", &second, "One", "Two", "Three");
    Click(1);
    EXPECT_EQ(first.results.size(), 2u);
    EXPECT_EQ(second.results, std::vector<int>{1});
}

// The About box as the main window fills it, slid into a 600 x 300 window and drawn by the root.
TEST_F(MessageDialog, SlidInItDrawsItsLinesAndButtonsInTheApplicationsLook)
{
    using ZpTest::PixelNear;
    using ZpTest::Rgba;
    // A smaller root than the fixture's stands in for the main window here, and the dialog is
    // moved to it for this test.
    SteppedRoot window(600, 300);
    m_dialog->SetHost(VObjectRef<VCtrl::Ctrl>(window.root.Get()));
    // The single space before the first tilde leaves the first label looking empty, so "Zarn
    // Pellucor" lands in the label with index 1, which is searched for dark pixels below.
    m_dialog->SetMessage(669, "About", " ~Zarn Pellucor~Build 2026-12-14~Version 1.0.0", nullptr, "Done", "Later", "");
    m_dialog->SetLabelStyle(PellucorDialog::GetLabelStyle(true, true));
    m_dialog->ShowDialog();
    window.Step(300);
    ASSERT_EQ(m_dialog->GetRect(), TRect<int>(80, -1, 440, 220)) << "x = 600 / 2 - 440 / 2";

    ZpTest::TestCanvas canvas(600, 300);
    window.DrawInto(canvas);

    const Rgba surface{248, 249, 250, 255};
    const Rgba accent{52, 120, 198, 255};
    const Rgba control{230, 233, 237, 255};
    const Rgba white{255, 255, 255, 255};
    // Adds the dialog's origin to the child's, as the canvas starts at the root's corner. The
    // offset of 5, 5 used below samples a button near its corner, away from the centred caption.
    const auto at = [this](VCtrl::Ctrl* child, int dx, int dy) {
        return VCtrl::TPoint<int>(m_dialog->GetRect().x + child->GetRect().x + dx,
                                  m_dialog->GetRect().y + child->GetRect().y + dy);
    };
    EXPECT_TRUE(PixelNear(canvas, 80 + 8, 160, surface)) << "the dialog's body";
    EXPECT_TRUE(PixelNear(canvas, 80 - 3, 100, white)) << "left of the dialog";
    // The dialog starts at y = -1 and is 220 high, so row 219 is the first one below it and 223
    // lies four rows further down.
    EXPECT_TRUE(PixelNear(canvas, 300, 220 - 1 + 4, white)) << "below the dialog";
    const VCtrl::TPoint<int> done = at(m_dialog->GetButton(0), 5, 5);
    EXPECT_TRUE(PixelNear(canvas, done.x, done.y, accent)) << "the default button";
    const VCtrl::TPoint<int> later = at(m_dialog->GetButton(1), 5, 5);
    EXPECT_TRUE(PixelNear(canvas, later.x, later.y, control)) << "the second button";
    const VCtrl::TPoint<int> third = at(m_dialog->GetButton(2), 5, 5);
    EXPECT_TRUE(PixelNear(canvas, third.x, third.y, surface)) << "no third button";
    // The centred bold line "Zarn Pellucor" darkens the middle of its label somewhere.
    const VCtrl::TPoint<int> line = at(m_dialog->GetLabel(1), 0, 9);
    // Counts the pixels with a red value under 120 in one row, over the 92 columns from 150 to 241
    // of the label. Asking for more than 5 proves that text is there without fixing the shape of
    // its letters.
    int dark = 0;
    for (int x = line.x + 150; x < line.x + 242; ++x)
        dark += canvas.PixelAt(x, line.y).r < 120 ? 1 : 0;
    EXPECT_GT(dark, 5) << "text in the middle of the second line";

    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/app/shell/golden/pellucor-dialog.png",
                                         ZpTest::ImageTolerance{4, 0.002}));
    // The local root ends with this test, so the dialog goes back to the fixture's root before
    // that.
    m_dialog->SetHost(VObjectRef<VCtrl::Ctrl>(m_window.root.Get()));
}

TEST(GlobalStyleSheet, DefinesEveryStyleTheApplicationLooksUpByName)
{
    // Styles are found by name at run time, so a missing or misspelt one doesn't stop the build.
    // EXPECT_TRUE lets the loop go on and report every missing name in one run.
    for (const char* name :
         {"LeftLabelStyle", "CenterLabelStyle", "BoldLeftLabelStyle", "HeaderLabelStyle", "CenterLabelStyleBold",
          "DefaultButtonStyle", "TableRowButtonStyle", "RunButtonStyle", "PauseButtonStyle", "MenuStyle",
          "DiskSpaceStyleLots", "DiskSpaceStyleSome", "DiskSpaceStyleNone", "DetProgressBarStyle"})
        EXPECT_TRUE(VCtrl::CtrlStyle::FindStyleByName(name)) << name;
    VObjectRef<VCtrl::CtrlStyle> menu = VCtrl::CtrlStyle::FindStyleByName("MenuStyle");
    ASSERT_TRUE(menu);
    // The lookup returns a reference to the base type, so the object's real class has to be asked
    // for by name.
    EXPECT_STREQ(menu->GetClass()->GetName(), "CtrlOptionMenuStyle") << "the option menu's own style class";
}
