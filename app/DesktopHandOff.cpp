#include "app/DesktopHandOff.h"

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

} // namespace

void SetDesktopHandOff(DesktopHandOff handOff) { Installed() = std::move(handOff); }

bool ShowInFileManager(const SString& path)
{
    if (Installed().showInFileManager)
        return Installed().showInFileManager(path);
    return VCtrl::RevealInFinder(path);
}

bool OpenFileWithDefaultApplication(const SString& path)
{
    if (Installed().openWithDefaultApplication)
        return Installed().openWithDefaultApplication(path);
    return VCtrl::OpenWithDefaultApplication(path);
}

pid_t StartProgram(const SString& program, const SString& argument)
{
    if (Installed().startProgram)
        return Installed().startProgram(program, argument);
    return VFoundation::LaunchApplication(VString(program), VString(argument));
}

bool RunPackageInstaller(const SString& installer, const SString& packageFolder, const uint32_t* expectedCrc)
{
    SString reason;
    switch (InstallerRule::Prepare(installer, packageFolder, expectedCrc, reason)) {
    case InstallerRule::Action::kStart: return StartProgram(installer, SString()) != 0;
    case InstallerRule::Action::kOpen: return OpenFileWithDefaultApplication(installer);
    case InstallerRule::Action::kShowFolder: return ShowInFileManager(packageFolder);
    case InstallerRule::Action::kRefuse: break;
    }
    ShellServices().WriteLogLine("Not running the installer " + PackagePaths::Printable(installer) + ": " + reason);
    return false;
}

bool ChooseFilesToOpen(const VString& message, const VString& startFolder, const VCtrl::FileDialog::FilterList& filters,
                       std::vector<VString>& paths)
{
    if (Installed().chooseFilesToOpen)
        return Installed().chooseFilesToOpen(message, startFolder, filters, paths);
    return VCtrl::FileDialog::OpenFiles(message, startFolder, filters, paths);
}
