#pragma once

// The application's click run: one run across all its windows, so that a double-click whose first
// press closes a box (or opens a window) does not press what its second press lands on.
//
// GTK counts a double or triple click per window, and each box, question and chooser is a window
// of its own: the main window would see the second press of a double-click on a box's "No" as the
// first of a new run, and start what lies under it. Here every press of every window of the
// application is counted on the screen, and a press that continues a run it cannot belong to acts
// on nothing, in whichever window it lands: the main window, a message box, a question, the folder
// chooser, the inspector. A window that closes at the window manager's word with the pointer on
// its frame (the close button of its title bar, which the window manager takes) counts as a press
// where the pointer is: the second press of a double-click on a box's title-bar close acts on
// nothing beneath. A key is never half of a double-click: a window a key closes (Escape, Return,
// the window manager's close key with the pointer off the window's frame) ends the run, and the
// next press begins a new one and acts. ClickRuns::WindowClosed is the one rule for every window
// and every dialog drawn in one. The root view asks the same run for each press's place in it
// (PointerTranslation.h), so the root's once-per-run rule counts as GTK does.
//
//     WatchApplicationClickRuns();                           // once GTK is up: every event passes
//     const RunPress press = ClickRuns::Application().Press(event);

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>

namespace VCtrl {

// Counts the presses of a click run: a press of the same button, sooner than the double-click
// time after the previous press and within the double-click distance of it, continues the run. A
// run is at most three presses, as GDK counts them (a double and a triple press): the fourth
// begins a new run. GDK's own double- and triple-press events are not counted.
class ClickCounter {
public:
    static constexpr int kLongestRun = 3;

    // GTK's defaults: 400 ms and 5 pixels.
    ClickCounter() = default;
    ClickCounter(unsigned doubleClickTimeMs, int doubleClickDistance);
    // With the double-click time and distance of GTK's default settings (the defaults above
    // when there are none).
    static ClickCounter FromDefaultSettings();

    // Records a press (time in milliseconds, as GDK stamps events) and returns its place in the
    // run: 1 for a new run, 2 for the second press, 3 for the third.
    int Press(unsigned button, uint32_t time, double x, double y);
    // Whether a press of button at time and (x, y) lies within the double-click time and distance
    // of the last press, whatever the run's length.
    bool IsNearLastPress(unsigned button, uint32_t time, double x, double y) const;
    // The place of the last press in its run (0 before any press).
    int GetCount() const { return m_count; }
    // Ends the run: the next press begins a new one, whenever and wherever it comes.
    void EndRun() { m_count = 0; }
    // The double-click time in milliseconds.
    unsigned GetDoubleClickTime() const { return m_time; }
    // Takes the double-click time and distance of limits; the run counted so far stays.
    void SetLimits(const ClickCounter& limits);

private:
    unsigned m_time = 400;
    int m_distance = 5;
    int m_count = 0;
    unsigned m_button = 0;
    uint32_t m_lastTime = 0;
    double m_lastX = 0;
    double m_lastY = 0;
};

// A press on the screen: GDK's milliseconds, root coordinates.
struct ScreenPress {
    uint32_t time = 0;
    double x = 0;
    double y = 0;

    bool operator==(const ScreenPress&) const = default;
};

// A press as its click run sees it: its place in the run (1 to 3) and whether it acts on nothing.
struct RunPress {
    int place = 0;
    bool actsOnNothing = false;

    bool operator==(const RunPress&) const = default;
};

// One click run across windows, counted on the screen (root coordinates). A later press of a run
// acts on nothing, and so does every press after it in the same run, when
// - it lands in another window than the press before it (a run begun on a box's button, the box
//   closed at the first click), or
// - a window opened or closed since the run began (WindowOpened, WindowClosed).
// Its release and GDK's double- and triple-press events that follow it act on nothing too.
class ClickRuns {
public:
    explicit ClickRuns(const ClickCounter& counter = ClickCounter()) : m_counter(counter) {}
    ClickRuns(const ClickRuns&) = delete;
    ClickRuns& operator=(const ClickRuns&) = delete;

