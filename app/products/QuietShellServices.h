#pragma once

// A shell whose services answer with nothing: no log, no message box, no paths, no
// translations, no account. What runs the download engine or a hand-off without the application
// (a benchmark, a test's own program) derives from it and keeps only what it needs.

#include "app/products/ShellServices.h"

class QuietShellServices : public IShellServices {
public:
    VFoundation::SString ContentServerUrl() override { return {}; }
    void GetRegisteredSoftware(RegistrationsCallback) override {}
    void WriteLogLine(const VFoundation::SString&) override {}
    bool IsDetailedErrorLoggingEnabled() override { return false; }
    void ShowMessageBox(const VFoundation::SString&, const VFoundation::SString&) override {}
    VFoundation::SString Translate(const char*) override { return {}; }
    VFoundation::SString ResourcesPath() override { return {}; }
    VFoundation::SString AppSupportPath() override { return {}; }
    VFoundation::SString RunningDownloadsPath() override { return {}; }
    VFoundation::SString ScrapeURLPath() override { return {}; }
    VFoundation::SString LogsFolderPath() override { return {}; }
    VFoundation::SString HistoryLogPath() override { return {}; }
    VFoundation::SString DownloadLocationPath() override { return {}; }
};
