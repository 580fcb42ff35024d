#include "app/ShellServicesImpl.h"
#include "app/DownloadLocation.h"

#include "app/Language.h"
#include "app/LogFile.h"
#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/WellKnownPaths.h"

using VFoundation::SString;

SString ShellServicesImpl::ContentServerUrl() { return Pellucor::ContentServerUrl(); }

void ShellServicesImpl::GetRegisteredSoftware(RegistrationsCallback callback)
{
    Pellucor::GetInstance()->GetRegisteredSoftware(std::move(callback));
}

void ShellServicesImpl::WriteLogLine(const SString& line) { LogFile::WriteApplicationLine(line); }

bool ShellServicesImpl::IsDetailedErrorLoggingEnabled() { return Pellucor::IsDetailedErrorLoggingEnabled(); }

void ShellServicesImpl::ShowMessageBox(const SString& title, const SString& text) { ::ShowMessageBox(title, text); }

SString ShellServicesImpl::Translate(const char* key) { return ::Translate(key); }

SString ShellServicesImpl::ResourcesPath() { return ::ResourcesPath(); }
SString ShellServicesImpl::AppSupportPath() { return ::AppSupportPath(); }
SString ShellServicesImpl::RunningDownloadsPath() { return ::RunningDownloadsPath(); }
SString ShellServicesImpl::ScrapeURLPath() { return ::ScrapeURLPath(); }
SString ShellServicesImpl::LogsFolderPath() { return ::LogsFolderPath(); }
SString ShellServicesImpl::HistoryLogPath() { return ::HistoryLogPath(); }
SString ShellServicesImpl::DownloadLocationPath() { return ::DownloadLocationPath(); }
void ShellServicesImpl::StoreDownloadLocationPath(const SString& folder) { ::StoreDownloadLocationPath(folder); }

bool ShellServicesImpl::ConfirmYesNo(const SString& question) { return ::ConfirmYesNo(question); }

bool ShellServicesImpl::ChooseFolder(const SString& message, const SString& title, const SString& startFolder,
                                     SString& chosen)
{
    return ::ChooseFolder(message, title, startFolder, chosen);
}
