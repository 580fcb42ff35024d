// A copy of the application reduced to what Run does with an installer: it starts the installer
// as the downloads page's Run does, writes what the application would log and show to standard
// output, one line each, and ends as soon as the installer's end is logged, as an application the
// user quits right after. Arguments: the installer, its package folder, the download location.

#include "app/DesktopHandOff.h"
#include "app/MessageBox.h"
#include "app/WellKnownPaths.h"
#include "app/products/ShellServices.h"

#include <glib.h>

#include <cstdio>
#include <string>

using VFoundation::SString;

namespace {

class PrintingShell final : public IShellServices {
public:
    bool ended = false;

    SString ContentServerUrl() override { return {}; }
    void GetRegisteredSoftware(RegistrationsCallback) override {}
    void WriteLogLine(const SString& line) override
    {
        std::printf("log: %s\n", line.c_str());
        std::fflush(stdout);
        ended =
            ended || (line.Str().find("The installer ") == 0 && line.Str().find(" ended with ") != std::string::npos);
    }
    bool IsDetailedErrorLoggingEnabled() override { return false; }
    void ShowMessageBox(const SString&, const SString&) override {}
    SString Translate(const char*) override { return {}; }
    SString ResourcesPath() override { return {}; }
    SString AppSupportPath() override { return {}; }
    SString RunningDownloadsPath() override { return {}; }
    SString ScrapeURLPath() override { return {}; }
    SString LogsFolderPath() override { return ::LogsFolderPath(); }
    SString HistoryLogPath() override { return {}; }
    SString DownloadLocationPath() override { return {}; }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    PrintingShell shell;
    SetShellServices(&shell);
    SetMessageBoxFunction([](const SString& title, const SString& text) {
        std::printf("box: %s: %s\n", title.c_str(), text.c_str());
        std::fflush(stdout);
    });
    if (!RunPackageInstaller(argv[1], argv[2], argv[3], nullptr))
        return 1;
    while (!shell.ended)
        g_main_context_iteration(nullptr, TRUE);
    SetMessageBoxFunction(nullptr);
    SetShellServices(nullptr);
    return 0;
}
