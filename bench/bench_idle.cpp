// The application at rest: CPU time of the real program over 10 s in each resting state, on its own
// Xvfb, beside three plain GTK windows over the same 10 s (idle; with an empty 30 Hz timer; with
// a button pulsing as the sign-in dialog's must):
//   connection error   started on its own, its one connection-check address refused: the
//                      connection dialog shows its error and waits for Retry
//   sign-in waiting    started as `make run` starts it (against the local service rig), the
//                      sign-in dialog shown and waiting for its button
//   products page      then signed in through the rig's test browser, on the products page with
//                      no dialog
//   downloads page     started afresh the same way with three finished packages kept from "the
//                      last run" (their files already in place, so they finish without a
//                      transfer), signed in, and switched to the downloads page (its toolbar
//                      button)
// Each state is measured over three windows of 10 s, the anchors over the same windows; the
// medians are printed with their spread, and each state's ratio to its anchor: the 30 Hz tick
// runs at rest as specified, so the resting states are set beside the window with an empty 30 Hz
// timer, and the sign-in dialog, whose default button pulses, beside the pulsing-button window.
// Goal: every ratio at most 1.25x.
//
// ZP_IDLE_AT_REST=<shell command> runs the command once each state has settled, before its
// windows, with two more arguments, the state's tag (connection-error, sign-in, products,
// downloads) and the application's pid, and waits for it: a profiler can then count what a state
// costs, e.g. callgrind_control over ZP_IDLE_APPLICATION=<a script that runs the application under
// valgrind --tool=callgrind --instr-atstart=no>.
//
//   bench_idle                  measure them all and print them
//   bench_idle --plain          (internal) the plain GTK window
//   bench_idle --plain-ticking  (internal) the same with an empty 30 Hz timer
//   bench_idle --plain-pulsing  (internal) the same redrawing a pulsing button 30 times a second

#include "bench/BenchProcess.h"
#include "bench/BenchRounds.h"
#include "tests/support/OidcRig.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDisplay.h"

#include <gtk/gtk.h>
#include <zlib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using ZpBench::RunPlainWindow;
using ZpBench::RunSeconds;
using ZpBench::Spawn;

constexpr auto kSettle = std::chrono::seconds(8);
constexpr auto kMeasured = std::chrono::seconds(10);
constexpr int kWindows = 3;
constexpr double kGoalRatio = 1.25;
constexpr int kFinishedPackages = 3;
constexpr auto kDialogSlide = std::chrono::seconds(3);

std::string LogText()
{
    return ZpTest::ReadFileBytes(std::string(std::getenv("XDG_STATE_HOME")) + "/Zarnworks/Zarn Pellucor.log");
}

bool WaitForLog(const std::string& text, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (LogText().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// A plain GTK window doing what the sign-in dialog's pulsing button must do, as a careful GTK
// programmer would: 30 times a second, redraw a 200 x 32 rectangle with a rounded body whose
// alpha steps between 50 and 180, and its caption from a layout made once.
struct PulsingButton {
    static constexpr double kX = 475, kY = 95, kWidth = 200, kHeight = 32, kRadius = 4;
    int pulse = 180;
    int step = -5;
    PangoLayout* caption = nullptr;

    static gboolean Draw(GtkWidget* widget, cairo_t* cr, gpointer data)
    {
        auto* button = static_cast<PulsingButton*>(data);
        cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
        cairo_paint(cr);
        cairo_new_sub_path(cr);
        cairo_arc(cr, kX + kWidth - kRadius, kY + kRadius, kRadius, -G_PI / 2, 0);
        cairo_arc(cr, kX + kWidth - kRadius, kY + kHeight - kRadius, kRadius, 0, G_PI / 2);
        cairo_arc(cr, kX + kRadius, kY + kHeight - kRadius, kRadius, G_PI / 2, G_PI);
        cairo_arc(cr, kX + kRadius, kY + kRadius, kRadius, G_PI, 3 * G_PI / 2);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, 0.3, 0.5, 0.8, button->pulse / 255.0);
        cairo_fill(cr);
        if (!button->caption)
            button->caption = gtk_widget_create_pango_layout(widget, "Login via browser");
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, kX + 45, kY + 8);
        pango_cairo_show_layout(cr, button->caption);
        return TRUE;
    }
};

