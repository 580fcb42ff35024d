#include "app/DesktopHandOff.h"

#include "foundation/system/ApplicationEnvironment.h"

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

bool ChooseFilesToOpen(const VString& message, const VString& startFolder, const VCtrl::FileDialog::FilterList& filters,
                       std::vector<VString>& paths)
{
    if (Installed().chooseFilesToOpen)
        return Installed().chooseFilesToOpen(message, startFolder, filters, paths);
    return VCtrl::FileDialog::OpenFiles(message, startFolder, filters, paths);
}