    // The application's run: every press of its windows, counted with the desktop's double-click
    // time and distance as they are at the press (the desktop's settings may change meanwhile).
    static ClickRuns& Application();

    // Records a press of button at time (GDK's milliseconds), at (xRoot, yRoot) on the screen, in
    // window (any identity of the application's window it lands in). The press recorded last,
    // asked about again, is answered as before without being counted twice: the gate and the root
    // view both ask about the same event (no two presses share a moment and a spot).
    RunPress Press(unsigned button, uint32_t time, double xRoot, double yRoot, const void* window);
    // The same for a GDK press, in the toplevel of the event's window.
    RunPress Press(const GdkEventButton& event);
    // Whether an event that landed in window (as for Press) may go on to GTK: every event but a
    // press that acts on nothing, GDK's double- and triple-press events after it and its release.
    // A button's or a key's event is what a window closing next was closed by (WindowClosed).
    bool Admits(const GdkEvent& event, const void* window);
    // The toplevel of the window an event landed in; null for none.
    static const void* WindowOf(GdkWindow* window);
    // A window of the application opened (a box, a question, a chooser, a dialog sliding in): the
    // run going on ends here, and its later presses act on nothing.
    void WindowOpened() { m_runLeftItsWindow = true; }
    // The window manager asked window (as for Press) to close: pressOnFrame is the pointer on the
    // frame it draws around the window (the press it took on its title bar's close button), none
    // with the pointer elsewhere (its close key, another program's word). What closes next was
    // closed by this.
    void CloseAsked(const void* window, std::optional<ScreenPress> pressOnFrame);
    // A window of the application closed (as for Press; null for a dialog drawn inside a window):
    // the one rule of what its closing is to the run, by what closed it, the event admitted or the
    // close asked last:
    // - the window manager, asked by a press on the window's frame: a press of the primary button
    //   there, unless the last press of the run lies within the double-click time and distance of
    //   it (already counted); a press there sooner than the double-click time then acts on nothing;
    // - a key, or the window manager asked with the pointer off the window's frame: no press; the
    //   run ends, and the next press begins a new one, even at the same spot at once;
    // - a press of the run (the window's own button) or the application on its own: the run going
    //   on ends, and its later presses act on nothing (as WindowOpened).
    void WindowClosed(const void* window);

private:
    struct FollowingTheDesktop {};
    explicit ClickRuns(FollowingTheDesktop) : m_followsDesktop(true) {}

    struct Seen {
        unsigned button;
        uint32_t time;
        double x, y;

        bool operator==(const Seen&) const = default;
    };

    // Takes the desktop's double-click time and distance as they are now, for the application's run.
    void FollowTheDesktop();
    // Whether the last press was of button and acts on nothing.
    bool HoldsBack(unsigned button) const { return m_last && m_last->button == button && m_lastPress.actsOnNothing; }
    // Notes what a window closing next is closed by: a button's or a key's event.
    void NoteCloser(GdkEventType type);
    // The run ends without a press: the next press begins a new run.
    void EndRun();

    // What a window closing now was closed by: the last event admitted or the close asked last.
    enum class Closer { kNothing, kPress, kKey, kWindowManager };

    ClickCounter m_counter;
    bool m_followsDesktop = false;
    std::optional<Seen> m_last;
    const void* m_lastWindow = nullptr;
    RunPress m_lastPress;
    bool m_runLeftItsWindow = false;
    Closer m_closer = Closer::kNothing;
    // The window the window manager was asked to close last, and the press on its frame.
    const void* m_closeAskedOf = nullptr;
    std::optional<ScreenPress> m_pressOnFrame;
};

// Puts the application's click run between the desktop and every window of the application: each
// event passes ClickRuns::Application().Admits before GTK handles it, the window manager's close
// with the pointer where it is then (ClickRuns::CloseAsked, at the event time of the moment), and
// each window of the application (not a menu or a tooltip) that opens or closes is told to the run
// (ClickRuns::WindowOpened, ClickRuns::WindowClosed). Nothing until GTK has opened its display;
// once done, later calls do nothing.
void WatchApplicationClickRuns();

} // namespace VCtrl
