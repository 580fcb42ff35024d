// Drags between programs on a real display (the test's own Xvfb, driven by xdotool): a small
// GTK program drags files and texts onto a view that hosts a root, and a control's item is
// dragged out of the view onto a small GTK drop target.

#include "foundation/text/VString.h"
#include "gui/core/CtrlRoot.h"
#include "gui/gtk/CDragMapper.h"
#include "gui/gtk/NativeDragging.h"
#include "tests/gui/gtk/DragTestSupport.h"
#include "tests/gui/gtk/GtkOnXvfb.h"
#include "tests/gui/gtk/GtkPump.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

// One end of each drag is a helper process and the other is a window in this process, so the
// dragged data really crosses the X display. HelperProgram starts the helper and reads its
// reports, Drive moves the pointer step by step, and ViewWindow hands GTK's mouse events to a root
// whose drag mapper does the work. A helper's "ready" line has to be read before the first pointer
// step. Every wait pumps the GTK loop instead of sleeping, because this process must keep
// answering drag messages while the other program waits for it.
extern char** environ;

using namespace DragTest;
using ZpTest::Pump;
using ZpTest::PumpUntil;
using ZpTest::XvfbDisplay;

namespace {

// A helper program with its standard output read line by line while our own GTK loop runs;
// closing its input ends it.
class HelperProgram {
public:
    explicit HelperProgram(std::vector<std::string> arguments)
    {
        // Close-on-exec keeps the helper from inheriting our ends of the pipes, while the copies
        // made on its standard input and output lose the flag and stay open. Without it the helper
        // would hold a write end of its own input and would not see end of file when the
        // destructor closes m_input.
        int toChild[2], fromChild[2];
        EXPECT_EQ(pipe2(toChild, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        std::vector<char*> argv;
        // The pointers lead into the by-value parameter, which lives until the constructor returns
        // and so outlasts the spawn. argv[0] is also the path to run; posix_spawn does not search
        // PATH for it.
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // GTK's own caches look like leaks to a sanitizer build's helper, and the check is slow.
        std::vector<std::string> environment{"ASAN_OPTIONS=detect_leaks=0"};
        // The child gets only what envp lists, so the whole environment is copied. An inherited
        // ASAN_OPTIONS is left out, or the name would appear twice and the helper might read the
        // other value.
        for (char** entry = environ; *entry; ++entry) {
            if (std::string(*entry).rfind("ASAN_OPTIONS=", 0) != 0)
                environment.emplace_back(*entry);
        }
        // Collected only now that the list has stopped growing: a reallocation moves the strings,
        // and the data pointer of a short one would then dangle.
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        // While we kept this write end open, the output pipe could not report end of file after
        // the helper had exited.
        close(fromChild[1]);
        m_input = toChild[1];
        m_output = fromChild[0];
    }
    ~HelperProgram()
    {
        close(m_input);
        int status = 0;
        // Up to 200 checks 10 ms apart give the helper about two seconds to leave by itself once
        // its input is closed.
        for (int i = 0; i < 200 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            g_usleep(10000);
        // If the loop has already collected the child, this call returns -1 rather than 0 and the
        // kill is skipped. Zero means that it is still running; it is then killed and collected,
        // so that no zombie remains.
        if (waitpid(m_pid, &status, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        close(m_output);
    }

    // The next line, pumping our loop meanwhile; "(none)" after ten seconds.
    std::string ReadLine()
    {
        std::string line = "(none)";
        // The condition does the reading itself. Each round looks for a full line in the buffer
        // first and reads only if there is none, so a chunk is examined in the round after it
        // arrives. Text behind the newline stays for the next call: a chunk with two lines serves
        // two calls.
        PumpUntil([&] {
            if (const size_t end = m_buffer.find('\n'); end != std::string::npos) {
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return true;
            }
            pollfd p{m_output, POLLIN, 0};
            char chunk[512];
            // The zero timeout keeps the GTK loop from blocking on a silent helper. After the
            // helper has exited, read returns 0 and adds nothing, so the caller ends up with
            // "(none)".
            if (poll(&p, 1, 0) > 0) {
                const ssize_t n = read(m_output, chunk, sizeof chunk);
                if (n > 0)
                    m_buffer.append(chunk, static_cast<size_t>(n));
            }
            return false;
        });
        return line;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
};

// Runs xdotool steps, letting both programs answer in between.
void Drive(const std::vector<std::vector<std::string>>& steps)
{
    for (const auto& step : steps) {
        // A failed assertion leaves only this function, not the test: the remaining steps are
        // skipped and the caller goes on.
        ASSERT_TRUE(XvfbDisplay::Get().Xdotool(step));
        // A condition that is never true turns PumpUntil into a 30 ms wait during which events are
        // still handled.
        PumpUntil([] { return false; }, std::chrono::milliseconds(30));
    }
}

// A control that takes drops of arrays (and nothing else) and notes the event's object.
class ArrayDropCtrl : public Ctrl {
public:
    ArrayDropCtrl()
    {
        SetBounds(TRect<int>(0, 0, 200, 200));
        SetAcceptsDrops(true);
        SetEventHandler(CtrlEvent::eDragDrop,
                        [this](const CtrlEvent& event) { drops.push_back(Describe(event.GetValue().GetObject())); });
    }
    bool CanAcceptDrag(ICtrlDragSource*, VObject* item) override
    {
        // A single string is no array and is refused, which is why the cases with one dragged item
        // expect no drop.
        return dynamic_cast<VObjectArrayTmpl<VCopyableObject>*>(item) != nullptr;
    }
    std::vector<std::string> drops;
};

// A window at (300, 0) whose 200 × 200 view hosts a root, with the view's drag handlers.
class ViewWindow {
public:
    explicit ViewWindow(Ctrl* content)
    {
        RegisterWindowBackEndClasses();
        root = VObjectRef<CtrlRoot>(new CtrlRoot(nullptr, TRect<int>(0, 0, 200, 200)));
        root->AddChild(content);
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
        gtk_window_move(GTK_WINDOW(window), 300, 0);
        view = gtk_drawing_area_new();
        // A drawing area does not ask for button and motion events by itself; without this mask
        // the three handlers below would never be called.
        gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
        gtk_container_add(GTK_CONTAINER(window), view);
        // The handlers get the root as a raw pointer, so it has to outlive the widget. The
        // destructor sees to this by destroying the window in its body, before the root member is
        // released.
        g_signal_connect(view, "button-press-event", G_CALLBACK(OnPress), root.Get());
        g_signal_connect(view, "button-release-event", G_CALLBACK(OnRelease), root.Get());
        g_signal_connect(view, "motion-notify-event", G_CALLBACK(OnMotion), root.Get());
        InstallDropTarget(view, root.Get());
        InstallFileDragSource(view, root.Get());
        gtk_widget_show_all(window);
        PumpUntil([this] { return gtk_widget_get_mapped(window) && gtk_widget_get_window(view); });
        // xdotool is a separate X client. The sync makes the server process our pending requests
        // before any pointer step is sent.
        gdk_display_sync(gdk_display_get_default());
    }
    ~ViewWindow()
    {
        UninstallDropTarget(view);
        gtk_widget_destroy(window);
        root->RemoveAllChildren();
        Pump();
    }

    // The cast is unchecked and relies on the root's mapper being a CDragMapper.
    CDragMapper& Mapper() { return *static_cast<CDragMapper*>(root->GetDragMapper()); }

    VObjectRef<CtrlRoot> root;
    GtkWidget* window;
    GtkWidget* view;

private:
    static TPoint<int> At(double x, double y) { return TPoint<int>(static_cast<int>(x), static_cast<int>(y)); }
    static gboolean OnPress(GtkWidget*, GdkEventButton* e, gpointer root)
    {
        return static_cast<CtrlRoot*>(root)->OnMouseLButtonDown(At(e->x, e->y), 0);
    }
    static gboolean OnRelease(GtkWidget*, GdkEventButton* e, gpointer root)
    {
        return static_cast<CtrlRoot*>(root)->OnMouseLButtonUp(At(e->x, e->y), 0);
    }
    static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, gpointer root)
    {
        return static_cast<CtrlRoot*>(root)->OnMouseMove(At(e->x, e->y), 0x10);
    }
};

class DragDisplay : public ZpTest::GtkOnXvfb {
protected:
    // Drags from the source program at (0, 0) into the view and drops at (404, 102), once the
    // view's mapper holds the expected number of dragged items.
    static void DragIntoView(HelperProgram& source, ViewWindow& view, int items)
    {
        // The view starts at x = 300, so (380, 90) is (80, 90) inside it and the drop at (404,
        // 102) is (104, 102), well within the 200 × 200 control.
        Drive({{"mousemove", "50", "50"},
               {"mousedown", "1"},
               {"mousemove", "60", "60"},
               {"mousemove", "200", "80"},
               {"mousemove", "380", "90"},
               {"mousemove", "400", "100"},
               {"mousemove", "402", "101"},
               {"mousemove", "404", "102"}});
        // The source drops only where the target has answered its last position.
        EXPECT_TRUE(
            PumpUntil([&] { return view.Mapper().GetNativeItemCount() == items; }, std::chrono::milliseconds(3000)));
        // The item count shows that our side has the data, not that the source has received our
        // answer; this pause lets the answer arrive before the button is released.
        PumpUntil([] { return false; }, std::chrono::milliseconds(200));
        Drive({{"mouseup", "1"}});
        EXPECT_EQ(source.ReadLine(), "end");
        Pump();
    }

    static std::string Temp(const char* name)
    {
        const std::string path = ZpTest::MakeScratchDir("dragged") / name;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its path is handed out.
        std::ofstream(path) << "x";
        return path;
    }
};

} // namespace

TEST_F(DragDisplay, FilesAndTextsFromAnotherProgram)
{
    const std::string one = Temp("drag one.wav"), two = Temp("drag two.png");
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int items;
        std::vector<std::string> drops;
    };
    // The items field is what the mapper should hold during the drag, drops what the control
    // should receive. One file gives 1 item but no drop; two files and a text give 3 items but a
    // single drop, one array of three.
    const Case cases[] = {
        {"two files: one array of their paths", {"--file", one, "--file", two}, 2, {"[" + one + "," + two + "]"}},
        {"one file alone reaches no control", {"--file", one}, 1, {}},
        {"addresses that are no local files are left out",
         {"--file", one, "--uri", "https://example.com/two.png", "--file", two},
         2,
         {"[" + one + "," + two + "]"}},
        {"a text alone reaches none", {"--text", "loose words"}, 1, {}},
        {"files and a text: the text last",
         {"--file", one, "--file", two, "--text", "loose words"},
         3,
         {"[" + one + "," + two + ",loose words]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VObjectRef<ArrayDropCtrl> target(new ArrayDropCtrl);
        ViewWindow view(target.Get());
        std::vector<std::string> arguments{DRAG_SOURCE_HELPER, "0", "0"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // Declared last and so destroyed first: the helper ends before the window goes, and the
        // window before the control.
        HelperProgram source(arguments);
        ASSERT_EQ(source.ReadLine(), "ready");
        DragIntoView(source, view, c.items);
        // Where no drop is expected, size() >= 0 holds at once and the wait depends on the item
        // count alone. The exact comparison below still catches a drop too many.
        PumpUntil([&] { return target->drops.size() >= c.drops.size() && view.Mapper().GetNativeItemCount() == 0; },
                  std::chrono::milliseconds(3000));
        EXPECT_EQ(target->drops, c.drops);
        EXPECT_EQ(view.Mapper().GetNativeItemCount(), 0) << "the drag is over";
    }
}

TEST_F(DragDisplay, AControlsItemDraggedOutArrivesAsFileUris)
{
    const std::string one = Temp("export one.wav"), two = Temp("export two.wav");
    Journal journal;
    VObjectRef<SourceCtrl> source(new SourceCtrl(&journal, TRect<int>(0, 0, 200, 200)));
    ViewWindow view(source.Get());
    TestExportMapper exporter;
    exporter.files = {one, two};
    view.Mapper().AddGlobalExportMapper(&exporter, VString::GetStaticClass());

    HelperProgram target({DROP_TARGET_HELPER, "0", "300"});
    ASSERT_EQ(target.ReadLine(), "ready");
    // The press at (400, 100) is (100, 100) in the view, which ends at x = 500. The step to (520,
    // 150) therefore leaves it, and the rest leads to the helper's window, started with the
    // arguments 0 and 300.
    Drive({{"mousemove", "400", "100"},
           {"mousedown", "1"},
           {"mousemove", "420", "100"},
           {"mousemove", "450", "120"},
           {"mousemove", "520", "150"},
           {"mousemove", "200", "250"},
           {"mousemove", "50", "340"},
           {"mousemove", "52", "350"},
           {"mousemove", "50", "350"}});
    Drive({{"mouseup", "1"}});
    // GLib escapes the space, so "export one.wav" is expected as "export%20one.wav".
    gchar* uriOne = g_filename_to_uri(one.c_str(), nullptr, nullptr);
    gchar* uriTwo = g_filename_to_uri(two.c_str(), nullptr, nullptr);
    EXPECT_EQ(target.ReadLine(), uriOne);
    EXPECT_EQ(target.ReadLine(), uriTwo);
    EXPECT_EQ(target.ReadLine(), "done");
    g_free(uriOne);
    g_free(uriTwo);
    Journal reports;
    // Only lines that begin with "source." are compared, so other entries of the drag do not
    // matter, while a second report or a failure would show.
    for (const std::string& line : journal)
        if (line.rfind("source.", 0) == 0)
            reports.push_back(line);
    EXPECT_EQ(reports, Journal({"source.succeeded item"}));
}
