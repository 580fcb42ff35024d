// The window without a display: redraw rectangles in root units, a window before its creation,
// the controller's answers and its double activation report, and the live-resize series.

#include "gui/gtk/LiveResize.h"
#include "gui/gtk/RedrawRects.h"
#include "gui/gtk/VWindow.h"
#include "gui/gtk/VWindowDelegate.h"
#include "gui/gtk/WindowBridges.h"
#include "gui/gtk/WindowController.h"
#include "tests/gui/gtk/GtkPump.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace VCtrl;
using ZpTest::PumpUntil;

namespace {

// Checks the GTK window layer without opening a native window. The rectangle tests are pure
// arithmetic on numbers or on a cairo clip, the window and controller tests call methods directly
// as the toolkit's signals would, and the live-resize test alone runs the main loop, because its
// closing report arrives later. The delegate below notes the callbacks it gets by name and in
// order, so a test compares the whole sequence and an extra or missing report fails it. Its hook
// lets a test act from inside a callback.
struct RecordingDelegate : VWindowDelegate {
    void WindowActivated(VWindow*) override { Note("activated"); }
    void WindowDeactivated(VWindow*) override { Note("deactivated"); }
    void WindowResized(const TSize<int>&, VWindow*) override { Note("resized"); }
    void WindowMoved(const TPoint<int>&, VWindow*) override { Note("moved"); }
    // The comma operator notes the call first and reads allowClose afterwards, so a hook run by
    // Note can still change the answer.
    bool WindowShouldClose(VWindow*) override { return Note("should close"), allowClose; }
    void WindowOpened(VWindow*) override { Note("opened"); }
    void WindowHidden(VWindow*) override { Note("hidden"); }
    void WindowMiniaturized(VWindow*) override { Note("miniaturized"); }
    void WindowDeminiaturized(VWindow*) override { Note("deminiaturized"); }

    void Note(const char* what)
    {
        // The name is stored before the hook runs, so the call is on record whatever the hook
        // does.
        calls.emplace_back(what);
        if (afterCall)
            afterCall();
    }

    std::vector<std::string> calls;
    bool allowClose = true;
    std::function<void()> afterCall;
};

using Calls = std::vector<std::string>;

} // namespace

