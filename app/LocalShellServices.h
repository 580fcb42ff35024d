#pragma once

// The shell's services that need no account: the content server's address, the application
// log, the message box and the questions, the current language and the well-known folders.
// ShellServicesImpl adds the account's products; a program that never signs in (the engine
// runner) builds on this class alone, so the account library is not linked into it.

#include "app/products/ShellServices.h"

class LocalShellServices : public IShellServices {
public:
    VFoundation::SString ContentServerUrl() override;

    void WriteLogLine(const VFoundation::SString& line) override;
    bool IsDetailedErrorLoggingEnabled() override;

    void ShowMessageBox(const VFoundation::SString& title, const VFoundation::SString& text) override;
    bool IsBoxUp() override;
    VFoundation::SString Translate(const char* key) override;

    VFoundation::SString ResourcesPath() override;
    VFoundation::SString AppSupportPath() override;
    VFoundation::SString RunningDownloadsPath() override;
    VFoundation::SString ScrapeURLPath() override;
    VFoundation::SString LogsFolderPath() override;
    VFoundation::SString HistoryLogPath() override;
    VFoundation::SString DownloadLocationPath() override;
    void StoreDownloadLocationPath(const VFoundation::SString& folder) override;

    bool ConfirmYesNo(const VFoundation::SString& question) override;
    bool ChooseFolder(const VFoundation::SString& message, const VFoundation::SString& title,
                      const VFoundation::SString& startFolder, VFoundation::SString& chosen) override;
};
