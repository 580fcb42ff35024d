#pragma once

// The account client: browser sign-in, user details, sign-out and the account's registered
// products. Every operation returns at once; its callback runs later on the thread that
// calls processPendingResults(), which must be the thread that calls the operations. That
// thread never waits for the keyring or the session file: the library's worker reads and writes
// the stored session, details and picture.

#include "lib/vesmar/Response.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrix::vesmar {

// The signed-in user. The empty record (every text empty, every time at the epoch) stands
// for no user.
struct UserDetails {
    using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::seconds>;

    std::string sub;
    std::string email;
    std::string given_name;
    std::string family_name;
    std::string picture;
    TimePoint picture_updated_at{};
    std::string cached_picture_path;
    TimePoint cached_picture_last_update_date{};
    TimePoint updated_at{};

    bool operator==(const UserDetails&) const = default;
};

// One product registered to the account.
struct RegistrationDetails {
    std::string sku;
    std::string serial;

    bool operator==(const RegistrationDetails&) const = default;
};

// Names a request of getRegisteredSkus for cancelRequest; 0 names none.
using RequestId = std::uint64_t;

using ResponseCallback = std::function<void(const Response&)>;
using UserDetailsCallback = std::function<void(const Response&, const UserDetails&)>;
using RegistrationsCallback = std::function<void(const Response&, const std::vector<RegistrationDetails>&)>;

// The account client. Every operation returns at once and answers through its callback, which
// runs inside processPendingResults() on the caller's thread (a GUI pumps it from its timer):
//
//   vantrix::vesmar::Pellucor account("zarn-pellucor");
//   account.loginFromBrowser([](const Response& response, const UserDetails& user) {
//       if (response.isSuccess())
//           ShowWelcome(user.given_name);   // signed in, details fetched
//       else
//           ShowSignInError(response.error);
//   });
//   // on every tick of the GUI thread:
//   if (account.hasPendingResults())
//       account.processPendingResults();
//
// The session is kept in a store shared with the vendor's other programs, so a new client
// starts signed in when another program (or an earlier run) signed in.
class Pellucor {
public:
    // appId is the OAuth client id the application signs in under. Nothing is sent yet.
    explicit Pellucor(const std::string& appId);
    // Queued work is dropped, but for a sign-out, whose stored session is ended all the same (the
    // server is not told); a running transfer is cancelled (and a keyring prompt); no callback runs
    // afterwards. A renewal of the session whose request has not reached the server is given up
    // (nothing is spent); one under way is let finish, its answer on its way and the keys that check
    // it, and the renewed session is stored first, and so is one that the store could not take when
    // it came (a full disk), where the keyring gives its key without a prompt: the refresh token it
    // replaced is spent. All of it is waited for ten seconds at most.
    ~Pellucor();
    Pellucor(const Pellucor&) = delete;
    Pellucor& operator=(const Pellucor&) = delete;

    void loginFromBrowser(UserDetailsCallback callback);
    void logout(ResponseCallback callback);
    void getUserDetails(UserDetailsCallback callback);
    // Returns the request's id, 0 for an empty callback (nothing is asked).
    RequestId getRegisteredSkus(RegistrationsCallback callback);

    // --- Giving up: the caller no longer wants the answer. Each given-up operation still answers
    // once, with a failure of status 0, so that whoever counts answers is not left waiting.
    // The browser sign-in that has not had the browser's answer yet ends with kSignInCancelled:
    // the browser is not opened when it was not yet, and a redirect that comes later is refused
    // (the browser is told to go back and sign in again). A sign-in whose browser has answered
    // (its code is being exchanged) ends as usual: the user did sign in.
    void cancelLoginFromBrowser();
    // The request with this id ends at once, with kRequestCancelled: still queued, it is never
    // sent; under way, its transfer stops (caught between the two, it answers "Not executed").
    // An id that has answered, or 0, changes nothing.
    void cancelRequest(RequestId id);

    static constexpr const char* kSignInCancelled = "Sign-in cancelled";
    static constexpr const char* kRequestCancelled = "Cancelled";

    // --- The keyring. A locked keyring asks for its password (its prompt) when an operation first
    // needs the key of the stored session, once for the operation: where the prompt is dismissed
    // (or the keyring does not answer), the operation ends there, nothing more of it is sent, and
    // it fails with kKeyringRefused; a sign-in with kSignInNeedsKeyring, a sign-out with
    // kSignOutNotStored (the session goes on).
    // Its words hold whether or not a session is stored: the store that is locked may hold none of
    // this application's (another program's session, what an earlier version left).
    static constexpr const char* kKeyringRefused =
        "The keyring has not given the key of this computer's account store: its password prompt was closed, "
        "or it did not answer";
    static constexpr const char* kSignInNeedsKeyring =
        "Logging in needs the keyring, which keeps the key of your session on this computer: its password "
        "prompt was closed, or it did not answer.";
    // Also the failure of a sign-out whose end the session file would not take.
    static constexpr const char* kSignOutNotStored =
        "The sign-out could not be stored on this computer: the keyring has not given the key of the "
        "stored session, or its file cannot be written";
    // Whether the library waits for the keyring now (its prompt on screen, a keyring not
    // answering): the operations asked meanwhile wait behind it. Any thread may ask.
    bool waitsForKeyring() const;

    // Number of results waiting for processPendingResults().
    int hasPendingResults();
    // Runs the waiting callbacks, oldest first, on the calling thread.
    void processPendingResults();

    class Pimpl;

private:
    std::unique_ptr<Pimpl> m_pimpl;
};

// Shared by the account operations: a success runs onSuccess; a failure reaches onError with
// the server's error body turned into a readable text where it can be read. Does nothing
// when either callable is empty.
void mapErrorResponse(const Response& response, const ResponseCallback& onError,
                      const std::function<void()>& onSuccess);

} // namespace vantrix::vesmar
