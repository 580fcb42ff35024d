#include "lib/vesmar/Pellucor.h"

#include "lib/vesmar/internal/FileUtils.h"
#include "lib/vesmar/internal/Json.h"
#include "lib/vesmar/internal/OAuth.h"
#include "lib/vesmar/internal/Registrations.h"
#include "lib/vesmar/internal/SessionStore.h"
#include "lib/vesmar/internal/UserDetailsStore.h"
#include "lib/vesmar/internal/Utils.h"
#include "lib/vesmar/internal/WebApi.h"
#include "lib/vesmar/internal/WebApiRequest.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string_view>

namespace vantrix::vesmar {

using namespace internal;

namespace {

constexpr size_t kMaxPictureBytes = 4u << 20;

using Operation = std::shared_ptr<KeyringOperation>;

Response plainResponse(std::string error, int statusCode)
{
    return Response{{}, std::move(error), "text/plain", statusCode};
}

// An answer of the server that no session is signed in any more (the words of a refused token).
bool serverEndedSession(const Response& failure)
{
    return failure.statusCode != 0 && (failure.statusCode == 401 || failure.error == kNotSignedIn);
}

// A sign-in's failure as the user is to read it: never without words; where the keyring kept its
// key back, the words say that the sign-in needs it.
Response signInFailure(Response failure, const KeyringOperation& signIn)
{
    if (signIn.keyKeptBack())
        failure.error = Pellucor::kSignInNeedsKeyring;
    if (failure.error.empty())
        failure.error = failure.statusCode == 0 ? std::string(kLoginFailed)
                                                : std::string(kLoginFailed) + " (server answered " +
                                                      std::to_string(failure.statusCode) + ")";
    return failure;
}

// Whether the details are to be fetched from the server or answered from the store when it is
// unreachable (the stored session's account only). A sign-in takes only fresh ones.
enum class StoredDetails { WhenUnreachable, Never };

// What the worker settled for a user-info answer, for the caller's side.
struct SettledDetails {
    UserDetails details;
    bool pictureDue = false; // the details stand, but their changed picture is to be fetched first
};

// On the worker: the details a user-info answer gives and what they leave stored; the answer
// becomes the one the caller is given.
void settleUserDetails(const std::string& appId, StoredDetails useStored, Response& answer, SettledDetails& settled)
{
    Response settledAnswer;
    mapErrorResponse(
        answer,
        [&](const Response& failure) {
            settledAnswer = failure;
            // Unreachable: the details stored earlier still describe the user of the held session.
            if (useStored == StoredDetails::WhenUnreachable && failure.serverNotReached) {
                if (UserDetails stored = loadUserDetailsOfStoredSession(appId); !stored.email.empty()) {
                    settledAnswer = Response{};
                    settled.details = std::move(stored);
                    return;
                }
            }
            // A disowned token is gone from the store already; the details of its user go too.
            if (failure.error == kLoginFailed)
                forgetUserDetails(appId);
        },
        [&] {
            UserDetails details = parseUserDetails(answer.content);
            const UserDetails stored = loadUserDetails(appId);
            // The keyring kept its key back: the operation ends here, and its answer says so.
            if (keyKeptBackInThisOperation())
                return;
            // The cached picture is the stored user's: it stands for this one only if that is the same account.
            if (stored.sub == details.sub) {
                details.cached_picture_path = stored.cached_picture_path;
                details.cached_picture_last_update_date = stored.cached_picture_last_update_date;
            }
            if (details.email.empty() || details.given_name.empty() || details.family_name.empty()) {
                settledAnswer = plainResponse("Error retrieving user details", 0);
                return;
            }
            settledAnswer = plainResponse({}, 200);
            if (details.picture.empty()) {
                deleteCachedAvatar();
            } else if (details.cached_picture_last_update_date != details.picture_updated_at ||
                       !cachedAvatarExists(details.cached_picture_path)) {
                settled = {std::move(details), true};
                return;
            }
            saveUserDetails(appId, details);
            settled.details = std::move(details);
        });
    answer = std::move(settledAnswer);
}

// On the worker: the downloaded picture kept beside the details, which are stored with it. A
// picture that cannot be had is no reason to withhold the user's details.
void storePicture(const std::string& appId, const UserDetails& details, Response& download, SettledDetails& settled)
{
    settled.details = details;
    const std::string extension = avatarExtension(download.contentType);
    if (download.isSuccess() && !extension.empty() && download.content.size() <= kMaxPictureBytes) {
        settled.details.cached_picture_path = avatarPath(extension);
        settled.details.cached_picture_last_update_date = details.picture_updated_at;
        deleteCachedAvatar();
        createDirectory(storageFolder());
        file_utils::saveContentsToFileLocked(settled.details.cached_picture_path, download.content);
    }
    saveUserDetails(appId, settled.details);
    download = plainResponse({}, 200);
}

// The details for the caller: none where the keyring ended the operation after they were settled.
UserDetails settledFor(const Response& answer, const SettledDetails& settled)
{
    return answer.error == kKeyringRefused ? UserDetails{} : settled.details;
}

} // namespace

// ---- error mapping ----

void mapErrorResponse(const Response& response, const ResponseCallback& onError, const std::function<void()>& onSuccess)
{
    if (!onError || !onSuccess)
        return;
    if (response.isSuccess()) {
        onSuccess();
        return;
    }
    const nlohmann::json body = parseJson(response.error);
    if (!body.is_object() || !body.contains("error")) {
        onError(response);
        return;
    }
    const nlohmann::json& error = body["error"];
    std::string text;
    if (error.is_object()) {
        text = stringMember(error, "message");
        if (text.empty())
            text = stringMember(error, "status");
    } else if (error.is_string()) {
        text = error.get<std::string>();
        if (text == "invalid_token" || text == "token_expired")
            text = kNotSignedIn;
        else if (const std::string description = stringMember(body, "error_description"); !description.empty())
            text = description;
    } else {
        onError(response);
        return;
    }
    onError(plainResponse(std::move(text), response.statusCode));
}

// ---- Pimpl ----

// Every read and write of the stored session, details and picture runs on the worker, as a step
// of the request it follows (WorkerStep): a keyring that asks for its password, or a session file
// another program holds, never holds up the caller's thread. The callbacks below, on the caller's
// thread, only hand answers on and queue the next request.
class Pellucor::Pimpl {
public:
    using RegistrationsWithIdCallback = std::function<void(const Response&, const std::vector<RegistrationRecord>&)>;

