#include "app/DesktopHandOff.h"

#include "app/InstallerWatch.h"
#include "app/Language.h"
#include "app/MessageBox.h"
#include "app/downloads/InstallerRule.h"
#include "app/downloads/PackagePaths.h"
#include "app/products/ShellServices.h"
#include "foundation/system/ApplicationEnvironment.h"

#include <string_view>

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

// The box every failed hand-off shows, under its one title.
void ShowProblem(const SString& text)
{
    constexpr const char* kTitle = "Something went wrong!";
    const SString translated(Translate(kTitle));
    ShowMessageBox(translated.IsEmpty() ? SString(kTitle) : translated, text);
}

// The user asked for it, so a failure is never only a line on the terminal: a box says what
// could not be done, to which path, and why when the desktop said.
void ReportFailure(const char* action, const SString& path, const SString& reason)
{
    SString text = VFoundation::FormatString("Zarn Pellucor could not %s \"%s\".", action, path.c_str());
    if (!reason.IsEmpty())
        text += SString(" ") + reason;
    // The desktop's reasons are sentences without their full stop.
    if (!reason.IsEmpty() && std::string_view(".!?").find(reason.Str().back()) == std::string_view::npos)
        text += ".";
    ShowProblem(text);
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

// What Run does with an installer the rule did not refuse: the checked file started in its own
// folder, a document opened, the folder shown.
bool Carry(InstallerRule::Action action, const SString& installer, const SString& packageFolder,
           const InstallerRule::CheckedInstaller& checked)
{
    switch (action) {
    case InstallerRule::Action::kStart:
        return Start(installer, SString(),
                     [&](SString& why) { return InstallerWatch::Start(checked, installer, why, ShowProblem); }) != 0;
    case InstallerRule::Action::kOpen: return OpenFileWithDefaultApplication(installer);
    case InstallerRule::Action::kShowFolder: return ShowInFileManager(packageFolder);
    case InstallerRule::Action::kRefuse: break;
    }
    return false;
}

// The rule's refusal, logged, as the sentence the user reads.
// An installer started earlier and still running is left to run alone: a press on Run again (its
// window slow to show, the user unsure the first press took) starts no second copy beside it.
bool StillRunning(const SString& installer)
{
    const pid_t running = InstallerWatch::Running(installer);
    if (running != 0)
        ShellServices().WriteLogLine(
            VFoundation::FormatString("The installer %s is still running (process %d): it is not started again.",
                                      PackagePaths::Printable(installer).c_str(), static_cast<int>(running)));
    return running != 0;
}

SString RefusalText(const SString& installer, const SString& reason)
{
    ShellServices().WriteLogLine("Not running the installer " + PackagePaths::Printable(installer) + ": " + reason);
    return SString("It was not started: ") + reason + ".";
}

// The path shown by the file manager, or the desktop's reason why not. The file manager answers
// later: when it cannot show a file and its folder cannot be opened either, `failed` is told then.
bool Reveal(const SString& path, SString& reason, std::function<void(const SString& reason)> failed = nullptr)
{
    return Installed().showInFileManager ? Installed().showInFileManager(path)
                                         : VCtrl::RevealInFinder(path, &reason, std::move(failed));
}

} // namespace

void SetDesktopHandOff(DesktopHandOff handOff) { Installed() = std::move(handOff); }

bool ShowInFileManager(const SString& path)
{
    SString reason;
    const bool shown = Reveal(path, reason, [path](const SString& why) { ReportFailure("show", path, why); });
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
    if (StillRunning(installer))
        return true;
    SString reason;
    InstallerRule::CheckedInstaller checked;
    const InstallerRule::Action action =
        InstallerRule::Prepare(installer, packageFolder, downloadLocation, expectedCrc, reason, checked);
    if (action == InstallerRule::Action::kShowFolder)
        return ShowInFileManager(packageFolder);
    if (action == InstallerRule::Action::kRefuse)
        ReportFailure("run", installer, RefusalText(installer, reason));
    else if (Carry(action, installer, packageFolder, checked))
        return true;
    // The folder lets the user see what was downloaded. The box above already says the press
    // failed, so a folder that cannot be shown either is not told a second time.
    SString ignored;
    Reveal(packageFolder, ignored);
    return false;
}

bool RunRecordedInstaller(const SString& installer, const SString& packageFolder, const SString& downloadLocation)
{
    if (StillRunning(installer))
        return true;
    SString reason;
    InstallerRule::CheckedInstaller checked;
    const InstallerRule::Action action =
        InstallerRule::PrepareRecorded(installer, packageFolder, downloadLocation, nullptr, reason, checked);
    if (action != InstallerRule::Action::kRefuse)
        return Carry(action, installer, packageFolder, checked);
    const SString refusal = RefusalText(installer, reason);
    struct stat info {};
    if (lstat(packageFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        ReportFailure("run", installer, refusal);
        return false;
    }
    const SString question =
        VFoundation::FormatString("Zarn Pellucor could not run \"%s\". ", installer.c_str()) + refusal +
        VFoundation::FormatString(" The package is in \"%s\". Show it in the file manager?", packageFolder.c_str());
    if (ConfirmYesNo(question))
        ShowInFileManager(packageFolder);
    return false;
}

bool ChooseFilesToOpen(const VString& message, const VString& startFolder, const VCtrl::FileDialog::FilterList& filters,
                       std::vector<VString>& paths)
{
    if (Installed().chooseFilesToOpen)
        return Installed().chooseFilesToOpen(message, startFolder, filters, paths);
    return VCtrl::FileDialog::OpenFiles(message, startFolder, filters, paths);
}
