#include "app/DesktopHandOff.h"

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

bool StartInstaller(const SString& path)
{
    struct stat st {};
    if (path.IsEmpty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (access(path.c_str(), X_OK) == 0)
        return StartProgram(path, SString()) != 0;
    return OpenFileWithDefaultApplication(path);
}

bool ChooseFilesToOpen(const VString& message, const VString& startFolder, const VCtrl::FileDialog::FilterList& filters,
                       std::vector<VString>& paths)
{
    if (Installed().chooseFilesToOpen)
        return Installed().chooseFilesToOpen(message, startFolder, filters, paths);
    return VCtrl::FileDialog::OpenFiles(message, startFolder, filters, paths);
}
