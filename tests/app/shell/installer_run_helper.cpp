// A copy of the application reduced to what Run does with an installer: it starts the installer
// as the downloads page's Run does, writes what the application would log and show to standard
// output, one line each, and ends as soon as the installer's end is logged, as an application the
// user quits right after. Like the application, it takes up what earlier runs left as it starts.
// Arguments: the installer, its package folder, the download location.

#include "app/DesktopHandOff.h"
#include "app/InstallerWatch.h"
#include "app/MessageBox.h"
#include "app/WellKnownPaths.h"
#include "app/products/QuietShellServices.h"

#include <glib.h>

#include <cstdio>
#include <string>

using VFoundation::SString;

namespace {

class PrintingShell final : public QuietShellServices {
public:
    bool ended = false;

    void WriteLogLine(const SString& line) override
    {
        std::printf("log: %s\n", line.c_str());
        std::fflush(stdout);
        ended =
            ended || (line.Str().find("The installer ") == 0 && line.Str().find(" ended with ") != std::string::npos);
    }
    SString LogsFolderPath() override { return ::LogsFolderPath(); }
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
    InstallerWatch::TakeUpLeftOvers();
    if (!RunPackageInstaller(argv[1], argv[2], argv[3], nullptr))
        return 1;
    // The application that starts takes up what earlier runs left; quitting before that is done
    // would leave it to the next run.
    while (!shell.ended || InstallerWatch::TakingUpLeftOvers())
        g_main_context_iteration(nullptr, TRUE);
    SetMessageBoxFunction(nullptr);
    SetShellServices(nullptr);
    return 0;
}
