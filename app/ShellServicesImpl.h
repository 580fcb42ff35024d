#pragma once

// The shell's side of the narrow services interface that the products model and the download
// engine use: the controller, the application log, the message box and the questions, the
// current language and the well-known folders. Start-up hands an instance to SetShellServices
// once the controller exists.

#include "app/products/ShellServices.h"

class ShellServicesImpl : public IShellServices {
public:
    VFoundation::SString ContentServerUrl() override;
    void GetRegisteredSoftware(RegistrationsCallback callback) override;

    void WriteLogLine(const VFoundation::SString& line) override;
    bool IsDetailedErrorLoggingEnabled() override;

    void ShowMessageBox(const VFoundation::SString& title, const VFoundation::SString& text) override;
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
