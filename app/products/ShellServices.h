#pragma once

#include "foundation/text/SString.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vantrix::vesmar {
struct Response;
struct RegistrationDetails;
} // namespace vantrix::vesmar

// What the products model and the download engine need of the application shell, and no more.
// They run without a window: the shell implements this at start-up; tests and the engine runner
// set a stand-in of their own. ContentServerUrl, ResourcesPath and WriteLogLine may be called
// from any thread (a product scan calls them on its worker); every other call is made on the
// main thread.
class IShellServices {
public:
    using RegistrationsCallback =
        std::function<void(const vantrix::vesmar::Response&, const std::vector<vantrix::vesmar::RegistrationDetails>&)>;
    // Names an account request for CancelRegisteredSoftware; 0 names none (the account library's
    // vantrix::vesmar::RequestId).
    using AccountRequestId = std::uint64_t;

    virtual ~IShellServices() = default;

    // The content server's base URL: the staging one when the application's preferences ask for it.
    virtual VFoundation::SString ContentServerUrl() = 0;
    // Asks the account for the products it holds. The callback runs later, on the main thread,
    // when the account library's results are pumped.
    virtual void GetRegisteredSoftware(RegistrationsCallback callback) = 0;
    // The same question, named so that it can be given up: returns its id for
    // CancelRegisteredSoftware, 0 from a shell that cannot give a request up (this default).
    virtual AccountRequestId AskRegisteredSoftware(RegistrationsCallback callback)
    {
        GetRegisteredSoftware(std::move(callback));
        return 0;
    }
    // Gives up the request (main thread): it is not sent, or its transfer stops. Its callback
    // still runs, once, with a failure, which the caller that gave it up is to drop.
    virtual void CancelRegisteredSoftware(AccountRequestId id) {}

    // One line for the application log, from any thread.
    virtual void WriteLogLine(const VFoundation::SString& line) = 0;
    virtual bool IsDetailedErrorLoggingEnabled() = 0;

    // Modal message box with one "OK" button: the title as the message, the text below it.
    virtual void ShowMessageBox(const VFoundation::SString& title, const VFoundation::SString& text) = 0;
    // Whether a box or a question is up: news shown now would come over it, to be answered unseen.
    // A shell without a user to ask has none up.
    virtual bool IsBoxUp() { return false; }
    // The current language's text for an English key; empty when the key is missing.
    virtual VFoundation::SString Translate(const char* key) = 0;

    // Well-known folders and files of the application.
    virtual VFoundation::SString ResourcesPath() = 0;
    virtual VFoundation::SString AppSupportPath() = 0;
    virtual VFoundation::SString RunningDownloadsPath() = 0;
    virtual VFoundation::SString ScrapeURLPath() = 0;
    virtual VFoundation::SString LogsFolderPath() = 0;
    virtual VFoundation::SString HistoryLogPath() = 0;
    // The folder downloads go to (the shell owns its preference, default and checks).
    virtual VFoundation::SString DownloadLocationPath() = 0;
    // Makes folder the download location from now on; a shell without preferences keeps nothing.
    virtual void StoreDownloadLocationPath(const VFoundation::SString& folder) {}

    // --- Questions to the user (main thread) ---
    // A shell without a user to ask (a test, a command-line program) answers No and chooses
    // nothing unless it says otherwise.
    // Modal question with the buttons "Yes" and "No"; true for Yes.
    virtual bool ConfirmYesNo(const VFoundation::SString& question) { return false; }
    // Modal chooser of one folder, starting in `startFolder`, where new folders may be made;
    // true with the chosen folder, false when cancelled.
    virtual bool ChooseFolder(const VFoundation::SString& message, const VFoundation::SString& title,
                              const VFoundation::SString& startFolder, VFoundation::SString& chosen)
    {
        return false;
    }
};

// The services in use. The shell (or a test) sets them before anything here runs.
IShellServices& ShellServices();
void SetShellServices(IShellServices* services);

// True when an account answer says that nobody is signed in any more (HTTP 401, or the account
// library's "User is not logged in"): the session has ended, which is no error to show.
bool IsSignedOutAnswer(const vantrix::vesmar::Response& response);

// True when a sign-out's answer leaves nobody signed in on this computer: the account library
// ends the local session whether or not the server could be told, and keeps it only where its
// end could not be stored.
bool SignOutEndedTheSession(const vantrix::vesmar::Response& response);

// The words of a box for an account request the keyring kept the key of the stored session back
// from (its password prompt closed, or no answer): no server's doing, and the user can mend it.
VFoundation::SString KeyringRefusedText();

// The words of every box that tells of an account request whose server could not be reached (the
// account library's Response::serverNotReached), with the transport's own words after them.
VFoundation::SString ServerNotReachedText(const vantrix::vesmar::Response& response);
