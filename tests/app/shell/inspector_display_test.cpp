// The developer's inspector in the real application on the test's own X server, driven by
// xdotool: Ctrl+Shift+I opens it beside the main window; a style renamed and edited in its
// Styles tab; the footer clicked in the main window and its attributes listed; "Export cache"
// saying that nothing is cached. Outside developer mode the keys open nothing.

#include "tests/app/shell/AppOnDisplay.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace ShellDisplayTest;
using ZpTest::XvfbDisplay;

namespace {

// The main window is moved to the screen's top-left corner at 900 x 600; the inspector (1000 x
// 600, no menu bar) finds no room beside it on the 1440 wide screen and goes to the screen's
// right edge, level with it.
constexpr int kInspectorWidth = 1000; // the inspector window's width (InspectorWindow::kWidth)
constexpr int kInspectorX = 1440 - kInspectorWidth;
constexpr int kTabBar = 30;
// Inside the inspector: three tab buttons in 300 points; the style table 10 below the tab bar
// with a 20 high header and 20 high rows, its name column from x 10; the style editor 310 from
// the right edge, rows as the table's.
constexpr int kRowHeight = 20;
constexpr int kFirstRowMiddle = kTabBar + 10 + kRowHeight + kRowHeight / 2;
constexpr int kEditorX = kInspectorWidth - 310;
// In the main window's content (below the 25 high menu bar): the toolbar's Downloads button at
// (142, 8, 130, 28) in a group laid out with 2 points of margin, so its top edge is at y 10; the
// footer's status label at the bottom left.
constexpr int kContentTop = kMenuBarHeight;
constexpr int kButtonTopEdge = 10;

std::string FindWindow(const std::string& pattern)
{
    std::istringstream ids(
        ZpTest::CommandOutput("timeout 20 xdotool search --sync --onlyvisible --name '" + pattern + "' 2>/dev/null"));
    std::string id;
    ids >> id;
    return id;
}

// The application reads its input in order, so each click or key takes effect before the next;
// the test waits only for what it then looks at.
void Click(int x, int y, int times = 1)
{
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool(
        {"mousemove", std::to_string(x), std::to_string(y), "click", "--repeat", std::to_string(times), "1"}));
}

void ClickInspector(int x, int y, int times = 1) { Click(kInspectorX + x, y, times); }

void ClickTab(int index) { ClickInspector(50 + 100 * index, kTabBar / 2); }

// The connection check's dialog, and its "Retry" button (400..500 x 172..199 on the screen)
// once the check has failed.
constexpr Rgb kDialogBackground{248, 249, 250};
constexpr int kRetryX = 408, kRetryY = 185;

bool BorderDrawn(const Rgb& fill) { return !Near(ScreenPixel(180, kContentTop + kButtonTopEdge), fill, 20); }

Rgb ButtonFill() { return ScreenPixel(180, kContentTop + kButtonTopEdge + 5); }

// Marked pixels where the inspector's tabs show their first lines.
int InspectorMarks() { return MarkedPixels(kInspectorX + 10, kTabBar + 10, 300, 60, Rgb{255, 255, 255}); }

constexpr Rgb kFocusFrame{53, 132, 228};

class InspectorOnDisplay : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        XvfbDisplay::Get();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    }

    // The application in developer mode unless told otherwise, its window at the top left, its
    // connection check failing at once (a closed loopback port), so that the footer says
    // "Offline" on any machine.
    void Start(bool developerMode = true)
    {
        WriteConfig(std::string(developerMode ? "DeveloperMode=true\n" : "") +
                    "WindowSize=0, 0, 900, 600\nConnectionCheckUrls=https://127.0.0.1:9/\n");
        app = std::make_unique<Application>();
        ASSERT_FALSE(app->Window().empty()) << "no window appeared";
        ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"windowmove", "--sync", app->Window(), "0", "0"}));
        // The first frames, and the connection check's failure.
        WaitFor(
            [] { return BorderDrawn(ButtonFill()) && !Near(ScreenPixel(kRetryX, kRetryY), kDialogBackground, 40); });
    }
    // The ids of the application's visible windows, one a line.
    std::string VisibleWindows()
    {
        return ZpTest::CommandOutput("xdotool search --onlyvisible --pid " + std::to_string(app->ApplicationPid()) +
                                     " 2>/dev/null");
    }
    void PressInspectorKeys()
    {
        ASSERT_TRUE(XvfbDisplay::Get().Xdotool(
            {"windowfocus", "--sync", app->Window(), "key", "--window", app->Window(), "ctrl+shift+i"}));
    }
    void TearDown() override
    {
        if (!app)
            return;
        app->Close();
        EXPECT_EQ(app->WaitForExit(), 0);
    }

    std::unique_ptr<Application> app;
};

} // namespace

