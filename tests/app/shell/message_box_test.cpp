// The native message box on the test's own X server: what it shows, and that Return closes it.

#include "app/MessageBox.h"
#include "app/dialogs/NativeMessageBox.h"
#include "tests/app/shell/NativeBoxAnswer.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

using ZpTest::XvfbDisplay;

namespace {

using ShellGuiTest::OpenMessageDialog;
using ShellGuiTest::Shown;

class NativeMessageBox : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        XvfbDisplay::Get();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open " << XvfbDisplay::Get().Name();
        InstallNativeMessageBox();
    }
    static void TearDownTestSuite() { SetMessageBoxFunction(nullptr); }

    // Shows the box through the application's seam and answers it with Return.
    Shown ShowAndAnswer(const char* title, const char* text)
    {
        Shown shown;
        g_timeout_add(10, ShellGuiTest::AnswerWithReturn, &shown);
        ShowMessageBox(title, text);
        g_source_remove_by_user_data(&shown);
        return shown;
    }
};

} // namespace

TEST_F(NativeMessageBox, ShowsTitleAndTextWithOneOkButtonAndClosesOnReturn)
{
    const Shown shown = ShowAndAnswer("Something went wrong!", "The download did not complete properly.");
    EXPECT_TRUE(shown.returnSent);
    EXPECT_FALSE(shown.closedByTest) << "Return closed it";
    EXPECT_EQ(shown.text, "Something went wrong!");
    EXPECT_EQ(shown.secondary, "The download did not complete properly.");
    EXPECT_EQ(shown.buttons, "OK");
    EXPECT_EQ(OpenMessageDialog(), nullptr) << "closed and gone";
}

TEST_F(NativeMessageBox, TextsAreShownAsTheyStand)
{
    const Shown shown = ShowAndAnswer("100% <b>done</b> %s %n", "Path: C:\\%d & <i>x</i>");
    EXPECT_EQ(shown.text, "100% <b>done</b> %s %n") << "neither a format nor markup";
    EXPECT_EQ(shown.secondary, "Path: C:\\%d & <i>x</i>");
}

TEST_F(NativeMessageBox, AnEmptyTextShowsTheTitleAlone)
{
    const Shown shown = ShowAndAnswer("Success!", "");
    EXPECT_FALSE(shown.closedByTest);
    EXPECT_EQ(shown.text, "Success!");
    EXPECT_FALSE(shown.hasSecondary);
}

// What a server says, a path or a list of stopped packages can be longer than any screen: the box
// keeps within the test's 1440x900 screen, its title and OK button on it, and its text whole.
TEST_F(NativeMessageBox, ALongTextKeepsTheBoxOnTheScreen)
{
    const std::string word(3000, 'x');
    std::string lines;
    for (int i = 0; i < 200; ++i)
        lines += "The drive cannot be written: it has gone or failed (it holds /media/alice/USB/Product " +
                 std::to_string(i) + ").\n";
    for (const std::string& text : {"The account server said: " + word, lines}) {
        SCOPED_TRACE(text.substr(0, 60));
        const Shown shown = ShowAndAnswer("Something went wrong!", text.c_str());
        EXPECT_FALSE(shown.closedByTest);
        EXPECT_EQ(shown.secondary, text);
        EXPECT_GT(shown.width, 0);
        EXPECT_LT(shown.width, 800);
        EXPECT_LT(shown.height, 700);
    }
}
