// Input translation without a window: keyvals to virtual-key numbers, modifier states to key
// flags, wheel steps, pointer event sequences as a root receives them, and one click run across
// the application's windows as the gate in front of them passes it on.

#include "gui/core/CtrlRoot.h"
#include "gui/gtk/InputDelivery.h"
#include "tests/gui/gtk/ButtonEvents.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace VCtrl;

namespace {

// A root that writes down every call it gets.
struct RecordingRoot {
    std::vector<std::string> calls;
    bool takeKeys = false;

    void Record(const char* name, TPoint<int> p, int flags)
    {
        calls.push_back(std::string(name) + " " + std::to_string(p.x) + "," + std::to_string(p.y) + " f" +
                        std::to_string(flags));
    }
    bool OnMouseEnter() { return calls.emplace_back("Enter"), true; }
    bool OnMouseLeave() { return calls.emplace_back("Leave"), true; }
    bool OnMouseMove(TPoint<int> p, int f) { return Record("Move", p, f), false; }
    // A press that continues its click run says its place in it.
    bool OnMouseLButtonDown(TPoint<int> p, int f, int pressInRun)
    {
        Record(pressInRun > 1 ? ("LDown#" + std::to_string(pressInRun)).c_str() : "LDown", p, f);
        return false;
    }
    bool OnMouseLButtonUp(TPoint<int> p, int f) { return Record("LUp", p, f), false; }
    bool OnMouseLButtonDblClick(TPoint<int> p, int f) { return Record("LDbl", p, f), false; }
    bool OnMouseRButtonDown(TPoint<int> p, int f) { return Record("RDown", p, f), false; }
    bool OnMouseRButtonUp(TPoint<int> p, int f) { return Record("RUp", p, f), false; }
    bool OnMouseWheel(TPoint<int> p, int f, float delta)
    {
        Record(delta > 0 ? "Wheel+1" : "Wheel-1", p, f);
        return false;
    }
    bool OnKeyDown(int code, int f) { return calls.push_back("KeyDown " + Key(code, f)), takeKeys; }
    bool OnKeyUp(int code, int f) { return calls.push_back("KeyUp " + Key(code, f)), takeKeys; }
    bool OnModifiersChanged(int f) { return calls.push_back("Modifiers f" + std::to_string(f)), takeKeys; }
    static std::string Key(int code, int f) { return std::to_string(code) + " f" + std::to_string(f); }
};

// One step of a pointer script: a press or release of a button at a time and place.
struct Step {
    GdkEventType type;
    unsigned button;
    uint32_t time;
    double x, y;
    unsigned state = 0;
};

std::vector<std::string> Play(const std::vector<Step>& steps, double scale = 1.0)
{
    ClickRuns runs(ClickCounter(400, 5));
    PointerTranslator pointer(runs);
    RecordingRoot root;
    for (const Step& s : steps) {
        GdkEventButton event{};
        event.type = s.type;
        event.button = s.button;
        event.time = s.time;
        event.x = s.x;
        event.y = s.y;
        // A view at the screen's origin: GDK counts on the screen.
        event.x_root = s.x;
        event.y_root = s.y;
        event.state = s.state;
        DeliverMouseCall(root, s.type == GDK_BUTTON_RELEASE ? pointer.ButtonRelease(event, scale)
                                                            : pointer.ButtonPress(event, scale));
    }
    return root.calls;
}

using Calls = std::vector<std::string>;
constexpr GdkEventType kPress = GDK_BUTTON_PRESS;
constexpr GdkEventType kRelease = GDK_BUTTON_RELEASE;
constexpr unsigned kSuper = GDK_MOD4_MASK;

// Two windows of one application behind its gate, as the desktop's events reach them: 'm' the main
// window and 'b' a box over it (a question, the folder chooser). A step is a GDK event in one of
// them at a point of the screen, or: kWindowOpens, a window of the application opens (or a dialog
// slides in or out); kKey, a key pressed in it; kCloseOnFrame, the window manager asked to close it
// by a press on its frame (its title bar's close) at that time and point; kCloseByManagersKey, the
// window manager asked to close it with the pointer off its frame (its close key); kWindowCloses,
// it closes.
constexpr GdkEventType kWindowOpens = GDK_MAP;
constexpr GdkEventType kKey = GDK_KEY_PRESS;
constexpr GdkEventType kCloseOnFrame = GDK_DELETE;
constexpr GdkEventType kCloseByManagersKey = GDK_CLIENT_EVENT;
constexpr GdkEventType kWindowCloses = GDK_UNMAP;
struct WindowStep {
    char window;
    GdkEventType type;
    uint32_t time;
    double x = 10, y = 20;
};

// What gets past the gate: each window's root calls after its letter, and "(2press)" or "(3press)"
// for GDK's own double- and triple-press events, which the root view drops but GTK's own buttons
// would see.
Calls PlayInWindows(const std::vector<WindowStep>& steps)
{
    ClickRuns runs(ClickCounter(400, 5));
    std::map<char, PointerTranslator> pointers;
    std::map<char, RecordingRoot> roots;
    Calls passed;
    for (const WindowStep& s : steps) {
        // Any address tells the windows apart.
        const void* window = &roots[s.window];
        switch (s.type) {
        case kWindowOpens: runs.WindowOpened(); continue;
        case kCloseOnFrame: runs.CloseAsked(window, ScreenPress{s.time, s.x, s.y}); continue;
        case kCloseByManagersKey: runs.CloseAsked(window, std::nullopt); continue;
        case kWindowCloses: runs.WindowClosed(window); continue;
        case kKey: {
            GdkEvent key{};
            key.key.type = GDK_KEY_PRESS;
            key.key.time = s.time;
            key.key.keyval = GDK_KEY_Escape;
            EXPECT_TRUE(runs.Admits(key, window));
            continue;
        }
        default: break;
        }
        const GdkEvent event = ZpTest::LeftButtonEvent(s.type, s.time, s.x, s.y);
        if (!runs.Admits(event, window))
            continue;
        PointerTranslator& pointer = pointers.try_emplace(s.window, runs).first->second;
        RecordingRoot& root = roots[s.window];
        const std::string name(1, s.window);
        if (s.type == GDK_2BUTTON_PRESS || s.type == GDK_3BUTTON_PRESS)
            passed.push_back(name + (s.type == GDK_2BUTTON_PRESS ? " (2press)" : " (3press)"));
        DeliverMouseCall(root, s.type == GDK_BUTTON_RELEASE ? pointer.ButtonRelease(event.button, 1.0)
                                                            : pointer.ButtonPress(event.button, 1.0));
        for (const std::string& call : root.calls)
            passed.push_back(name + " " + call.substr(0, call.find(' ')));
        root.calls.clear();
    }
    return passed;
}

} // namespace

