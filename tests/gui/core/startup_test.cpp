// Framework start-up and shut-down, each life in a fresh process (ctrl_startup_run) whose
// standard output and standard error are compared with what the life must show. Under
// AddressSanitizer the runs also fail on any leak left after the shut-down.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/support/TestEnvironment.h"

// Runs a helper program once per test, with a mode word that picks the scenario, and compares what
// it printed with literal lines. RunFrameworkLife starts the helper, waits for it and hands back a
// LifeResult; Lines brings the expected lines into the same form as the captured text, so one
// string comparison checks content, order and the absence of extra lines. The first test computes
// its expectation from the request order and the parent table, which must agree with each other;
// the other tests spell theirs out.
extern char** environ;

namespace {

// What one run of the helper left behind. The two streams are kept apart so a test can demand an
// empty error stream while it checks the normal output.
struct LifeResult {
    // Stays -1 when the helper could not be started or did not exit by itself. A real exit status
    // lies between 0 and 255, so -1 cannot be mistaken for one.
    int exitCode = -1;
    std::string output;
    std::string errorOutput;
};

// Blocks until the helper has ended. The mode reaches it as its single argument, and both streams
// go to files instead of pipes: nobody has to drain them while the helper runs, whereas a full
// pipe would stall it during the wait.
LifeResult RunFrameworkLife(const std::string& mode)
{
    const auto dir = ZpTest::MakeScratchDir("ctrl-startup");
    const auto out = dir / "stdout.txt";
    const auto err = dir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens take place in the child before the program starts, so descriptors 1 and 2
    // already point at the files when its first line is printed. O_TRUNC drops the text of an
    // earlier run if the file exists.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawn takes non-const pointers although it leaves the strings alone, hence the casts.
    // By convention entry 0 is the program path; entry 1 is the mode, and the null ends the list.
    char* argv[] = {const_cast<char*>(ZP_CTRL_STARTUP_RUN), const_cast<char*>(mode.c_str()), nullptr};
    LifeResult run;
    pid_t pid = 0;
    // posix_spawn returns an error number, not -1, so zero is the success case. When it fails
    // there is no child to wait for, and exitCode keeps its -1, which fails the exit code check of
    // the calling test.
    if (posix_spawn(&pid, ZP_CTRL_STARTUP_RUN, &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        // The wait has to come before the files are read, otherwise the text could still be
        // incomplete.
        waitpid(pid, &status, 0);
        // WEXITSTATUS has a meaning only after a normal exit. A helper ended by a signal, for
        // example by abort, therefore reports -1.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.output = ZpTest::ReadFileBytes(out);
    run.errorOutput = ZpTest::ReadFileBytes(err);
    return run;
}

// Puts a newline after each line, the last one included: {"a", "b"} becomes "a\nb\n" and an empty
// list becomes an empty string. Helper output without its final newline would thus not match.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The classes of the start-up in the order they are requested.
const char* const kRequestOrder[] = {"VColour",
                                     "VFont",
                                     "VPoint",
                                     "VSize",
                                     "VRect",
                                     "CtrlStyle",
                                     "Ctrl",
                                     "CtrlAnchorPanel",
                                     "CtrlAttributeInspector",
                                     "CtrlAutoSizeBox",
                                     "CtrlAutoStackBox",
                                     "CtrlButtonGroup",
                                     "CtrlCell",
                                     "CtrlCellHost",
                                     "CtrlCollapsePanel",
                                     "CtrlColourOptionMenu",
                                     "CtrlColourPicker",
                                     "CtrlDisclosureButton",
                                     "CtrlFocusPanel",
                                     "CtrlFontPicker",
                                     "CtrlHistogram",
                                     "CtrlImageView",
                                     "CtrlKnob",
                                     "CtrlLabeller",
                                     "CtrlLayoutBox",
                                     "CtrlListBox",
                                     "CtrlMatrix",
                                     "CtrlMeter",
                                     "CtrlMultiChannelDBMeter",
                                     "CtrlMultiChannelDBMeterStyle",
                                     "CtrlMultiLineLabel",
                                     "CtrlOptionMenu",
                                     "CtrlOptionMenuCheckItem",
                                     "CtrlOptionMenuDivider",
                                     "CtrlOptionMenuItem",
                                     "CtrlOptionMenuSliderItem",
                                     "CtrlOptionMenuStyle",
                                     "CtrlPlot",
                                     "CtrlPlotStyle",
                                     "CtrlPolyPlot",
                                     "CtrlPopupButtonStepper",
                                     "CtrlPopupEditBox",
                                     "CtrlRoot",
                                     "CtrlScrollBar",
                                     "CtrlScrollContainer",
                                     "CtrlScrollView",
                                     "CtrlSearchBox",
                                     "CtrlSplitFader",
                                     "CtrlSplitterPanel",
                                     "CtrlStyleEditor",
                                     "CtrlStyleInspector",
                                     "CtrlTableColumn",
                                     "CtrlTableHeader",
                                     "CtrlTableHeaderCell",
                                     "CtrlTableView",
                                     "CtrlTableViewPanel",
                                     "CtrlTabPanel",
                                     "CtrlTempoBox",
                                     "CtrlQuellanKnob",
                                     "CtrlQuellanSlider",
                                     "CtrlValueBox",
                                     "CtrlValueStepper",
                                     "CtrlQLZRuntimePanel",
                                     "CtrlWindowSizer",
                                     "GraphicsRenderer",
                                     "CachedGraphicsRenderer",
                                     "GradientPanelStyle",
                                     "IconButtonRenderer",
                                     "IconButtonRendererStyle",
                                     "VWindow",
                                     "CheckBoxButtonRenderer",
                                     "CheckBoxButtonRendererStyle",
                                     "CtrlLevelStrip",
                                     "CtrlLevelStripStyle",
                                     "PopupButtonRenderer",
                                     "CtrlButton",
                                     "CtrlLabel",
                                     "CtrlPanel",
                                     "CtrlPopupButton",
                                     "CtrlProgressBar",
                                     "CtrlSlider",
                                     "CtrlTextBox"};

// Each parent with the classes whose record names it.
const std::map<std::string, std::vector<std::string>> kChildrenByParent = {
    {"VObject", {"VColour", "VFont", "VPoint", "VSize", "VRect", "CtrlStyle", "Ctrl", "GraphicsRenderer", "VWindow"}},
    {"Ctrl", {"CtrlPanel",        "CtrlButton",         "CtrlLabel",       "CtrlTextBox",
              "CtrlImageView",    "CtrlMultiLineLabel", "CtrlProgressBar", "CtrlPopupButton",
              "CtrlPopupEditBox", "CtrlScrollBar",      "CtrlRoot",        "CtrlWindowSizer",
              "CtrlSlider",       "CtrlKnob",           "CtrlLabeller",    "CtrlMultiChannelDBMeter",
              "CtrlHistogram",    "CtrlSplitFader",     "CtrlTempoBox",    "CtrlQuellanSlider",
              "CtrlLevelStrip"}},
    {"CtrlPanel",
     {"CtrlContainer",
      "CtrlAnchorPanel",
      "CtrlAttributeInspector",
      "CtrlCell",
      "CtrlCollapsePanel",
      "CtrlFocusPanel",
      "CtrlMeter",
      "CtrlOptionMenu",
      "CtrlOptionMenuItem",
      "CtrlPlot",
      "CtrlPolyPlot",
      "CtrlPopupButtonStepper",
      "CtrlScrollContainer",
      "CtrlScrollView",
      "CtrlSplitterPanel",
      "CtrlStyleEditor",
      "CtrlStyleInspector",
      "CtrlTabPanel",
      "CtrlValueStepper",
      "CtrlQLZRuntimePanel"}},
    {"CtrlContainer", {"CtrlAutoSizeBox", "CtrlAutoStackBox", "CtrlLayoutBox", "CtrlMatrix"}},
    {"CtrlLayoutBox", {"CtrlButtonGroup"}},
    {"CtrlAutoSizeBox", {"CtrlTableColumn"}},
    {"CtrlAutoStackBox", {"CtrlTableHeader", "CtrlTableViewPanel"}},
    {"CtrlCell", {"CtrlCellHost", "CtrlTableHeaderCell"}},
    {"CtrlScrollContainer", {"CtrlListBox", "CtrlTableView"}},
    {"CtrlTextBox", {"CtrlSearchBox", "CtrlValueBox"}},
    {"CtrlButton", {"CtrlDisclosureButton"}},
    {"CtrlKnob", {"CtrlQuellanKnob"}},
    {"CtrlAnchorPanel", {"CtrlColourPicker", "CtrlFontPicker"}},
    {"CtrlOptionMenu", {"CtrlColourOptionMenu"}},
    {"CtrlOptionMenuItem", {"CtrlOptionMenuCheckItem", "CtrlOptionMenuDivider", "CtrlOptionMenuSliderItem"}},
    {"CtrlStyle",
     {"CtrlMultiChannelDBMeterStyle", "CtrlOptionMenuStyle", "CtrlPlotStyle", "GradientPanelStyle",
      "IconButtonRendererStyle", "CheckBoxButtonRendererStyle", "CtrlLevelStripStyle"}},
    {"GraphicsRenderer",
     {"CachedGraphicsRenderer", "IconButtonRenderer", "CheckBoxButtonRenderer", "PopupButtonRenderer"}},
};

// Expects one line of state, one "class parent" line per record, the record total and the state
// after the stop, 91 lines in all.
TEST(CtrlStartup, RegistersTheRequestedClassesWithTheirParentsAndLeaksNothing)
{
    std::map<std::string, std::string> parentOf;
    // The table is grouped by parent because that is shorter to maintain, but the output goes by
    // class, so it is turned round here. A class listed under two parents would silently keep the
    // one whose name sorts last, as the map is walked in key order.
    for (const auto& [parent, children] : kChildrenByParent) {
        for (const std::string& child : children)
            parentOf[child] = parent;
    }
    std::vector<std::string> expected = {"started=1 count=1"};
    // Gives lines such as "CtrlButtonGroup CtrlLayoutBox". The lookup uses at(), which throws for
    // a class that has no parent in the table; operator[] would insert an empty parent and hide
    // the gap. A class added to kRequestOrder therefore needs an entry in kChildrenByParent too.
    for (const char* name : kRequestOrder)
        expected.push_back(std::string(name) + " " + parentOf.at(name));
    // Made on the way by the class defaults of the style class init, named by no request.
    expected.push_back("CtrlContainer CtrlPanel");
    expected.push_back("CtrlCellNode_7VString CtrlCell");
    expected.push_back("CtrlTableViewPanelStyle CtrlStyle");
    expected.push_back("CtrlQuellanStyle CtrlStyle");
    // Registered with the button's and the option menu's records.
    expected.push_back("VObjectArray_CtrlButton VObjectArrayBase");
    expected.push_back("VObjectArray_CtrlOptionMenuItem VObjectArrayBase");
    // 82 requested classes, 4 made on the way and 2 array classes give 88. The number has to be
    // changed together with the lines pushed above.
    expected.push_back("records=88");
    expected.push_back("started=0 count=0");
    // Guards the table itself: a name lost or added by accident stops the test here, before the
    // helper runs, instead of showing up as a long text difference.
    ASSERT_EQ(std::size(kRequestOrder), 82u);

    const LifeResult run = RunFrameworkLife("records");
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    // Compares the records in sequence, so a class registered at another point of the start-up
    // fails the test even if its parent is right.
    EXPECT_EQ(run.output, Lines(expected));
    EXPECT_EQ(run.errorOutput, "") << "every class has its record";
}

// Starts are counted. The first stop finds the count at zero and leaves it there; two starts bring
// it to 2, and the framework goes down with the second stop, not the first. The repeated last line
// shows that the count does not drop below zero afterwards.
TEST(CtrlStartup, NestedStartsNeedAsManyStops)
{
    const LifeResult run = RunFrameworkLife("nesting");
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.output, Lines({
                              "started=0 count=0", // a stop without a start does nothing
                              "started=1 count=2",
                              "started=1 count=1", // one stop of two starts stays started
                              "started=0 count=0",
                              "started=0 count=0",
                          }));
}

// A missing record is not fatal: the helper still exits with 0 and the framework counts as
// started.
TEST(CtrlStartup, AClassWithoutRecordIsReportedAndTheRestRegisters)
{
    const LifeResult run = RunFrameworkLife("missing");
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    // One line per missing class, in the order in which kRequestOrder names them.
    EXPECT_EQ(run.errorOutput, Lines({
                                   "CtrlAttributeInspector failed to startup",
                                   "CtrlStyleEditor failed to startup",
                                   "CtrlStyleInspector failed to startup",
                                   "CtrlTempoBox failed to startup",
                                   "CtrlQLZRuntimePanel failed to startup",
                               }));
    // The 82 requested classes less the 5 reported above leave 77.
    EXPECT_EQ(run.output, Lines({"started=1 count=1", "found=77"}));
}

// Each "term" line carries the number of fonts and colours alive when that hook ran, which is how
// the order against their release becomes visible: 1 and 47 before the release, 0 and 0 after it.
// A hook moved behind the release would print zeros.
TEST(CtrlStartup, TermHooksRunOnceEachInTheirOrder)
{
    const LifeResult run = RunFrameworkLife("hooks");
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    // The "runs" lines at the end are a tally in name order, not in call order; a hook called
    // twice would show 2 there.
    EXPECT_EQ(run.output, Lines({
                              // Styles and controls first, while fonts and colours still exist...
                              "term HookPanel fonts=1 colours=47",
                              "term HookStyle fonts=1 colours=47",
                              // ...then the cursors, before the fonts and colours go.
                              "term VMouseCursor fonts=1 colours=47",
                              "after shut-down fonts=0 colours=0",
                              // Registry teardown: only the class the framework left alone.
                              "term HookOther fonts=0 colours=0",
                              "runs HookOther=1",
                              "runs HookPanel=1",
                              "runs HookStyle=1",
                              "runs VMouseCursor=1",
                          }));
}

// Traces the count through failing calls. Two starts that throw still raise it to 1 and 2 with
// started=0, and the third start succeeds at 3, so three stops follow. The last stop throws as
// well, yet the count reaches 0 while started stays 1.
TEST(CtrlStartup, ExceptionsLeaveAsVException)
{
    const LifeResult run = RunFrameworkLife("exceptions");
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.output, Lines({
                              "VException code=0 message=VCtrl::InitializeLibrary line=-1 source=''",
                              "started=0 count=1",
                              "VException code=7 message=own line=12 source=''",
                              "started=0 count=2",
                              "no exception",
                              "started=1 count=3",
                              "no exception",
                              "started=1 count=2",
                              "no exception",
                              "started=1 count=1",
                              "VException code=0 message=UninitializeLibrary line=-1 source=''",
                              "started=1 count=0",
                          }));
}

} // namespace
