/*
 * Each desktop action looks up one shared set of replacements at the moment of the call and falls
 * back to the real function where its member is empty.
 */
#include "app/DesktopActions.h"

#include "foundation/system/ApplicationEnvironment.h"
#include "gui/gtk/FileDialog.h"

#include <sys/stat.h>
#include <unistd.h>

using VFoundation::SString;

namespace {

DesktopActions& Installed()
{
    static DesktopActions actions;
    return actions;
}

bool IsRegularFile(const SString& path, bool& executable)
{
    // stat follows symbolic links, so a link to a regular file passes; on failure executable is
    // left untouched.
    struct stat st {};
    if (path.IsEmpty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    executable = access(path.c_str(), X_OK) == 0;
    return true;
}

} // namespace

void SetDesktopActions(DesktopActions actions) { Installed() = std::move(actions); }

bool RevealInFileManager(const SString& path)
{
    if (const auto& reveal = Installed().reveal)
        return reveal(path);
    return VCtrl::RevealInFinder(path);
}

bool StartInstaller(const SString& path)
{
    bool executable = false;
    if (!IsRegularFile(path, executable))
        return false;
    // The execute permission alone decides, not the extension: a script without it is opened as a
    // document.
    if (executable) {
        if (const auto& launch = Installed().launch)
            return launch(path) != 0;
        return VFoundation::LaunchApplication(VFoundation::VString(path), VFoundation::VString()) != 0;
    }
    if (const auto& open = Installed().openWithDefault)
        return open(path);
    return VCtrl::OpenWithDefaultApplication(path);
}