TEST(RedrawRects, InRootUnits)
{
    struct Case {
        const char* what;
        double x, y, w, h;
        float scale;
        // Holds nullopt where nothing is to be drawn; the area has no such case and keeps a height
        // of 0.
        std::optional<TRect<int>> rect;
        TRect<int> area;
    };
    // In the fractions row, 10.5 goes down to 10, 30.2 up to 31 and 40.6 to 41, while the area
    // cuts the height to 40. In the last row, 21 / 2 = 10.5 gives a top of 10.
    const Case cases[] = {
        {"whole points stay", 0, 0, 1150, 600, 1.0f, TRect<int>(0, 0, 1150, 600), {0, 0, 1150, 600}},
        {"fractions: left and top down, width up, height to nearest (area: down)",
         10.5,
         20.0,
         30.2,
         40.6,
         1.0f,
         TRect<int>(10, 20, 31, 41),
         {10, 20, 31, 40}},
        {"a height of 1 is drawn as 2", 5, 7, 40, 1, 1.0f, TRect<int>(5, 7, 40, 2), {5, 7, 40, 1}},
        {"a height rounding to 0 is not drawn", 5, 7, 40, 0.4, 1.0f, std::nullopt, {5, 7, 40, 0}},
        {"an empty rectangle is not drawn", 5, 7, 40, 0, 1.0f, std::nullopt, {5, 7, 40, 0}},
        {"scale 2 halves", 10, 21, 30, 40, 2.0f, TRect<int>(5, 10, 15, 20), {5, 10, 15, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RedrawRectInRoot(c.x, c.y, c.w, c.h, c.scale), c.rect);
        EXPECT_EQ(RedrawAreaInRoot(c.x, c.y, c.w, c.h, c.scale), c.area);
    }
}

TEST(RedrawRects, FromACairoClip)
{
    // An image surface gives a cairo context without a display. At 200 x 100 it contains both
    // rectangles, so its edges cut neither.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle(cr, 10, 10, 30, 1);
    cairo_rectangle(cr, 100, 50, 20, 20);
    // Both rectangles are in one path, so this makes a single clip of two separate pieces.
    cairo_clip(cr);
    const std::vector<TRect<int>> rects = RedrawRectsOfClip(cr, 1.0f);
    // The first piece has height 1 and comes back as 2, the same rule as for single rectangles.
    EXPECT_EQ(rects, (std::vector<TRect<int>>{{10, 10, 30, 2}, {100, 50, 20, 20}}));
    // The area is the box around both pieces: from 10, 10 to 120, 70, hence 110 wide and 60 high.
    EXPECT_EQ(RedrawAreaOfClip(cr, 1.0f), TRect<int>(10, 10, 110, 60));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST(WindowBeforeCreation, RefusesToShowOrHideAndReportsNothing)
{
    RecordingDelegate delegate;
    VWindow window;
    // The delegate is set before the calls below, so a report from one of them would be recorded.
    window.SetDelegate(&delegate);
    EXPECT_FALSE(window.Show());
    EXPECT_FALSE(window.Hide());
    window.BringToFront();
    window.CenterOnScreen();
    window.UpdateFrameFromNative();
    EXPECT_EQ(window.GetScreenPosition(), TPoint<int>(0, 0));
    EXPECT_EQ(window.GetRect(), TRect<int>());
    EXPECT_FALSE(window.IsCreated());
    EXPECT_FALSE(window.IsVisible());
    EXPECT_EQ(window.GetRoot(), nullptr);
    EXPECT_EQ(delegate.calls, Calls{});
}

TEST(WindowController, AnswersAndReportsOnlyWithAWindowAndADelegate)
{
    void* controller = CocoaCreateWindowController();
    // dynamic_cast cannot start from a void*, so the handle goes back to NativeObject* first.
    auto* windowController = dynamic_cast<Pellucor_VWindowController*>(static_cast<NativeObject*>(controller));
    ASSERT_NE(windowController, nullptr);

    // No window: closing is allowed and nothing else happens.
    EXPECT_TRUE(windowController->WindowShouldClose());
    windowController->WindowDidBecomeActive();
    windowController->WindowDidResize();

    // A window without a delegate.
    VWindow window;
    CocoaSetControllerWindow(controller, &window);
    EXPECT_EQ(windowController->GetWindow(), &window);
    EXPECT_TRUE(windowController->WindowShouldClose());

    RecordingDelegate delegate;
    window.SetDelegate(&delegate);
    // Without a window or delegate the answer is true, so only false shows that the delegate was
    // asked.
    delegate.allowClose = false;
    EXPECT_FALSE(windowController->WindowShouldClose());
    windowController->WindowDidBecomeActive();
    windowController->WindowDidResignActive();
    windowController->WindowDidMiniaturize();
    windowController->WindowDidDeminiaturize();
    // Five calls give seven entries: activation and deactivation are each reported twice, the
    // others once.
    EXPECT_EQ(delegate.calls, (Calls{"should close", "activated", "activated", "deactivated", "deactivated",
                                     "miniaturized", "deminiaturized"}));

    CocoaSetControllerWindow(nullptr, &window); // nothing
    CocoaReleaseObject(nullptr);                // nothing
    CocoaReleaseObject(controller);
}

TEST(WindowController, ADelegateThatEndsTheWindowOnTheFirstActivationGetsNoSecond)
{
    void* controller = CocoaCreateWindowController();
    auto* windowController = dynamic_cast<Pellucor_VWindowController*>(static_cast<NativeObject*>(controller));
    VWindow window;
    RecordingDelegate delegate;
    window.SetDelegate(&delegate);
    CocoaSetControllerWindow(controller, &window);
    delegate.afterCall = [&] {
        delegate.afterCall = nullptr;
        CocoaReleaseObject(controller); // as a closing window releases its controller
    };
    // The controller is released inside this call, after the first of the two reports an
    // activation normally gives.
    windowController->WindowDidBecomeActive();
    EXPECT_EQ(delegate.calls, Calls{"activated"});
}

TEST(LiveResize, OneSeriesFromTheFirstChangeUntilTheSizeSettles)
{
    std::vector<bool> reports;
    LiveResize resize([&](bool active) { reports.push_back(active); }, 30);
    // The main loop does not run between these three changes, so the series cannot settle and only
    // one start is reported.
    resize.SizeChanged();
    resize.SizeChanged();
    resize.SizeChanged();
    EXPECT_EQ(reports, std::vector<bool>{true});
    EXPECT_TRUE(resize.IsActive());
    ASSERT_TRUE(PumpUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    EXPECT_FALSE(resize.IsActive());

    // A cancelled series ends without a report; the next change starts a new one.
    resize.SizeChanged();
    resize.Cancel();
    EXPECT_FALSE(resize.IsActive());
    resize.SizeChanged();
    // The two last entries are the starts of the cancelled series and of the new one, with no
    // false between them.
    EXPECT_EQ(reports, (std::vector<bool>{true, false, true, true}));
    // The fifth entry is the end of the new series; it needs the main loop to run.
    ASSERT_TRUE(PumpUntil([&] { return reports.size() == 5; }));
    EXPECT_EQ(reports.back(), false);
}
