#include "app/DesktopHandOff.h"

#include "app/Language.h"
#include "app/MessageBox.h"
#include "app/downloads/InstallerRule.h"
#include "app/downloads/PackagePaths.h"
#include "app/products/ShellServices.h"
#include "foundation/system/ApplicationEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>

using VFoundation::SString;
using VFoundation::VString;

namespace {

DesktopHandOff& Installed()
{
    static DesktopHandOff handOff;
    return handOff;
}

// The user asked for it, so a failure is never only a line on the terminal: a box says what
// could not be done, to which path, and why when the desktop said.
void ReportFailure(const char* action, const SString& path, const SString& reason)
{
    SString text = VFoundation::FormatString("Zarn Pellucor could not %s \"%s\".", action, path.c_str());
    if (!reason.IsEmpty())
        text += SString(" ") + reason;
    constexpr const char* kTitle = "Something went wrong!";
    const SString translated(Translate(kTitle));
    ShowMessageBox(translated.IsEmpty() ? SString(kTitle) : translated, text);
}

// A program started by the desktop, or told to the stand-in; a failure is reported.
pid_t Start(const SString& program, const SString& argument, const std::function<pid_t(SString& reason)>& launch)
{
    SString reason;
    const pid_t pid = Installed().startProgram ? Installed().startProgram(program, argument) : launch(reason);
    if (pid == 0)
        ReportFailure("start", program, reason);
    return pid;
}

} // namespace

void SetDesktopHandOff(DesktopHandOff handOff) { Installed() = std::move(handOff); }

bool ShowInFileManager(const SString& path)
{
    SString reason;
    const bool shown =
        Installed().showInFileManager ? Installed().showInFileManager(path) : VCtrl::RevealInFinder(path, &reason);
    if (!shown)
        ReportFailure("show", path, reason);
    return shown;
}

bool OpenFileWithDefaultApplication(const SString& path)
{
    SString reason;
    const bool opened = Installed().openWithDefaultApplication ? Installed().openWithDefaultApplication(path)
                                                               : VCtrl::OpenWithDefaultApplication(path, &reason);
    if (!opened)
        ReportFailure("open", path, reason);
    return opened;
}

pid_t StartProgram(const SString& program, const SString& argument)
{
    return Start(program, argument, [&](SString& reason) {
        return VFoundation::LaunchApplication(VString(program), VString(argument), &reason);
    });
}

bool RunPackageInstaller(const SString& installer, const SString& packageFolder, const SString& downloadLocation,
                         const uint32_t* expectedCrc)
{
    SString reason;
    InstallerRule::CheckedInstaller checked;
    switch (InstallerRule::Prepare(installer, packageFolder, downloadLocation, expectedCrc, reason, checked)) {
    case InstallerRule::Action::kStart:
        return Start(installer, SString(), [&](SString& why) {
                   return VFoundation::LaunchApplicationFile(checked.Descriptor(), VString(installer), VString(), &why);
               }) != 0;
    case InstallerRule::Action::kOpen: return OpenFileWithDefaultApplication(installer);
    case InstallerRule::Action::kShowFolder: return ShowInFileManager(packageFolder);
    case InstallerRule::Action::kRefuse: break;
    }
    ShellServices().WriteLogLine("Not running the installer " + PackagePaths::Printable(installer) + ": " + reason);
    ReportFailure("run", installer, SString("It was not started: ") + reason + ".");
    return false;
}

bool ChooseFilesToOpen(const VString& message, const VString& startFolder, const VCtrl::FileDialog::FilterList& filters,
                       std::vector<VString>& paths)
{
    if (Installed().chooseFilesToOpen)
        return Installed().chooseFilesToOpen(message, startFolder, filters, paths);
    return VCtrl::FileDialog::OpenFiles(message, startFolder, filters, paths);
}
