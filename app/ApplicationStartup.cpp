/*
 * Brings the process up, makes its main window and takes it down again. InitializeApplication runs
 * once, first: it sets up the libraries and the application's identity, registers classes and
 * fonts, then installs the dialogs and services and creates the controller. CreateMainWindow
 * follows it, and RunQuitPath undoes the end of the start-up in reverse, controller before
 * services. The services object is shared through a plain pointer that is set before the
 * controller exists and cleared after it is gone.
 */
#include "app/ApplicationStartup.h"

#include "app/ApplicationPreferences.h"
#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/ServiceSettings.h"
#include "app/ShellControls.h"
#include "app/ShellServicesImpl.h"
#include "app/WellKnownPaths.h"
#include "app/dialogs/NativeMessageBox.h"
#include "app/downloads/DownloadAggregate.h"
#include "app/downloads/DownloadJob.h"
#include "app/downloads/FileStructure.h"
#include "app/downloads/UnfinishedDownloads.h"
#include "foundation/core/VFoundationLibrary.h"
#include "foundation/internet/CurlClient.h"
#include "foundation/system/ApplicationEnvironment.h"
#include "foundation/system/Preferences.h"
#include "gui/controls/StandardControls.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/timer/CStaticTimer.h"
#include "gui/graphics/text/FontLibrary.h"
#include "gui/graphics/text/VFont.h"
#include "gui/gtk/FileDialog.h"
#include "gui/gtk/VMouseCursor.h"
#include "gui/gtk/WindowBackEnd.h"
#include "gui/inspectors/Inspectors.h"
#include "gui/special/SpecialisedControls.h"

#include <gtk/gtk.h>

using VFoundation::SString;
using VFoundation::VObjectRef;

namespace {

constexpr const char* kAppPathKey = "zarnworks/zarnpellucor/app_path";
constexpr int kMinimumWidth = 900;
constexpr int kMinimumHeight = 580;

void ConfigureFonts() { VCtrl::FontLibrary::Configure("", {ResourcesPath().WithPathComponent("fonts/fonts.conf")}); }

void RegisterFixedFont()
{
    VObjectRef<VCtrl::VFont> fixed(new VCtrl::VFont());
    fixed->SetFont("Menlo", 12, false);
    fixed->SetName("FixedFont");
    VCtrl::NamedObject<VCtrl::VFont>::Register(fixed, 0);
}

} // namespace

void InstallNativeDialogs()
{
    InstallNativeMessageBox();
    // The dialog's answer 0 means yes here; every other result counts as no.
    SetConfirmFunction([](const SString& question) { return VCtrl::ConfirmYesNo(question.c_str()) == 0; });
    SetChooseFolderFunction([](const SString& message, const SString& title, const SString& start, SString& chosen) {
        VFoundation::VString path;
        const bool accepted = VCtrl::FileDialog::ChooseDirectory(VFoundation::VString(message.c_str()),
                                                                 VFoundation::VString(start.c_str()),
                                                                 VFoundation::VString(title.c_str()), path, true);
        // An accepted but empty path still overwrites chosen while the function returns false, so
        // callers go by the result and not by the string.
        if (accepted)
            chosen = path;
        return accepted && !path.IsEmpty();
    });
}

void RegisterApplicationClasses()
{
    RegisterShellControlClasses();
    FileStructure::GetStaticClass();
    DownloadAggregate::GetStaticClass();
    DownloadJob::GetStaticClass();
}

SString PublishedApplicationPath()
{
    // The program's own file name is dropped first, so it doesn't matter: "/opt/zarn/bin/start"
    // gives "/opt/zarn/bin/Zarn Pellucor".
    SString path = VFoundation::GetExecutablePath();
    path.RemoveLastPathComponent();
    return path.WithPathComponent(kApplicationName);
}

void PublishApplicationPath() { VFoundation::SetPreferenceStringAtPath(kAppPathKey, PublishedApplicationPath(), true); }

void InitializeApplication()
{
    VFoundation::InitApplicationEnvironment(kApplicationIdentifier, false);
    VFoundation::InitializeLibrary(0);
    VCtrl::RegisterWindowBackEndClasses();
    VCtrl::RegisterStandardControlClasses();
    VCtrl::RegisterSpecialisedControlClasses();
    VCtrl::RegisterInspectorClasses();
    // Before the class default styles make their fonts: fontconfig then loads the system's
    // configuration once, into the application's own.
    ConfigureFonts();
    VCtrl::InitializeLibrary();
    VFoundation::SetApplicationIdentifier(kApplicationIdentifier);
    VFoundation::SetProductName(kApplicationName);
    VFoundation::SetUpApplicationPaths(kApplicationName, kVendorName);
    // Before the first write: a write killed last time may have left its temporary file.
    VFoundation::RemoveInterruptedPreferenceWrites();
    PublishApplicationPath();
    // Comes before the style sheet is loaded, since skins may name these classes.
    RegisterApplicationClasses();
    RegisterFixedFont();
    LoadGlobalStyleSheet();
    VCtrl::VMouseCursor::SetCurrent(VCtrl::VMouseCursor::GetStandardCursor(0));
    InstallNativeDialogs();
    VInternet::SetCertificateAuthorityFile(CertificateAuthorityFile());
    // The products model and the download engine reach the shell through these.
    static ShellServicesImpl shellServices;
    // Only the address is handed over, so the object is static and outlives this function;
    // RunQuitPath withdraws it.
    SetShellServices(&shellServices);
    Pellucor::CreateInstance();
}

VObjectRef<PellucorWindow> CreateMainWindow()
{
    VCtrl::VWindowAttributes attributes;
    attributes.Set(kApplicationName, 0, PellucorWindow::StoredWindowRect(),
                   VCtrl::TSize<int>(kMinimumWidth, kMinimumHeight));
    VObjectRef<PellucorWindow> window(new PellucorWindow());
    window->Create(attributes, false);
    // The menus are built and the window centred while it is still hidden, so it first appears
    // complete and in place.
    window->BuildAppMenus();
    window->CenterOnScreen();
    window->Show();
    window->BringToFront();
    return window;
}

void RunQuitPath(PellucorWindow* window)
{
    // Stopped first, so that no timer tick reaches the downloads page or the controller while they
    // are being taken down.
    VCtrl::CStaticTimer::Stop();
    // Without a window only this step is skipped; the controller is still destroyed.
    if (window)
        window->ReleaseDownloadsPanel();
    Pellucor::DestroyInstance();
    // Cleared last, because the controller's destruction still saves downloads and flushes the
    // log, and may need the services for it.
    SetShellServices(nullptr);
}

bool AreDownloadDescriptorFiles(const std::vector<SString>& paths)
{
    // Without this check an empty list would pass the loop below and count as all descriptors.
    if (paths.empty())
        return false;
    for (const SString& path : paths) {
        // One other file rejects the whole list: "a.zarndownload" with "b.zip" gives false.
        if (!path.HasExtension(UnfinishedDownloads::kDescriptorExtension, true))
            return false;
    }
    return true;
}
