// Zarn Pellucor: one instance per user. A second start hands its descriptor files to the first
// over D-Bus (GtkApplication) and ends; where no session bus runs, the instance lock does the
// same without the hand-over. Closing the main window ends the run loop and takes everything
// down in order; Quit (Ctrl+Q, SIGTERM, SIGINT) ends the process after the controller is gone.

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
#include "gui/gtk/MenuCallbackHandler.h"
#include "gui/gtk/StartupEnvironment.h"

#include <gtk/gtk.h>

#include <memory>
#include <vector>

using VFoundation::SString;
using VFoundation::VObjectRef;

namespace {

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
    void WillTerminate() override { RunQuitPath(window.Get()); }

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
    // Without a session bus every start is a primary one: the instance lock decides.
    VFoundation::SetProductName(kApplicationName);
    if (!VFoundation::IsSingleInstance()) {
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
    g_application_run(G_APPLICATION(run.application), argc, argv);
    run.callbacks.reset();
    if (run.started)
        run.ShutDown();
    g_object_unref(run.application);
    return 0;
}
