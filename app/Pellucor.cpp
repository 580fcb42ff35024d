#include "app/Pellucor.h"

#include "app/ApplicationPreferences.h"
#include "app/DesktopHandOff.h"
#include "app/LogFile.h"
#include "app/ServiceSettings.h"
#include "app/products/ShellServices.h"

#include <cstdio>
#include <cstdlib>

using VFoundation::SString;
using VFoundation::VJobServer;
using VFoundation::VObjectRef;

namespace {

Pellucor* g_instance = nullptr;

// The three job servers: one worker each, ten queued jobs, the middle priority.
constexpr unsigned kJobQueueCapacity = 10;
constexpr int kJobServerThreads = 1;
constexpr int kMiddlePriority = 1;

// The log texts of the three reported requests.
struct RequestTexts {
    const char* aboutTo;
    const char* responseTitle;
    const char* failure;
};

constexpr RequestTexts kLoginTexts = {"About to login from browser",
                                      "LoginFromBrowser response (status code, error, success)",
                                      "Failed to login via browser. Error details: "};
constexpr RequestTexts kLogoutTexts = {"About to logout", "Logout response (status code, error, success)",
                                       "Failed to logout. Error details: "};
constexpr RequestTexts kUserDetailsTexts = {"About to get user details",
                                            "User details response (status code, error, success)",
                                            "Failed to refresh user details. Error details: "};

bool IsSuccessStatus(int32_t status) { return status >= 100 && status <= 399; }

} // namespace

// ---- singleton ----

void Pellucor::CreateInstance(std::unique_ptr<IAccountClient> accountClient)
{
    if (g_instance)
        return;
    if (!accountClient)
        accountClient = std::make_unique<VesmarAccountClient>(kApplicationIdentifier);
    g_instance = new Pellucor(std::move(accountClient));
}

Pellucor* Pellucor::GetInstance()
{
    if (!g_instance) {
        std::fprintf(stderr, "Zarn Pellucor: the application controller is used while it does not exist\n");
        std::abort();
    }
    return g_instance;
}

bool Pellucor::HasInstance() { return g_instance != nullptr; }

void Pellucor::DestroyInstance()
{
    // Cleared first: nothing reached from the destructor may find a half-destroyed controller.
    Pellucor* controller = g_instance;
    g_instance = nullptr;
    delete controller;
}

// ---- life ----

Pellucor::Pellucor(std::unique_ptr<IAccountClient> accountClient)
    : CAutoTimerCallback(1),
      m_accountClient(std::move(accountClient)),
      m_contentDownloader({[this] { return m_downloadManager.get(); }, [this] { return m_connectionServer.Get(); }})
{
    // The identifier is the preference domain the download manager reads its settings from;
    // start-up normally names the application before this (a second naming is refused).
    VFoundation::SetApplicationIdentifier(kApplicationIdentifier);
    m_downloadManager = std::make_unique<DownloadManager>();
    m_logFile = std::make_unique<LogFile>();
    LogFile::AttachApplicationLog(m_logFile.get());
    m_authServer = MakeJobServer("AuthServer");
    m_connectionServer = MakeJobServer("ConnectionServer");
    m_scanningServer = MakeJobServer("ScanningServer");
}

Pellucor::~Pellucor()
{
    // A Run judged beside the window ends first: nothing is started for a quitting application.
    EndInstallerChecks();
    for (VObjectRef<VJobServer>* server : {&m_authServer, &m_connectionServer, &m_scanningServer}) {
        if (*server)
            (*server)->StopThreads();
        server->Reset();
    }
    // Saves the unfinished downloads; the servers that ran its fetches are stopped above, so the
    // content downloader (a member, ended after this body) hears from no job any more.
    m_downloadManager.reset();
    LogFile::AttachApplicationLog(nullptr);
    m_logFile.reset();
    // The account client goes with the members, after the log: its destructor joins its
    // worker, and no callback of it runs any more.
}

// Its threads start with its first job (every job is added with kStartIfIdle): the first window
// does not wait for threads that have nothing to do yet.
VObjectRef<VJobServer> Pellucor::MakeJobServer(const char* name)
{
    VObjectRef<VJobServer> server(new VJobServer(name, kJobQueueCapacity, kJobServerThreads));
    server->SetThreadPriority(kMiddlePriority);
    return server;
}

// ---- settings ----

SString Pellucor::ContentServerUrl() { return ::ContentServerUrl(); }

bool Pellucor::IsDetailedErrorLoggingEnabled() { return IsAppSwitchOn(kDetailedErrorLogsKey); }

// ---- account operations ----

void Pellucor::LoginFromBrowser(ResponseFunction callback)
{
    StartRequest(kLoginTexts.aboutTo);
    m_accountClient->LoginFromBrowser(
        [this, callback = std::move(callback)](const Response& response, const UserDetails& details) {
            FinishLogin(response, details, callback);
        });
}

