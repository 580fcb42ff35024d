// Zarn Pellucor: one instance per user. A second start hands its descriptor files to the first
// over D-Bus (GtkApplication) and ends; where no session bus runs, the instance lock does the
// same without the hand-over. A start that meets a run still ending waits for it to end and
// opens then. Closing the main window ends the run loop and takes everything down in order; Quit
// (Ctrl+Q, SIGTERM, SIGINT, SIGHUP, the display lost) ends the process after the controller is
// gone. Either way the windows go first: what the end then waits for runs with none on screen.

#include "app/ApplicationPreferences.h"
#include "app/ApplicationStartup.h"
#include "app/DownloadLocation.h"
#include "app/InstallerWatch.h"
#include "app/Language.h"
#include "app/Pellucor.h"
#include "app/downloads/DownloadManager.h"
#include "app/products/ShellServices.h"
#include "foundation/core/VFoundationLibrary.h"
#include "foundation/system/ApplicationEnvironment.h"
#include "gui/controls/tooltips/CtrlToolTip.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/timer/CStaticTimer.h"
#include "gui/gtk/HideAllWindows.h"
#include "gui/gtk/MenuCallbackHandler.h"
#include "gui/gtk/StartupEnvironment.h"

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <vector>

using VFoundation::SString;
using VFoundation::VObjectRef;

namespace {

// How long a start waits for an earlier run to end: the bound a quit gives a renewal of the
// sign-in under way (10 s), and a margin for the rest of its end.
constexpr std::chrono::seconds kEarlierRunBound(15);

// The first steps of any end, before anything it waits for: a start from now on waits for this
// run to end, and the windows are off the screen (unless the display is gone with them).
void BeginEnd(bool displayLost)
{
    VFoundation::MarkInstanceEnding();
    if (!displayLost)
        VCtrl::HideAllWindowsNow();
}

// Everything the run holds between the application's activation and main's shut-down.
struct Run : public VCtrl::ICocoaMenuCallbackHandler {
    GtkApplication* application = nullptr;
    std::unique_ptr<VCtrl::Pellucor_MenuCallbackHandler> callbacks;
    std::unique_ptr<Language> language;
    VObjectRef<PellucorWindow> window;
    VObjectRef<VCtrl::CtrlToolTip> tooltip;
    bool started = false;
    bool anotherInstance = false;

    bool ShouldTerminate() override { return true; }
    void WillTerminate() override
    {
        BeginEnd(callbacks->HasLostDisplay());
        RunQuitPath(window.Get());
    }

    void Start()
    {
        InitializeApplication();
        // Now, not at the first installer: a program an earlier run's installer left running
        // may be filling the logs folder's drive.
        InstallerWatch::TakeUpLeftOvers();
        language = std::make_unique<Language>();
        language->Load();
        Language::SetCurrent(language.get());
        Pellucor::GetInstance()->GetDownloadManager()->RestorePendingDownloads();
        window = CreateMainWindow();
        window->SetStopRunLoop([this] { StopRunLoop(); });
        window->SetQuit([this] { callbacks->Terminate(); });
        tooltip = VObjectRef<VCtrl::CtrlToolTip>(new VCtrl::CtrlToolTip());
        window->SetToolTipControl(VObjectRef<VCtrl::Ctrl>(tooltip.Get()));
        PellucorWindow::SetMainWindow(window.Get());
        // Once a run, over the window: the stored location may have been edited by hand.
        ReportUnusableDownloadLocation();
        g_application_hold(G_APPLICATION(application));
        started = true;
    }

    // The window has closed: the run loop ends and main takes the rest down.
    void StopRunLoop()
    {
        callbacks->SetHandler(nullptr);
        g_application_release(G_APPLICATION(application));
        g_application_quit(G_APPLICATION(application));
    }

    void ShutDown()
    {
        BeginEnd(false);
        PellucorWindow::SetMainWindow(nullptr);
        VCtrl::CStaticTimer::Stop();
        if (window)
            window->SetToolTipControl(VObjectRef<VCtrl::Ctrl>());
        window.Reset();
        // The controller's job servers stop first: their download jobs use curl until then.
        Pellucor::DestroyInstance();
        SetShellServices(nullptr);
        VCtrl::UninitializeLibrary();
        VFoundation::UninitializeLibrary(true, true, false);
        tooltip.Reset();
    }
};

void OnActivate(GApplication*, gpointer data)
{
    Run& run = *static_cast<Run*>(data);
    // A second start of the application activates this one: its window comes to the front.
    if (run.started && run.window) {
        run.window->BringToFront();
        return;
    }
    if (run.started || run.anotherInstance)
        return;
    // Without a session bus every start is a primary one: the instance lock decides. A run that
    // holds it while it ends is waited for: it releases the lock only once it stored what it
    // kept (a renewed sign-in), which this start then reads.
    VFoundation::SetProductName(kApplicationName);
    if (!VFoundation::WaitForSingleInstance(kEarlierRunBound)) {
        run.anotherInstance = true;
        return;
    }
    run.Start();
}

void OnOpen(GApplication* application, GFile** files, gint count, const gchar*, gpointer data)
{
    Run& run = *static_cast<Run*>(data);
    OnActivate(application, data);
    if (!run.started)
        return;
    std::vector<SString> paths;
    for (gint i = 0; i < count; ++i) {
        gchar* path = g_file_get_path(files[i]);
        paths.emplace_back(path ? path : "");
        g_free(path);
    }
    if (AreDownloadDescriptorFiles(paths))
        run.window->OpenDownloadFiles(paths);
}

// An earlier run that is ending holds its name on the bus but answers nothing while its end
// waits; the bus tells so once that run has ended and its name is free.
bool EarlierRunEnded(const GError* error)
{
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

// Registers on the session bus as the one instance or as a second start of it. A start that met
// an earlier run while that one was ending registers again once it has ended, within the bound.
bool Register(GApplication* application)
{
    const auto deadline = std::chrono::steady_clock::now() + kEarlierRunBound;
    for (;;) {
        GError* error = nullptr;
        if (g_application_register(application, nullptr, &error))
            return true;
        const bool again = EarlierRunEnded(error) && std::chrono::steady_clock::now() < deadline;
        if (!again)
            g_printerr("Failed to register: %s\n", error->message);
        g_error_free(error);
        if (!again)
            return false;
        g_usleep(50 * 1000);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Run run;
    run.application = gtk_application_new(kApplicationIdentifier, G_APPLICATION_HANDLES_OPEN);
    VCtrl::DisableOpenGLUntilStarted(G_APPLICATION(run.application));
    g_signal_connect(run.application, "activate", G_CALLBACK(&OnActivate), &run);
    g_signal_connect(run.application, "open", G_CALLBACK(&OnOpen), &run);
    run.callbacks = std::make_unique<VCtrl::Pellucor_MenuCallbackHandler>(G_APPLICATION(run.application));
    run.callbacks->SetHandler(&run);
    if (!Register(G_APPLICATION(run.application))) {
        run.callbacks.reset();
        g_object_unref(run.application);
        return 1;
    }
    g_application_run(G_APPLICATION(run.application), argc, argv);
    run.callbacks.reset();
    if (run.started)
        run.ShutDown();
    g_object_unref(run.application);
    return 0;
}
