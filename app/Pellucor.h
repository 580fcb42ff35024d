#pragma once

// The application controller: one object for the whole run. It owns the long-lived services
// (account client, installed-products scanner, content downloader, download manager,
// application log, three job servers), keeps the signed-in user's details and the online flag,
// and is the only way the application talks to the account library. Every account callback
// runs on the main thread, from the controller's timer (a client of the global timer, every
// tick), which pumps the account client's results and pauses itself once no request is
// outstanding.

#include "app/AccountClient.h"
#include "app/downloads/ContentDownloader.h"
#include "app/downloads/DownloadManager.h"
#include "app/products/LocalSystem.h"
#include "foundation/core/VObject.h"
#include "foundation/jobs/VJobServer.h"
#include "foundation/text/SString.h"
#include "gui/core/timer/CAutoTimerCallback.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class LogFile;

class Pellucor : public VCtrl::CAutoTimerCallback {
public:
    using Response = vantrix::vesmar::Response;
    using UserDetails = vantrix::vesmar::UserDetails;
    using RegistrationDetails = vantrix::vesmar::RegistrationDetails;
    using ResponseFunction = std::function<void(const Response&)>;
    using RegistrationsFunction = std::function<void(const Response&, const std::vector<RegistrationDetails>&)>;

    // The frame line around the detailed account reports.
    static constexpr const char* kFrameLine = "+~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~+";

    // --- The singleton (main thread) ---
    // Creates the controller when there is none, with the account library's client unless one
    // is given; a second call does nothing.
    static void CreateInstance(std::unique_ptr<IAccountClient> accountClient = nullptr);
    // The controller; aborts the process when there is none.
    static Pellucor* GetInstance();
    static bool HasInstance();
    static void DestroyInstance();

    ~Pellucor() override;
    Pellucor(const Pellucor&) = delete;
    Pellucor& operator=(const Pellucor&) = delete;

    // --- Services ---
    LocalSystem& GetLocalSystem() { return m_localSystem; }
    DownloadManager* GetDownloadManager() { return m_downloadManager.get(); }
    ContentDownloader& GetContentDownloader() { return m_contentDownloader; }
    LogFile* GetLogFile() { return m_logFile.get(); }
    VFoundation::VJobServer* GetAuthServer() { return m_authServer.Get(); }
    VFoundation::VJobServer* GetConnectionServer() { return m_connectionServer.Get(); }
    VFoundation::VJobServer* GetScanningServer() { return m_scanningServer.Get(); }

    // --- State ---
    // Set once the start-up connection check has succeeded; never cleared.
    bool IsOnline() const { return m_online; }
    void SetOnline() { m_online = true; }
    const UserDetails& GetUserDetails() const { return m_userDetails; }
    bool IsSignedIn() const { return !m_userDetails.email.empty(); }
    // Whether the latest user-details answer was the keyring's keeping the key of the stored
    // session back (its password prompt closed, or no answer).
    bool KeyringKeptTheSessionBack() const { return m_keyringKeptTheSessionBack; }
    int GetPendingRequestCount() const { return m_pendingRequests; }

    // The content server's base address (scheme and host), as ServiceSettings.h's
    // ContentServerUrl gives it.
    static VFoundation::SString ContentServerUrl();
    // "ZRNPLEnableDetailedErrorLogs" is exactly "True"; read at every call.
    static bool IsDetailedErrorLoggingEnabled();

    // --- Account operations: each callback runs later, on the main thread ---
    // Sign-in through the browser; the callback must not be empty.
    void LoginFromBrowser(ResponseFunction callback);
    // Gives up the sign-in whose browser has not answered yet: its callback still runs, once,
    // with the account library's failure (vantrix::vesmar::Pellucor::kSignInCancelled).
    void CancelLoginFromBrowser();
    // Sign-out; the callback must not be empty.
    void Logout(ResponseFunction callback);
    // Reads the user's details into the controller; the callback may be empty.
    void RefreshUserDetails(std::function<void()> callback);
    // The products held by the account; the callback must not be empty. Returns the request's id
    // for CancelAccountRequest.
    vantrix::vesmar::RequestId GetRegisteredSoftware(RegistrationsFunction callback);
    // Gives up a request that has not answered: its callback still runs, once, with a failure.
    void CancelAccountRequest(vantrix::vesmar::RequestId id);
    // Whether the account requests wait for the keyring (its password prompt on screen, a keyring
    // not answering) rather than for a server.
    bool IsAccountWaitingForKeyring() const { return m_accountClient->WaitsForKeyring(); }

    // An account answer said nobody is signed in any more (IsSignedOutAnswer): the user's
    // details and product list go and the listener hears of it. The user-details and products
    // requests above do this themselves on such an answer.
    void EndSession();
    // Called on the main thread after every EndSession; empty for none.
    void SetSessionEndedListener(std::function<void()> listener) { m_sessionEnded = std::move(listener); }

    // One tick: runs the account client's finished results, then pauses when none is pending.
    void OnTimer() override;

private:
    enum class Request { Login, Logout, UserDetails };

    explicit Pellucor(std::unique_ptr<IAccountClient> accountClient);

    void StartRequest(const char* aboutToLine);
    void FinishLogin(const Response& response, const UserDetails& details, const ResponseFunction& callback);
    void FinishLogout(const Response& response, const ResponseFunction& callback);
    void FinishUserDetails(const Response& response, const UserDetails& details, const std::function<void()>& callback);
    // Counts the answer and writes its report; true when it is a success.
    bool ReportAnswer(Request request, const Response& response);
    // One line for the log, only while detailed logging is on (tested for every line).
    void WriteDetailLine(const VFoundation::SString& line);

    static VFoundation::VObjectRef<VFoundation::VJobServer> MakeJobServer(const char* name);

    bool m_online = false;
    std::unique_ptr<IAccountClient> m_accountClient;
    UserDetails m_userDetails;
    bool m_keyringKeptTheSessionBack = false;
    LocalSystem m_localSystem;
    std::unique_ptr<DownloadManager> m_downloadManager;
    // Reaches the manager and the connection server when it works, as both are made after it.
    ContentDownloader m_contentDownloader;
    std::unique_ptr<LogFile> m_logFile;
    VFoundation::VObjectRef<VFoundation::VJobServer> m_authServer;
    VFoundation::VObjectRef<VFoundation::VJobServer> m_connectionServer;
    VFoundation::VObjectRef<VFoundation::VJobServer> m_scanningServer;
    int32_t m_pendingRequests = 0;
    std::function<void()> m_sessionEnded;
};