int RunPulsingWindow()
{
    gtk_init(nullptr, nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1150, 600);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    static PulsingButton button;
    g_signal_connect(area, "draw", G_CALLBACK(PulsingButton::Draw), &button);
    g_timeout_add(
        33,
        [](gpointer area) {
            button.pulse += button.step;
            if (button.pulse <= 50 || button.pulse >= 180)
                button.step = -button.step;
            gtk_widget_queue_draw_area(GTK_WIDGET(area), PulsingButton::kX, PulsingButton::kY, PulsingButton::kWidth,
                                       PulsingButton::kHeight);
            return gboolean(G_SOURCE_CONTINUE);
        },
        area);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

// The windows the application is measured beside, idling over the same span: a plain GTK window,
// the same with an empty 30 Hz timer (the floor the application's own tick sets at rest), and the
// same redrawing a pulsing button (the floor for a dialog whose default button pulses).
enum Anchor { kPlain, kTicking, kPulsing, kAnchorCount };
using Anchors = std::array<pid_t, kAnchorCount>;

// The CPU shares, in % of one core, of the application and of each anchor in every window.
struct Shares {
    std::vector<double> application;
    std::array<std::vector<double>, kAnchorCount> anchors;
};

// Runs the ZP_IDLE_AT_REST command, when one is set, for the state `tag` of `application`.
void RunAtRestHook(const char* tag, pid_t application)
{
    const char* command = std::getenv("ZP_IDLE_AT_REST");
    if (!command || !*command)
        return;
    const std::string pid = std::to_string(application), line = std::string(command) + " \"$@\"";
    char* const arguments[] = {const_cast<char*>("/bin/sh"),
                               const_cast<char*>("-c"),
                               const_cast<char*>(line.c_str()),
                               const_cast<char*>("sh"),
                               const_cast<char*>(tag),
                               const_cast<char*>(pid.c_str()),
                               nullptr};
    pid_t hook = -1;
    if (posix_spawn(&hook, "/bin/sh", nullptr, nullptr, arguments, environ) == 0)
        waitpid(hook, nullptr, 0);
}

// The application's and the anchors' shares over `kWindows` windows, after the settling time.
Shares MeasureAtRest(const char* tag, pid_t application, const Anchors& anchors)
{
    std::this_thread::sleep_for(kSettle);
    RunAtRestHook(tag, application);
    const double percent = 100.0 / std::chrono::duration<double>(kMeasured).count();
    Shares shares;
    for (int window = 0; window < kWindows; ++window) {
        const double applicationStart = RunSeconds(application);
        std::array<double, kAnchorCount> anchorStart{};
        for (int i = 0; i < kAnchorCount; ++i)
            anchorStart[i] = RunSeconds(anchors[i]);
        std::this_thread::sleep_for(kMeasured);
        shares.application.push_back((RunSeconds(application) - applicationStart) * percent);
        for (int i = 0; i < kAnchorCount; ++i)
            shares.anchors[i].push_back((RunSeconds(anchors[i]) - anchorStart[i]) * percent);
    }
    return shares;
}

std::string WaitForWindow()
{
    std::string window;
    std::istringstream(
        ZpTest::CommandOutput("timeout 180 xdotool search --sync --onlyvisible --name '^Zarn Pellucor$'")) >>
        window;
    return window;
}

std::string VesmarPreferences() { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/com.zarnworks.vesmar.conf"; }

// The program measured: ZP_IDLE_APPLICATION names another build (for a before-and-after figure).
std::string Application()
{
    const char* other = std::getenv("ZP_IDLE_APPLICATION");
    return other && *other ? other : ZP_APPLICATION;
}

void WritePreferences(const std::string& text)
{
    ZpTest::WriteFileBytes(std::string(std::getenv("XDG_CONFIG_HOME")) + "/com.zarnworks.zarnpellucor.conf",
                           "[Preferences]\nZRNPLEnableDetailedErrorLogs=True\n" + text);
}

// Starts the application on its own with one connection-check address that refuses at once:
// its pid once the window is up (-1 when it did not come up).
pid_t StartOffline()
{
    // Every service on a refused loopback port: nothing of this run reaches beyond the machine.
    WritePreferences("ConnectionCheckUrls=https://127.0.0.1:9/\nTimeoutTime=1\nContentServerBaseUrl=https://"
                     "127.0.0.1:9\nAccountSiteBaseUrl=https://127.0.0.1:9\n");
    ZpTest::WriteFileBytes(VesmarPreferences(), "[Preferences]\nVantrixVesmarAuthBaseUrl=https://127.0.0.1:9\n"
                                                "VantrixVesmarRegistrationsBaseUrl=https://127.0.0.1:9\n");
    const pid_t application = Spawn({Application()});
    if (WaitForWindow().empty()) {
        std::fprintf(stderr, "bench_idle: no window appeared offline\n");
        return -1;
    }
    return application;
}

// Points HOME and the XDG folders into `home`, so that each start there begins from nothing.
void UseHome(const std::filesystem::path& home)
{
    setenv("HOME", home.c_str(), 1);
    for (auto [name, sub] : {std::pair{"XDG_CONFIG_HOME", ".config"}, std::pair{"XDG_DATA_HOME", ".local/share"},
                             std::pair{"XDG_STATE_HOME", ".local/state"}, std::pair{"XDG_RUNTIME_DIR", "run"}}) {
        std::filesystem::create_directories(home / sub);
        std::filesystem::permissions(home / sub, std::filesystem::perms::owner_all);
        setenv(name, (home / sub).c_str(), 1);
    }
}

std::string ZlibCrc(const std::string& bytes)
{
    return std::to_string(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Three packages kept in "RunningDownloads" as the application keeps an unfinished package, with
// every file already in the download location: at start each is restored, finds its files in
// place by their CRCs and finishes without a transfer. The download location as a preference
// line.
std::string SeedFinishedPackages(const std::filesystem::path& home)
{
    const std::filesystem::path location = home / "Downloads";
    const std::filesystem::path kept = home / ".local/share/Zarnworks/Zarn Pellucor/RunningDownloads";
    std::filesystem::create_directories(kept);
    for (int package = 1; package <= kFinishedPackages; ++package) {
        const std::string folder = "Finished" + std::to_string(package);
        std::string structures;
        for (int file = 1; file <= 2; ++file) {
            const std::string name = "file" + std::to_string(file) + ".bin";
            const std::string bytes(static_cast<size_t>(20000 * file), static_cast<char>('a' + package));
            std::filesystem::create_directories(location / folder);
            ZpTest::WriteFileBytes(location / folder / name, bytes);
            structures += "    <FileStructure CRC=\"" + ZlibCrc(bytes) +
                          "\">\n      <VString name=\"FilePath\" string=\"" + name + "\"/>\n    </FileStructure>\n";
        }
        // Nothing is fetched: a refused loopback port stands for the web location.
        ZpTest::WriteFileBytes(
            kept / (folder + ".zarndownload"),
            "<root>\n  <VString name=\"ExePathW64\" string=\"\"/>\n  <VString name=\"ExePathW32\" string=\"\"/>\n"
            "  <VString name=\"ExePathMac\" string=\"\"/>\n  <VString name=\"WebLocation\" "
            "string=\"https://127.0.0.1:9/finished\"/>\n  <VString name=\"UserDescription\" string=\"Finished package " +
                std::to_string(package) + "\"/>\n  <VString name=\"DownloadFolderName\" string=\"" + folder +
                "\"/>\n  <VObjectArray_FileStructure name=\"Structures\" count=\"2\">\n" + structures +
                "  </VObjectArray_FileStructure>\n</root>\n");
    }
    return "DownloadLocation=" + location.string() + "\n";
}

// Starts the application through scripts/run until the sign-in dialog waits for its button:
// the application's pid and its window (-1 when something on the way failed).
pid_t StartAtSignIn(const std::filesystem::path& home, pid_t& script, std::string& window,
                    const std::string& preferences = "")
{
    WritePreferences(preferences);
    std::filesystem::remove(VesmarPreferences());
    const auto runDir = home / "run";
    script = Spawn(
        {(ZpTest::SourceDir() / "scripts" / "run").string(), "--run-dir", runDir.string(), "--app", Application()});
    window = WaitForWindow();
    if (window.empty()) {
        std::fprintf(stderr, "bench_idle: no window appeared\n");
        return -1;
    }
    const pid_t application = std::atoi(ZpTest::CommandOutput("xdotool getwindowpid " + window).c_str());
    if (!WaitForLog("User details response", std::chrono::seconds(60))) {
        std::fprintf(stderr, "bench_idle: no answer to the first account request\n%s", LogText().c_str());
        return -1;
    }
    return application;
}

// Signs in as "alice" with the rig's plain-HTTP test browser; false when it did not succeed.
bool SignIn(const std::filesystem::path& home, const std::string& window)
{
    auto rig = ZpTest::OidcRig::Attach(home / "run" / "oidc");
    rig->InstallBrowserHandler();
    rig->SetBrowser({ZpTest::OidcBrowserMode::Http, "alice", "", false});
    int x = 0, y = 0, w = 0;
    std::sscanf(ZpTest::CommandOutput("xdotool getwindowgeometry --shell " + window).c_str(),
                "WINDOW=%*d X=%d Y=%d WIDTH=%d", &x, &y, &w);
    // The sign-in button: the dialog is 440 wide and centred, the button's middle 220, 85 in it,
    // below the 25-pixel menu bar.
    ZpTest::CommandOutput("xdotool mousemove --sync " + std::to_string(x + (w - 440) / 2 + 220) + " " +
                          std::to_string(y + 25 + 85) + " click 1");
    if (!WaitForLog("LoginFromBrowser response (status code, error, success)\n200\n", std::chrono::seconds(60))) {
        std::fprintf(stderr, "bench_idle: the sign-in did not succeed\n%s", LogText().c_str());
        return false;
    }
    return true;
}

void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// The history gains a line for each package that finished.
bool WaitForFinishedPackages(std::chrono::seconds timeout)
{
    const std::string path = std::string(std::getenv("XDG_STATE_HOME")) + "/Zarnworks/Zarn Pellucor History.log";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::string history = ZpTest::ReadFileBytes(path);
        int finished = 0;
        for (size_t at = history.find("Finished package"); at != std::string::npos;
             at = history.find("Finished package", at + 1))
            ++finished;
        if (finished >= kFinishedPackages)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Started afresh with finished packages, signed in, on the downloads page: the application's pid
// (-1 when something on the way failed).
pid_t StartOnDownloadsPage(const std::filesystem::path& home, pid_t& script)
{
    UseHome(home);
    std::string window;
    const pid_t application = StartAtSignIn(home, script, window, SeedFinishedPackages(home));
    if (application <= 0)
        return -1;
    if (!SignIn(home, window) || !WaitForFinishedPackages(std::chrono::seconds(60))) {
        std::fprintf(stderr, "bench_idle: not signed in, or the kept packages did not finish\n%s", LogText().c_str());
        Stop(application);
        return -1;
    }
    // The sign-in dialog slides away first; the toolbar takes no click before.
    std::this_thread::sleep_for(kDialogSlide);
    int x = 0, y = 0;
    std::sscanf(ZpTest::CommandOutput("xdotool getwindowgeometry --shell " + window).c_str(), "WINDOW=%*d X=%d Y=%d",
                &x, &y);
    // The toolbar's Downloads button: its middle 207, 22 in the toolbar, below the menu bar.
    ZpTest::CommandOutput("xdotool mousemove --sync " + std::to_string(x + 207) + " " + std::to_string(y + 25 + 22) +
                          " click 1");
    return application;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--plain")
        return RunPlainWindow();
    if (argc > 1 && std::string(argv[1]) == "--plain-ticking")
        return RunPlainWindow(true);
    if (argc > 1 && std::string(argv[1]) == "--plain-pulsing")
        return RunPulsingWindow();

    char pattern[] = "/tmp/zp-bench-idle-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::filesystem::path home = pattern;
    UseHome(home);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zp-bench-bus", 1);
    setenv("ZP_SOURCE_DIR", ZP_SOURCE_TREE, 0); // scripts/run and the rig, wherever the bench runs from
    ZpTest::XvfbDisplay::Get();

    const Anchors anchors{Spawn({"/proc/self/exe", "--plain"}), Spawn({"/proc/self/exe", "--plain-ticking"}),
                          Spawn({"/proc/self/exe", "--plain-pulsing"})};
    ZpBench::PrintMachineLoad("at start");
    std::printf("idle CPU, %% of one core, medians of %d windows of %.0f s (range): Zarn Pellucor | plain GTK windows "
                "in the same windows: idle, with an empty 30 Hz timer, redrawing a pulsing 200 x 32 button 30 times a "
                "second | ours / anchor (goal %.2fx)\n",
                kWindows, std::chrono::duration<double>(kMeasured).count(), kGoalRatio);
    const auto print = [](const char* state, const Shares& shares, Anchor anchor) {
        const ZpBench::Spread ours = ZpBench::SpreadOf(shares.application);
        std::array<ZpBench::Spread, kAnchorCount> anchors;
        for (int i = 0; i < kAnchorCount; ++i)
            anchors[i] = ZpBench::SpreadOf(shares.anchors[i]);
        std::vector<double> ratios;
        for (int window = 0; window < kWindows; ++window)
            ratios.push_back(shares.application[window] / shares.anchors[anchor][window]);
        std::printf("  %-40s %6.3f %% (%.3f..%.3f)   %6.3f %%   %6.3f %% (%.3f..%.3f)   %6.3f %% (%.3f..%.3f)   "
                    "%5.2fx of the %s window (per window %s)\n",
                    state, ours.median, ours.low, ours.high, anchors[kPlain].median, anchors[kTicking].median,
                    anchors[kTicking].low, anchors[kTicking].high, anchors[kPulsing].median, anchors[kPulsing].low,
                    anchors[kPulsing].high, ours.median / anchors[anchor].median,
                    anchor == kPulsing ? "pulsing-button" : "30 Hz timer",
                    ZpBench::Describe(ZpBench::SpreadOf(ratios), "x").c_str());
        std::fflush(stdout);
    };
    int result = 0;
    const pid_t offline = StartOffline();
    if (offline > 0)
        print("connection dialog showing its error", MeasureAtRest("connection-error", offline, anchors), kTicking);
    else
        result = 1;
    Stop(offline);

    pid_t script = -1;
    std::string window;
    const pid_t application = StartAtSignIn(home, script, window);
    if (application > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(1)); // the sign-in dialog slides in
        print("sign-in dialog waiting", MeasureAtRest("sign-in", application, anchors), kPulsing);
        if (SignIn(home, window))
            print("products page, signed in, no dialog", MeasureAtRest("products", application, anchors), kTicking);
        else
            result = 1;
    } else {
        std::fprintf(stderr, "bench_idle: the application did not come up\n");
        result = 1;
    }
    Stop(application);
    waitpid(script, nullptr, 0); // the script stops the rig once the application has gone

    const pid_t downloads = StartOnDownloadsPage(home / "downloads", script);
    if (downloads > 0)
        print("downloads page, finished rows, signed in", MeasureAtRest("downloads", downloads, anchors), kTicking);
    else
        result = 1;
    Stop(downloads);
    if (script > 0)
        waitpid(script, nullptr, 0);
    for (const pid_t anchor : anchors)
        Stop(anchor);
    ZpBench::PrintMachineLoad("at end");
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