void Pellucor::Logout(ResponseFunction callback)
{
    StartRequest(kLogoutTexts.aboutTo);
    m_accountClient->Logout(
        [this, callback = std::move(callback)](const Response& response) { FinishLogout(response, callback); });
}

void Pellucor::RefreshUserDetails(std::function<void()> callback)
{
    StartRequest(kUserDetailsTexts.aboutTo);
    m_accountClient->GetUserDetails(
        [this, callback = std::move(callback)](const Response& response, const UserDetails& details) {
            FinishUserDetails(response, details, callback);
        });
}

void Pellucor::CancelLoginFromBrowser() { m_accountClient->CancelLoginFromBrowser(); }

vantrix::vesmar::RequestId Pellucor::GetRegisteredSoftware(RegistrationsFunction callback)
{
    StartRequest(nullptr);
    return m_accountClient->GetRegisteredSkus(
        [this, callback = std::move(callback)](const Response& response,
                                               const std::vector<RegistrationDetails>& registrations) {
            --m_pendingRequests;
            if (IsSignedOutAnswer(response))
                EndSession();
            if (callback)
                callback(response, registrations);
        });
}

void Pellucor::CancelAccountRequest(vantrix::vesmar::RequestId id) { m_accountClient->CancelRequest(id); }

void Pellucor::EndSession()
{
    m_userDetails = UserDetails{};
    m_localSystem.products.clear();
    // No sign-out request goes to the account library: its sign-out ends the browser's session
    // too (it opens the browser on the server's sign-out page), which the user never asked for.
    if (m_sessionEnded)
        m_sessionEnded();
}

void Pellucor::StartRequest(const char* aboutToLine)
{
    ResumeTimer();
    ++m_pendingRequests;
    if (!aboutToLine)
        return;
    WriteDetailLine(kFrameLine);
    WriteDetailLine(aboutToLine);
    WriteDetailLine(kFrameLine);
}

void Pellucor::FinishLogin(const Response& response, const UserDetails& details, const ResponseFunction& callback)
{
    if (ReportAnswer(Request::Login, response))
        m_userDetails = details;
    else if (IsSignedIn())
        EndSession(); // the sign-in signed the earlier session out before it failed
    if (callback)
        callback(response);
}

void Pellucor::FinishLogout(const Response& response, const ResponseFunction& callback)
{
    // A server that could not be told, or that answered with an error, leaves the session ended
    // here all the same; an answer that nobody is signed in is a sign-out too.
    ReportAnswer(Request::Logout, response);
    if (SignOutEndedTheSession(response)) {
        m_userDetails = UserDetails{};
        m_localSystem.products.clear();
    }
    if (callback)
        callback(response);
}

void Pellucor::FinishUserDetails(const Response& response, const UserDetails& details,
                                 const std::function<void()>& callback)
{
    m_keyringKeptTheSessionBack = response.error == vantrix::vesmar::Pellucor::kKeyringRefused;
    if (ReportAnswer(Request::UserDetails, response))
        m_userDetails = details;
    else if (IsSignedOutAnswer(response))
        EndSession();
    if (callback)
        callback();
}

bool Pellucor::ReportAnswer(Request request, const Response& response)
{
    --m_pendingRequests;
    const RequestTexts& texts = request == Request::Login    ? kLoginTexts
                                : request == Request::Logout ? kLogoutTexts
                                                             : kUserDetailsTexts;
    WriteDetailLine(kFrameLine);
    WriteDetailLine(texts.responseTitle);
    WriteDetailLine(VFoundation::FormatString("%d", static_cast<int>(response.statusCode)));
    WriteDetailLine(response.error);
    WriteDetailLine(response.content);
    WriteDetailLine(kFrameLine);

    // A user-details answer without any HTTP exchange (status 0) is the library's stored copy
    // and counts, but only without an error.
    const bool success = response.error.empty() && (IsSuccessStatus(response.statusCode) ||
                                                    (request == Request::UserDetails && response.statusCode == 0));
    if (!success) {
        WriteDetailLine(kFrameLine);
        WriteDetailLine(texts.failure);
        WriteDetailLine(response.error);
        WriteDetailLine(kFrameLine);
    }
    return success;
}

void Pellucor::WriteDetailLine(const SString& line)
{
    if (IsDetailedErrorLoggingEnabled())
        m_logFile->WriteLine(line);
}

// ---- timer ----

void Pellucor::OnTimer()
{
    if (m_accountClient->HasPendingResults() == 0)
        return;
    m_accountClient->ProcessPendingResults();
    if (m_pendingRequests == 0)
        PauseTimer();
}