TEST(KeyCodes, KeyvalsGiveVirtualKeyNumbers)
{
    const struct {
        unsigned keyval;
        int code;
    } cases[] = {
        // letters whatever the case, digits, other ASCII characters
        {GDK_KEY_a, 65},
        {GDK_KEY_A, 65},
        {GDK_KEY_z, 90},
        {GDK_KEY_0, 48},
        {GDK_KEY_9, 57},
        {GDK_KEY_exclam, 33},
        {GDK_KEY_bracketleft, 91},
        // editing and navigation keys
        {GDK_KEY_BackSpace, 8},
        {GDK_KEY_Clear, 8},
        {GDK_KEY_Tab, 9},
        {GDK_KEY_ISO_Left_Tab, 9},
        {GDK_KEY_Return, 13},
        {GDK_KEY_Escape, 27},
        {GDK_KEY_space, 32},
        {GDK_KEY_Up, 38},
        {GDK_KEY_Down, 40},
        {GDK_KEY_Left, 37},
        {GDK_KEY_Right, 39},
        {GDK_KEY_Delete, 46},
        {GDK_KEY_Home, 36},
        {GDK_KEY_End, 35},
        {GDK_KEY_Page_Up, 33},
        {GDK_KEY_Page_Down, 34},
        // function keys
        {GDK_KEY_F1, 112},
        {GDK_KEY_F5, 116},
        {GDK_KEY_F12, 123},
        // keypad with Num Lock on ...
        {GDK_KEY_KP_0, 96},
        {GDK_KEY_KP_7, 103},
        {GDK_KEY_KP_8, 104},
        {GDK_KEY_KP_9, 105},
        {GDK_KEY_KP_Decimal, 190},
        {GDK_KEY_KP_Separator, 190},
        {GDK_KEY_KP_Add, 107},
        {GDK_KEY_KP_Subtract, 109},
        {GDK_KEY_KP_Divide, 191},
        {GDK_KEY_KP_Enter, 13},
        {GDK_KEY_KP_Equal, 61},
        // ... and off: the keys the keypad then stands for
        {GDK_KEY_KP_Up, 38},
        {GDK_KEY_KP_Page_Down, 34},
        {GDK_KEY_KP_Delete, 46},
        // keys without a number
        {GDK_KEY_KP_Multiply, -1},
        {GDK_KEY_Insert, -1},
        {GDK_KEY_Pause, -1},
        {GDK_KEY_Print, -1},
        {GDK_KEY_Select, -1},
        {GDK_KEY_Help, -1},
        {GDK_KEY_F13, -1},
        {GDK_KEY_Shift_L, -1},
        {GDK_KEY_dead_acute, -1},
        {GDK_KEY_VoidSymbol, -1},
        {0, -1},
        // characters beyond ASCII are not folded onto ASCII letters ("é" is 0xE9, whose low
        // seven bits are "i")
        {GDK_KEY_eacute, -1},
        {GDK_KEY_EuroSign, -1},
        {GDK_KEY_Cyrillic_a, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyCodeFromKeyval(c.keyval), c.code)
            << gdk_keyval_name(c.keyval) << " (0x" << std::hex << c.keyval << ")";
}

TEST(KeyFlags, ModifierStatesGiveFlags)
{
    const struct {
        unsigned state;
        int flags;
    } cases[] = {
        {0, 0},
        {GDK_SHIFT_MASK, 1},
        {GDK_SUPER_MASK, 2},
        {GDK_MOD4_MASK, 2},
        {GDK_MOD1_MASK, 4},
        {GDK_CONTROL_MASK, 8},
        {GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_CONTROL_MASK, 13},
        // Caps Lock, Num Lock (Mod2), AltGr (Mod5) and held buttons are not key flags
        {GDK_LOCK_MASK | GDK_MOD2_MASK | GDK_MOD5_MASK | GDK_BUTTON1_MASK | GDK_BUTTON3_MASK, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyFlagsFromState(c.state), c.flags) << "state 0x" << std::hex << c.state;
}

TEST(KeyFlags, ModifierKeysChangeTheModifiers)
{
    auto key = [](GdkEventType type, unsigned keyval, unsigned state, bool isModifier) {
        GdkEventKey event{};
        event.type = type;
        event.keyval = keyval;
        event.state = state;
        event.is_modifier = isModifier;
        return TranslateKey(event);
    };
    // GDK's state is the one before the event: the key's own flag comes on with its press and
    // goes with its release.
    EXPECT_EQ(key(GDK_KEY_PRESS, GDK_KEY_Shift_L, 0, true), (KeyCall{KeyAction::kModifiersChanged, -1, 1}));
    EXPECT_EQ(key(GDK_KEY_PRESS, GDK_KEY_Control_R, GDK_SHIFT_MASK, true),
              (KeyCall{KeyAction::kModifiersChanged, -1, 9}));
    EXPECT_EQ(key(GDK_KEY_RELEASE, GDK_KEY_Super_L, GDK_MOD4_MASK | GDK_SHIFT_MASK, true),
              (KeyCall{KeyAction::kModifiersChanged, -1, 1}));
    EXPECT_EQ(key(GDK_KEY_PRESS, GDK_KEY_Caps_Lock, GDK_MOD1_MASK, true),
              (KeyCall{KeyAction::kModifiersChanged, -1, 4}));
    // Other keys carry their code and the flags held.
    EXPECT_EQ(key(GDK_KEY_PRESS, GDK_KEY_A, GDK_SHIFT_MASK, false), (KeyCall{KeyAction::kKeyDown, 65, 1}));
    EXPECT_EQ(key(GDK_KEY_RELEASE, GDK_KEY_F2, GDK_CONTROL_MASK, false), (KeyCall{KeyAction::kKeyUp, 113, 8}));
}

TEST(KeyDelivery, AKeyNobodyTakesIsNotHandled)
{
    RecordingRoot root;
    EXPECT_FALSE(DeliverKeyCall(root, {KeyAction::kKeyDown, -1, 8}));
    root.takeKeys = true;
    EXPECT_TRUE(DeliverKeyCall(root, {KeyAction::kKeyUp, 65, 0}));
    EXPECT_TRUE(DeliverKeyCall(root, {KeyAction::kModifiersChanged, -1, 2}));
    EXPECT_EQ(root.calls, (Calls{"KeyDown -1 f8", "KeyUp 65 f0", "Modifiers f2"}));
}

TEST(Wheel, OneStepBySign)
{
    const struct {
        float dx, dy;
        std::optional<float> step;
    } cases[] = {
        {0.3f, 5.0f, 1.0f},   // the horizontal component wins whenever it is there
        {-0.3f, 5.0f, -1.0f}, //
        {0, 5.0f, 1.0f},      //
        {0, -0.2f, -1.0f},    //
        {0, -5e-7f, std::nullopt}, {0, 0, std::nullopt}, {1e-6f, -3.0f, 1.0f}, // |dx| at the threshold counts ...
        {0, 1e-6f, std::nullopt},                                              // ... |dy| must exceed it
        {5e-7f, -2.0f, -1.0f},                                                 // a tiny dx leaves the decision to dy
    };
    for (const auto& c : cases)
        EXPECT_EQ(WheelStep(c.dx, c.dy), c.step) << "dx " << c.dx << " dy " << c.dy;
}

TEST(Wheel, GdkScrollsBecomeSteps)
{
    auto scroll = [](GdkScrollDirection direction, double dx, double dy) {
        GdkEventScroll event{};
        event.type = GDK_SCROLL;
        event.direction = direction;
        event.delta_x = dx;
        event.delta_y = dy;
        return WheelStepFromScroll(event);
    };
    EXPECT_EQ(scroll(GDK_SCROLL_UP, 0, 0), 1.0f);
    EXPECT_EQ(scroll(GDK_SCROLL_DOWN, 0, 0), -1.0f);
    EXPECT_EQ(scroll(GDK_SCROLL_LEFT, 0, 0), 1.0f);
    EXPECT_EQ(scroll(GDK_SCROLL_RIGHT, 0, 0), -1.0f);
    // Smooth deltas grow right and down; the framework's grow left and up.
    EXPECT_EQ(scroll(GDK_SCROLL_SMOOTH, -0.3, -5.0), 1.0f);
    EXPECT_EQ(scroll(GDK_SCROLL_SMOOTH, 0, 2.5), -1.0f);
    EXPECT_EQ(scroll(GDK_SCROLL_SMOOTH, 0, 5e-7), std::nullopt);
    EXPECT_EQ(scroll(GDK_SCROLL_SMOOTH, 0, 0), std::nullopt); // the stop event of a touchpad scroll

    PointerTranslator pointer;
    RecordingRoot root;
    GdkEventScroll event{};
    event.type = GDK_SCROLL;
    event.direction = GDK_SCROLL_DOWN;
    event.x = 40.7;
    event.y = 12.2;
    event.state = GDK_SHIFT_MASK;
    DeliverMouseCall(root, pointer.Scroll(event, 1.0));
    event.direction = GDK_SCROLL_SMOOTH;
    DeliverMouseCall(root, pointer.Scroll(event, 1.0)); // no deltas: no call
    EXPECT_EQ(root.calls, (Calls{"Wheel-1 40,12 f1"}));
}

TEST(Points, ScaledAndTruncatedTowardZero)
{
    EXPECT_EQ(ScalePoint(10.9, 20.5, 1.0), (TPoint<int>{10, 20}));
    EXPECT_EQ(ScalePoint(21.0, 39.9, 2.0), (TPoint<int>{10, 19}));
    EXPECT_EQ(ScalePoint(-3.7, -0.5, 1.0), (TPoint<int>{-3, 0})); // outside the view during a drag
}

TEST(Clicks, SequencesAsTheRootSeesThem)
{
    const struct {
        const char* name;
        std::vector<Step> steps;
        Calls calls;
    } cases[] = {
        {"single click", {{kPress, 1, 1000, 10, 20}, {kRelease, 1, 1080, 10, 20}}, {"LDown 10,20 f0", "LUp 10,20 f0"}},
        {"double click: the second release reports nothing",
         {{kPress, 1, 1000, 10, 20},
          {kRelease, 1, 1080, 10, 20},
          {kPress, 1, 1200, 12, 21},
          {kRelease, 1, 1280, 12, 21}},
         {"LDown 10,20 f0", "LUp 10,20 f0", "LDbl 12,21 f0"}},
        {"triple click: the third press is an ordinary press",
         {{kPress, 1, 1000, 10, 20},
          {kRelease, 1, 1050, 10, 20},
          {kPress, 1, 1150, 10, 20},
          {kRelease, 1, 1200, 10, 20},
          {kPress, 1, 1300, 10, 20},
          {kRelease, 1, 1350, 10, 20}},
         {"LDown 10,20 f0", "LUp 10,20 f0", "LDbl 10,20 f0", "LDown#3 10,20 f0", "LUp 10,20 f0"}},
        {"a run is at most three presses, as GDK counts them: the fourth begins a new one, the fifth is its second",
         {{kPress, 1, 1000, 10, 20},
          {kRelease, 1, 1050, 10, 20},
          {kPress, 1, 1150, 10, 20},
          {kRelease, 1, 1200, 10, 20},
          {kPress, 1, 1300, 10, 20},
          {kRelease, 1, 1350, 10, 20},
          {kPress, 1, 1450, 10, 20},
          {kRelease, 1, 1500, 10, 20},
          {kPress, 1, 1600, 10, 20},
          {kRelease, 1, 1650, 10, 20}},
         {"LDown 10,20 f0", "LUp 10,20 f0", "LDbl 10,20 f0", "LDown#3 10,20 f0", "LUp 10,20 f0", "LDown 10,20 f0",
          "LUp 10,20 f0", "LDbl 10,20 f0"}},
        {"GDK's own double-press event is not a second double-click",
         {{kPress, 1, 1000, 10, 20},
          {kRelease, 1, 1050, 10, 20},
          {kPress, 1, 1150, 10, 20},
          {GDK_2BUTTON_PRESS, 1, 1150, 10, 20},
          {kRelease, 1, 1200, 10, 20}},
         {"LDown 10,20 f0", "LUp 10,20 f0", "LDbl 10,20 f0"}},
        {"too slow for a double click",
         {{kPress, 1, 1000, 10, 20},
          {kRelease, 1, 1050, 10, 20},
          {kPress, 1, 1400, 10, 20},
          {kRelease, 1, 1450, 10, 20}},
         {"LDown 10,20 f0", "LUp 10,20 f0", "LDown 10,20 f0", "LUp 10,20 f0"}},
        {"too far for a double click",
         {{kPress, 1, 1000, 10, 20},
          {kRelease, 1, 1050, 10, 20},
          {kPress, 1, 1100, 16, 20},
          {kRelease, 1, 1150, 16, 20}},
         {"LDown 10,20 f0", "LUp 10,20 f0", "LDown 16,20 f0", "LUp 16,20 f0"}},
        {"the event clock wraps between the presses",
         {{kPress, 1, 0xFFFFFF00u, 10, 20}, {kRelease, 1, 0xFFFFFF80u, 10, 20}, {kPress, 1, 0x40, 10, 20}},
         {"LDown 10,20 f0", "LUp 10,20 f0", "LDbl 10,20 f0"}},
        {"Super-click is a right press and release, even when Super is let go first",
         {{kPress, 1, 1000, 10, 20, kSuper}, {kRelease, 1, 1080, 10, 20}},
         {"RDown 10,20 f2", "RUp 10,20 f0"}},
        {"a Super-held double click is a double click (the count is tested first)",
         {{kPress, 1, 1000, 10, 20, kSuper},
          {kRelease, 1, 1050, 10, 20, kSuper},
          {kPress, 1, 1150, 10, 20, kSuper},
          {kRelease, 1, 1200, 10, 20, kSuper}},
         {"RDown 10,20 f2", "RUp 10,20 f2", "LDbl 10,20 f2", "RUp 10,20 f2"}},
        {"the right button; the middle button is not reported",
         {{kPress, 3, 1000, 5, 6}, {kRelease, 3, 1050, 5, 6}, {kPress, 2, 1100, 5, 6}, {kRelease, 2, 1150, 5, 6}},
         {"RDown 5,6 f0", "RUp 5,6 f0"}},
        {"a right click between two left clicks breaks the run",
         {{kPress, 1, 1000, 5, 6},
          {kRelease, 1, 1010, 5, 6},
          {kPress, 3, 1020, 5, 6},
          {kRelease, 3, 1030, 5, 6},
          {kPress, 1, 1040, 5, 6}},
         {"LDown 5,6 f0", "LUp 5,6 f0", "RDown 5,6 f0", "RUp 5,6 f0", "LDown 5,6 f0"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Play(c.steps), c.calls) << c.name;
}

// One click run across the application's windows: a later press of a run that began in another
// window, or during which a window opened or closed, acts on nothing where it lands, and nor do
// its release and GDK's double-press event; the run's fourth press begins a new one. A window the
// window manager closes at a press on its frame counts as that press; one a key closes ends the run.
TEST(Clicks, ARunThatCrossesWindowsActsOnlyWhereItBegan)
{
    const struct {
        const char* name;
        std::vector<WindowStep> steps;
        Calls passed;
    } cases[] = {
        {"a double-click on a box's button that closes the box at the first click",
         {{'b', kPress, 1000},
          {'b', kRelease, 1050},
          {'b', kWindowCloses, 1060},
          {'m', kPress, 1150},
          {'m', kRelease, 1200}},
         {"b LDown", "b LUp"}},
        {"the same where the box's closing is not told: the second press lands in another window",
         {{'b', kPress, 1000}, {'b', kRelease, 1050}, {'m', kPress, 1150}, {'m', kRelease, 1200}},
         {"b LDown", "b LUp"}},
        {"a triple click there: GDK counts the third press as the main window's second",
         {{'b', kPress, 1000},
          {'b', kRelease, 1050},
          {'b', kWindowCloses, 1060},
          {'m', kPress, 1150},
          {'m', kRelease, 1200},
          {'m', kPress, 1300},
          {'m', GDK_2BUTTON_PRESS, 1300},
          {'m', kRelease, 1350}},
         {"b LDown", "b LUp"}},
        {"a double-click whose first press opened a box elsewhere: its second press acts on nothing",
         {{'m', kPress, 1000},
          {'m', kRelease, 1050},
          {'b', kWindowOpens, 1060},
          {'m', kPress, 1150},
          {'m', GDK_2BUTTON_PRESS, 1150},
          {'m', kRelease, 1200}},
         {"m LDown", "m LUp"}},
        {"a double-click on the close button of the box's title bar, which the window manager takes: "
         "the closing counts as the run's first press",
         {{'b', kCloseOnFrame, 1050},
          {'b', kWindowCloses, 1060},
          {'m', kPress, 1150},
          {'m', GDK_2BUTTON_PRESS, 1150},
          {'m', kRelease, 1200}},
         {}},
        {"a press after the double-click time of the closing begins a new run",
         {{'b', kCloseOnFrame, 1050}, {'b', kWindowCloses, 1060}, {'m', kPress, 1450}, {'m', kRelease, 1500}},
         {"m LDown", "m LUp"}},
        {"the title bar's close, a press beyond the double-click distance of the pointer acts",
         {{'b', kCloseOnFrame, 1050},
          {'b', kWindowCloses, 1060},
          {'m', kPress, 1150, 10, 26},
          {'m', kRelease, 1200, 10, 26}},
         {"m LDown", "m LUp"}},
        {"a box opened by a click and closed by a key: a click at once at the same spot acts, a key being "
         "no half of a double-click",
         {{'m', kPress, 1000},
          {'m', kRelease, 1050},
          {'b', kWindowOpens, 1060},
          {'b', kKey, 1100},
          {'b', kWindowCloses, 1100},
          {'m', kPress, 1150},
          {'m', GDK_2BUTTON_PRESS, 1150},
          {'m', kRelease, 1200}},
         {"m LDown", "m LUp", "m LDown", "m (2press)", "m LUp"}},
        {"the same closed by the window manager's close key, the pointer off the box's frame",
         {{'m', kPress, 1000},
          {'m', kRelease, 1050},
          {'b', kWindowOpens, 1060},
          {'b', kCloseByManagersKey, 1100},
          {'b', kWindowCloses, 1100},
          {'m', kPress, 1150},
          {'m', kRelease, 1200}},
         {"m LDown", "m LUp", "m LDown", "m LUp"}},
        {"a double-click after a key closed the box is a double-click of its own",
         {{'b', kKey, 1000},
          {'b', kWindowCloses, 1000},
          {'m', kPress, 1100},
          {'m', kRelease, 1150},
          {'m', kPress, 1250},
          {'m', GDK_2BUTTON_PRESS, 1250},
          {'m', kRelease, 1300}},
         {"m LDown", "m LUp", "m LDbl", "m (2press)"}},
        {"a key typed before a double-click, a box the application closes on its own between its presses: "
         "the key closed nothing, the first press took over from it, and the second acts on nothing",
         {{'m', kKey, 900},
          {'m', kPress, 1000},
          {'m', kRelease, 1050},
          {'b', kWindowCloses, 1100},
          {'m', kPress, 1150},
          {'m', GDK_2BUTTON_PRESS, 1150},
          {'m', kRelease, 1200}},
         {"m LDown", "m LUp"}},
        {"the window manager's close of another window: the box closing on its own is no press",
         {{'i', kCloseOnFrame, 1050}, {'b', kWindowCloses, 1060}, {'m', kPress, 1150}, {'m', kRelease, 1200}},
         {"m LDown", "m LUp"}},
        {"five quick presses at one spot, the box closed by the first: the fourth begins a new run",
         {{'b', kPress, 1000},
          {'b', kRelease, 1050},
          {'b', kWindowCloses, 1060},
          {'m', kPress, 1150},
          {'m', kRelease, 1200},
          {'m', kPress, 1300},
          {'m', kRelease, 1350},
          {'m', kPress, 1450},
          {'m', kRelease, 1500},
          {'m', kPress, 1600},
          {'m', GDK_2BUTTON_PRESS, 1600},
          {'m', kRelease, 1650}},
         {"b LDown", "b LUp", "m LDown", "m LUp", "m LDbl", "m (2press)"}},
        {"a double-click within the box is the box's own",
         {{'b', kPress, 1000},
          {'b', kRelease, 1050},
          {'b', kPress, 1150},
          {'b', GDK_2BUTTON_PRESS, 1150},
          {'b', kRelease, 1200}},
         {"b LDown", "b LUp", "b LDbl", "b (2press)"}},
        {"a window that opened before the run does not end it",
         {{'b', kWindowOpens, 900},
          {'m', kPress, 1000},
          {'m', kRelease, 1050},
          {'m', kPress, 1150},
          {'m', GDK_2BUTTON_PRESS, 1150},
          {'m', kRelease, 1200}},
         {"m LDown", "m LUp", "m LDbl", "m (2press)"}},
        {"a press after the double-click time begins a new run",
         {{'b', kPress, 1000},
          {'b', kRelease, 1050},
          {'b', kWindowCloses, 1060},
          {'m', kPress, 1400},
          {'m', kRelease, 1450}},
         {"b LDown", "b LUp", "m LDown", "m LUp"}},
        {"a press beyond the double-click distance on the screen begins a new run",
         {{'b', kPress, 1000},
          {'b', kRelease, 1050},
          {'b', kWindowCloses, 1060},
          {'m', kPress, 1150, 10, 26},
          {'m', kRelease, 1200, 10, 26}},
         {"b LDown", "b LUp", "m LDown", "m LUp"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayInWindows(c.steps), c.passed) << c.name;
}

TEST(Pointer, MovesAndCrossingsCarryPointAndFlags)
{
    PointerTranslator pointer;
    RecordingRoot root;
    GdkEventCrossing crossing{};
    crossing.type = GDK_ENTER_NOTIFY;
    DeliverMouseCall(root, pointer.Crossing(crossing, 1.0));
    GdkEventMotion motion{};
    motion.type = GDK_MOTION_NOTIFY;
    motion.x = 33.9;
    motion.y = 44.1;
    motion.state = GDK_CONTROL_MASK | GDK_BUTTON1_MASK;
    DeliverMouseCall(root, pointer.Motion(motion, 1.0));
    crossing.type = GDK_LEAVE_NOTIFY;
    DeliverMouseCall(root, pointer.Crossing(crossing, 1.0));
    EXPECT_EQ(root.calls, (Calls{"Enter", "Move 33,44 f8", "Leave"}));
}

TEST(Delivery, TheFrameworksRootTakesEveryCall)
{
    // The hand-over compiles against the real root, and a root without controls takes no key.
    VFoundation::VObjectRef<CtrlRoot> root(new CtrlRoot(nullptr, TRect<int>(0, 0, 100, 100)));
    for (MouseAction action : {MouseAction::kEnter, MouseAction::kMove, MouseAction::kLeftDown, MouseAction::kLeftUp,
                               MouseAction::kLeftDoubleClick, MouseAction::kRightDown, MouseAction::kRightUp,
                               MouseAction::kWheel, MouseAction::kLeave})
        DeliverMouseCall(*root, {action, {10, 10}, 0, 1.0f, 1});
    EXPECT_FALSE(DeliverKeyCall(*root, {KeyAction::kKeyDown, 65, 0}));
    EXPECT_FALSE(DeliverKeyCall(*root, {KeyAction::kKeyUp, 65, 0}));
}