TEST_F(InspectorOnDisplay, OpensBesideTheMainWindowAndEditsWhatItShows)
{
    Start();
    PressInspectorKeys();
    const std::string inspector = FindWindow("^Inspector$");
    ASSERT_FALSE(inspector.empty()) << "Ctrl+Shift+I opened no inspector";
    const std::string expected =
        "X=" + std::to_string(kInspectorX) + "\nY=0\nWIDTH=" + std::to_string(kInspectorWidth) + "\nHEIGHT=600\n";
    WaitFor([&] {
        return ZpTest::CommandOutput("xdotool getwindowgeometry --shell " + inspector).find(expected) !=
                   std::string::npos &&
               InspectorMarks() > 0;
    });
    const std::string where = ZpTest::CommandOutput("xdotool getwindowgeometry --shell " + inspector);
    EXPECT_NE(where.find(expected), std::string::npos) << where;

    // Styles: "ButtonStyle", the third name in byte order, renamed by a double-click on its name.
    const int buttonStyleRow = kFirstRowMiddle + 2 * kRowHeight;
    const Rgb borderBefore = ScreenPixel(180, kContentTop + kButtonTopEdge);
    const Rgb fill = ButtonFill();
    // No window manager gives the inspector the keyboard when it is clicked.
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"windowfocus", "--sync", inspector}));
    const auto editing = [&] { return Near(ScreenPixel(kInspectorX + 10, buttonStyleRow), kFocusFrame, 40); };
    const auto thirdName = [&] {
        return MarkedPixels(kInspectorX + 12, buttonStyleRow - 8, 200, 16, Rgb{255, 255, 255});
    };
    const int buttonStyleMarks = thirdName();
    ClickInspector(50, buttonStyleRow, 2);
    // The name's edit box, framed in the focus colour at the name column's left edge.
    WaitFor(editing);
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"key", "ctrl+a", "type", "--delay", "10", "RenamedButtonStyle"}));
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"key", "Return"}));
    // The edit box gone and another name in the third row.
    WaitFor([&] { return !editing() && thirdName() != buttonStyleMarks; });
    EXPECT_TRUE(ScreenMatchesReference(Geometry{kInspectorX, kTabBar, 760, 150},
                                       "tests/app/shell/golden/inspector-styles-renamed.png"));
    EXPECT_TRUE(Near(ScreenPixel(180, kContentTop + kButtonTopEdge), borderBefore))
        << "the toolbar's buttons keep the style they hold; only its name changed";
    // The rows follow the new name (the golden image shows "ButtonStyle" gone from the third);
    // the editor still shows the renamed style: "optDrawBorder" (its second row) off, and the
    // Downloads button loses its border at once.
    ClickInspector(kEditorX + 225, kFirstRowMiddle + kRowHeight);
    WaitFor([&] { return !BorderDrawn(fill); });
    EXPECT_FALSE(Near(borderBefore, fill, 20)) << "a border was drawn";
    EXPECT_TRUE(Near(ScreenPixel(180, kContentTop + kButtonTopEdge), fill)) << "the border went";

    // Attributes: the footer's status label, clicked in the main window.
    const int styleMarks = InspectorMarks();
    Click(50, kContentTop + 582);
    ClickTab(1);
    WaitFor([&] { return InspectorMarks() != styleMarks; });
    EXPECT_TRUE(ScreenMatchesReference(Geometry{kInspectorX, kTabBar, 300, 140},
                                       "tests/app/shell/golden/inspector-footer-attributes.png"));

    // Runtime: the shipped skins cache no drawings, so "Export cache" says so in an alert and
    // asks for no folder.
    const int attributeMarks = InspectorMarks();
    ClickTab(2);
    WaitFor([&] { return InspectorMarks() != attributeMarks; });
    const std::string before = VisibleWindows();
    ClickInspector(173, 74);
    ASSERT_TRUE(WaitFor([&] { return VisibleWindows() != before; })) << "no alert";
    std::string alert = VisibleWindows();
    for (const std::string& shown : {app->Window(), inspector})
        alert.erase(alert.find(shown + "\n"), shown.size() + 1);
    alert.erase(alert.find_last_not_of('\n') + 1);
    EXPECT_EQ(ZpTest::CommandOutput("xdotool search --onlyvisible --name '[Ee]xport' 2>/dev/null"), "")
        << "a folder chooser";
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"windowfocus", "--sync", alert, "key", "Return"}));
    EXPECT_TRUE(WaitFor([&] { return VisibleWindows() == before; })) << "the alert's OK closes it";
}

TEST_F(InspectorOnDisplay, OutsideDeveloperModeTheKeysOpenNothing)
{
    Start(false);
    PressInspectorKeys();
    // A click read after the keys: once its menu is on the screen, the keys were handled.
    const auto underMenu = [] { return MarkedPixels(245, kMenuBarHeight + 5, 150, 100, kDialogBackground); };
    const int marksBefore = underMenu();
    Click(243, kMenuBarHeight / 2); // "View"
    WaitFor([&] { return underMenu() != marksBefore; });
    EXPECT_EQ(ZpTest::CommandOutput("xdotool search --onlyvisible --name '^Inspector$' 2>/dev/null"), "");
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"key", "Escape"}));
}