    explicit Pimpl(const std::string& appId) : webApi(appId)
    {
        oauth.clientId = appId;
        oauth.webApi = &webApi;
    }

    void loginFromBrowser(UserDetailsCallback callback);
    void cancelLoginFromBrowser();
    void getUserDetails(UserDetailsCallback callback);
    void logout(ResponseCallback callback);
    RequestId getRegisteredSkusInternal(RegistrationsWithIdCallback callback);

    // Destroyed in reverse: the sign-in state goes before the facade it points at.
    WebApi webApi;
    OAuth oauth;
    // Sign-ins are numbered as they are asked for; a cancel gives up every one asked for until
    // then, which those still signing out find when their sign-out answers.
    std::uint64_t signInsAsked = 0;
    std::uint64_t signInsCancelled = 0;

private:
    void handleLoginResult(const UserDetailsCallback& callback, const Operation& signIn, const Response& response);
    void finishSignIn(const UserDetailsCallback& callback, const Operation& signIn, const Response& answer,
                      const UserDetails& details);
    void fetchUserDetails(UserDetailsCallback callback, const Operation& operation, StoredDetails stored);
    void updateUserAvatar(const UserDetails& details, UserDetailsCallback callback, const Operation& operation);
};

void Pellucor::Pimpl::loginFromBrowser(UserDetailsCallback callback)
{
    const std::uint64_t signIn = ++signInsAsked;
    const Operation operation = std::make_shared<KeyringOperation>();
    // Sign out first: a new sign-in must not mix with the tokens of an earlier one.
    webApi.logout(
        [this, signIn, operation, callback = std::move(callback)](const Response& signedOut) {
            // Given up while it signed out: the browser is not opened.
            if (signIn <= signInsCancelled) {
                callback(plainResponse(Pellucor::kSignInCancelled, 0), UserDetails{});
                return;
            }
            mapErrorResponse(
                signedOut,
                [&](const Response& failure) { callback(signInFailure(failure, *operation), UserDetails{}); },
                [&] {
                    oauth.startCodeFlow(
                        [this, callback, operation](const Response& exchanged) {
                            handleLoginResult(callback, operation, exchanged);
                        },
                        operation);
                });
        },
        {operation, [appId = oauth.clientId](Response&) {
             // The worker has ended the local session whatever the server said: its user goes too,
             // or the details would name that user beside the next sign-in's tokens. (A session
             // whose end could not be stored keeps its user: the store refuses this write for the
             // same reason.)
             forgetUserDetails(appId);
         }});
}

void Pellucor::Pimpl::cancelLoginFromBrowser()
{
    signInsCancelled = signInsAsked;
    oauth.cancelCodeFlow(Pellucor::kSignInCancelled);
}

void Pellucor::Pimpl::handleLoginResult(const UserDetailsCallback& callback, const Operation& signIn,
                                        const Response& response)
{
    mapErrorResponse(
        response, [&](const Response& failure) { callback(signInFailure(failure, *signIn), UserDetails{}); },
        [&] {
            fetchUserDetails(
                [this, callback, signIn](const Response& answer, const UserDetails& details) {
                    finishSignIn(callback, signIn, answer, details);
                },
                signIn, StoredDetails::Never);
        });
}

// A sign-in ends with the user's details or not at all: tokens without them would be a session
// the caller was told had failed, and the next start would sign that account in.
void Pellucor::Pimpl::finishSignIn(const UserDetailsCallback& callback, const Operation& signIn, const Response& answer,
                                   const UserDetails& details)
{
    if (answer.isSuccess()) {
        callback(answer, details);
        return;
    }
    Response undone = signInFailure(answer, *signIn);
    if (!signIn->keyKeptBack())
        undone.error = "Could not fetch the account's details (" + undone.error + "); the sign-in was undone";
    // The sign-in's failure, not the transport's: its words say what became of it, the transport's
    // among them.
    undone.serverNotReached = false;
    // The sign-out drops the stored tokens whatever the server says.
    webApi.logout([callback, undone](const Response&) { callback(undone, UserDetails{}); }, {signIn, {}});
}

void Pellucor::Pimpl::getUserDetails(UserDetailsCallback callback)
{
    if (callback)
        fetchUserDetails(std::move(callback), std::make_shared<KeyringOperation>(), StoredDetails::WhenUnreachable);
}

void Pellucor::Pimpl::fetchUserDetails(UserDetailsCallback callback, const Operation& operation, StoredDetails stored)
{
    auto settled = std::make_shared<SettledDetails>();
    webApi.getUserInfo(
        [this, callback = std::move(callback), operation, settled](const Response& answer) {
            if (settled->pictureDue && answer.isSuccess())
                updateUserAvatar(settled->details, callback, operation);
            else
                callback(answer, settledFor(answer, *settled));
        },
        {operation, [appId = oauth.clientId, stored, settled](Response& answer) {
             settleUserDetails(appId, stored, answer, *settled);
         }});
}

void Pellucor::Pimpl::updateUserAvatar(const UserDetails& details, UserDetailsCallback callback,
                                       const Operation& operation)
{
    auto settled = std::make_shared<SettledDetails>();
    webApi.downloadFile(details.picture,
                        [callback = std::move(callback), settled](const Response& answer) {
                            callback(answer, settledFor(answer, *settled));
                        },
                        {operation, [appId = oauth.clientId, details, settled](Response& download) {
                             storePicture(appId, details, download, *settled);
                         }});
}

void Pellucor::Pimpl::logout(ResponseCallback callback)
{
    webApi.logout(
        [callback = std::move(callback)](const Response& response) {
            if (response.isSuccess())
                openDefaultBrowser(authBaseUrl() + "/oauth2/sessions/logout");
            if (callback)
                callback(response);
        },
        {nullptr, [](Response& response) {
             // The local session ends whatever the server says: the worker has already ended it in
             // the store, the user's details with its tokens; the picture goes too. A sign-out
             // whose end could not be stored leaves the session as it is.
             if (response.error != kSessionNotEnded)
                 deleteCachedAvatar();
         }});
}

RequestId Pellucor::Pimpl::getRegisteredSkusInternal(RegistrationsWithIdCallback callback)
{
    if (!callback)
        return 0;
    return webApi.getRegisteredSkus(
        [callback = std::move(callback)](const Response& response) {
            mapErrorResponse(
                response, [&](const Response& failure) { callback(failure, {}); },
                [&] {
                    const auto records = parseRegistrations(response.content);
                    if (!records) {
                        callback(plainResponse("Could not retrieve registered SKUs", 500), {});
                        return;
                    }
                    callback(plainResponse({}, response.statusCode), *records);
                });
        },
        {nullptr, [appId = oauth.clientId](Response& response) {
             // The product server refused the token: the session has ended, and its user with it.
             mapErrorResponse(
                 response,
                 [&](const Response& failure) {
                     if (serverEndedSession(failure))
                         forgetUserDetails(appId);
                 },
                 [] {});
         }});
}

// ---- Pellucor ----

// A request given up, queued or under way, answers with the text the public header promises.
static_assert(std::string_view(Pellucor::kRequestCancelled) == kCancelled);

Pellucor::Pellucor(const std::string& appId) : m_pimpl(std::make_unique<Pimpl>(appId)) {}

Pellucor::~Pellucor() = default;

void Pellucor::loginFromBrowser(UserDetailsCallback callback)
{
    if (callback)
        m_pimpl->loginFromBrowser(std::move(callback));
}

void Pellucor::logout(ResponseCallback callback) { m_pimpl->logout(std::move(callback)); }

void Pellucor::getUserDetails(UserDetailsCallback callback) { m_pimpl->getUserDetails(std::move(callback)); }

void Pellucor::cancelLoginFromBrowser() { m_pimpl->cancelLoginFromBrowser(); }

void Pellucor::cancelRequest(RequestId id) { m_pimpl->webApi.impl().cancelRequest(id); }

RequestId Pellucor::getRegisteredSkus(RegistrationsCallback callback)
{
    if (!callback)
        return 0;
    return m_pimpl->getRegisteredSkusInternal(
        [callback = std::move(callback)](const Response& response, const std::vector<RegistrationRecord>& records) {
            if (!response.isSuccess()) {
                callback(response, {});
                return;
            }
            std::vector<RegistrationDetails> list;
            list.reserve(records.size());
            for (const auto& record : records)
                list.push_back({record.sku, record.serial});
            callback(plainResponse({}, response.statusCode), list);
        });
}

bool Pellucor::waitsForKeyring() const { return m_pimpl->webApi.impl().waitsForKeyring(); }

int Pellucor::hasPendingResults() { return m_pimpl->webApi.pendingResults(); }

void Pellucor::processPendingResults()
{
    for (PendingResult& entry : m_pimpl->webApi.takeResults()) {
        // One faulty callback must not swallow the results behind it.
        try {
            if (entry.callback)
                entry.callback(entry.response);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "vesmar: a result callback threw: %s\n", error.what());
        } catch (...) {
            std::fprintf(stderr, "vesmar: a result callback threw\n");
        }
    }
}

} // namespace vantrix::vesmar
