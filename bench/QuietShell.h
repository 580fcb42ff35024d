#pragma once

// A silent stand-in for the application shell, for benchmarks that run the download engine in
// their own process: no log, no message box, no folders. The application's own accessor takes
// its place wherever it is linked (these are weak).

#include "app/products/ShellServices.h"

namespace ZpBench {

class QuietShell : public IShellServices {
public:
    VFoundation::SString ContentServerUrl() override { return {}; }
    void GetRegisteredSoftware(RegistrationsCallback) override {}
    void WriteLogLine(const VFoundation::SString&) override {}
    bool IsDetailedErrorLoggingEnabled() override { return false; }
    void ShowMessageBox(const VFoundation::SString&, const VFoundation::SString&) override {}
    VFoundation::SString Translate(const char* key) override { return key; }
    VFoundation::SString ResourcesPath() override { return {}; }
    VFoundation::SString AppSupportPath() override { return {}; }
    VFoundation::SString RunningDownloadsPath() override { return {}; }
    VFoundation::SString ScrapeURLPath() override { return {}; }
    VFoundation::SString LogsFolderPath() override { return {}; }
    VFoundation::SString HistoryLogPath() override { return {}; }
    VFoundation::SString DownloadLocationPath() override { return {}; }
};

} // namespace ZpBench

__attribute__((weak)) IShellServices& ShellServices()
{
    static ZpBench::QuietShell shell;
    return shell;
}
__attribute__((weak)) void SetShellServices(IShellServices*) {}
