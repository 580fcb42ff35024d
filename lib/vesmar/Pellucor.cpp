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

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string_view>

namespace vantrix::vesmar {

using namespace internal;

namespace {

constexpr size_t kMaxPictureBytes = 4u << 20;

Response plainResponse(std::string error, int statusCode)
{
    return Response{{}, std::move(error), "text/plain", statusCode};
}

// A failed answer of the transport itself: no HTTP exchange took place. The library's own
// verdicts (a token disowned, none held) carry status 0 as well, but say the session is gone.
bool serverUnreachable(const Response& failure)
{
    return failure.statusCode == 0 && failure.error != kLoginFailed && failure.error != kNotSignedIn;
}

// An answer of the server that no session is signed in any more (the words of a refused token).
bool serverEndedSession(const Response& failure)
{
    return failure.statusCode != 0 && (failure.statusCode == 401 || failure.error == kNotSignedIn);
}

// A sign-in's failure as the user is to read it: never without words.
Response withWords(Response failure)
{
    if (failure.error.empty())
        failure.error = failure.statusCode == 0 ? std::string(kLoginFailed)
                                                : std::string(kLoginFailed) + " (server answered " +
                                                      std::to_string(failure.statusCode) + ")";
    return failure;
}

bool isHttpsAddress(const std::string& url)
{
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size())
        return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i])
            return false;
    return true;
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
    void handleLoginResult(const UserDetailsCallback& callback, const Response& response);
    void finishSignIn(const UserDetailsCallback& callback, const Response& response);
    void getUserDetails(UserDetailsCallback callback);
    void updateUserAvatar(const UserDetails& details, UserDetailsCallback callback);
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
    // Whether an unreachable server is answered with the stored details (of the stored
    // session's account only). A sign-in takes only fresh ones.
    enum class StoredDetails { WhenUnreachable, Never };

    void finishUserDetails(const UserDetailsCallback& callback, const Response& response, StoredDetails stored);
    void storePicture(const UserDetails& details, const UserDetailsCallback& callback, const Response& download);
};

void Pellucor::Pimpl::loginFromBrowser(UserDetailsCallback callback)
{
    const std::uint64_t signIn = ++signInsAsked;
    // Sign out first: a new sign-in must not mix with the tokens of an earlier one.
    webApi.logout([this, signIn, callback = std::move(callback)](const Response& signedOut) {
        // The worker has ended the local session whatever the server said: its user goes too, or
        // the details would name that user beside the next sign-in's tokens. (A session whose end
        // could not be stored keeps its user: the store refuses this write for the same reason.)
        forgetUserDetails(oauth.clientId);
        // Given up while it signed out: the browser is not opened.
        if (signIn <= signInsCancelled) {
            callback(plainResponse(Pellucor::kSignInCancelled, 0), UserDetails{});
            return;
        }
        mapErrorResponse(
            signedOut, [&callback](const Response& failure) { callback(withWords(failure), UserDetails{}); },
            [this, &callback] {
                oauth.startCodeFlow(
                    [this, callback](const Response& exchanged) { handleLoginResult(callback, exchanged); });
            });
    });
}

void Pellucor::Pimpl::cancelLoginFromBrowser()
{
    signInsCancelled = signInsAsked;
    oauth.cancelCodeFlow(Pellucor::kSignInCancelled);
}

void Pellucor::Pimpl::handleLoginResult(const UserDetailsCallback& callback, const Response& response)
{
    mapErrorResponse(
        response, [&callback](const Response& failure) { callback(withWords(failure), UserDetails{}); },
        [this, &callback] {
            webApi.getUserInfo([this, callback](const Response& answer) { finishSignIn(callback, answer); });
        });
}

// A sign-in ends with the user's details or not at all: tokens without them would be a session
// the caller was told had failed, and the next start would sign that account in.
void Pellucor::Pimpl::finishSignIn(const UserDetailsCallback& callback, const Response& response)
{
    finishUserDetails(
        [this, callback](const Response& answer, const UserDetails& details) {
            if (answer.isSuccess()) {
                callback(answer, details);
                return;
            }
            Response undone = withWords(answer);
            undone.error = "Could not fetch the account's details (" + undone.error + "); the sign-in was undone";
            // The sign-out drops the stored tokens whatever the server says.
            webApi.logout([callback, undone](const Response&) { callback(undone, UserDetails{}); });
        },
        response, StoredDetails::Never);
}

void Pellucor::Pimpl::getUserDetails(UserDetailsCallback callback)
{
    if (!callback)
        return;
    webApi.getUserInfo([this, callback = std::move(callback)](const Response& response) {
        finishUserDetails(callback, response, StoredDetails::WhenUnreachable);
    });
}

void Pellucor::Pimpl::finishUserDetails(const UserDetailsCallback& callback, const Response& response,
                                        StoredDetails useStored)
{
    const std::string& appId = oauth.clientId;
    mapErrorResponse(
        response,
        [&](const Response& failure) {
            // Unreachable: the details stored earlier still describe the user of the held session.
            if (useStored == StoredDetails::WhenUnreachable && serverUnreachable(failure)) {
                UserDetails stored = loadUserDetailsOfStoredSession(appId);
                if (!stored.email.empty()) {
                    callback(Response{}, stored);
                    return;
                }
            }
            // A disowned token is gone from the store already; the details of its user go too.
            if (failure.error == kLoginFailed)
                forgetUserDetails(appId);
            callback(failure, UserDetails{});
        },
        [&] {
            UserDetails details = parseUserDetails(response.content);
            // The cached picture is the stored user's: it stands for this one only if that is the same account.
            if (const UserDetails stored = loadUserDetails(appId); stored.sub == details.sub) {
                details.cached_picture_path = stored.cached_picture_path;
                details.cached_picture_last_update_date = stored.cached_picture_last_update_date;
            }
            if (details.email.empty() || details.given_name.empty() || details.family_name.empty()) {
                callback(plainResponse("Error retrieving user details", 0), UserDetails{});
                return;
            }
            if (details.picture.empty()) {
                deleteCachedAvatar();
            } else if (details.cached_picture_last_update_date != details.picture_updated_at ||
                       !cachedAvatarExists(details.cached_picture_path)) {
                updateUserAvatar(details, callback);
                return;
            }
            saveUserDetails(appId, details);
            callback(plainResponse({}, 200), details);
        });
}

void Pellucor::Pimpl::updateUserAvatar(const UserDetails& details, UserDetailsCallback callback)
{
    // Only an https address is fetched: the address comes from the server's answer.
    if (!isHttpsAddress(details.picture)) {
        storePicture(details, callback, plainResponse("Not an https address", 0));
        return;
    }
    webApi.downloadFile(details.picture, [this, details, callback = std::move(callback)](const Response& download) {
        storePicture(details, callback, download);
    });
}

void Pellucor::Pimpl::storePicture(const UserDetails& details, const UserDetailsCallback& callback,
                                   const Response& download)
{
    const std::string extension = avatarExtension(download.contentType);
    if (!download.isSuccess() || extension.empty() || download.content.size() > kMaxPictureBytes) {
        // A picture that cannot be had is no reason to withhold the user's details.
        saveUserDetails(oauth.clientId, details);
        callback(plainResponse({}, 200), details);
        return;
    }
    UserDetails updated = details;
    updated.cached_picture_path = avatarPath(extension);
    updated.cached_picture_last_update_date = details.picture_updated_at;
    deleteCachedAvatar();
    createDirectory(storageFolder());
    file_utils::saveContentsToFileLocked(updated.cached_picture_path, download.content);
    saveUserDetails(oauth.clientId, updated);
    callback(plainResponse({}, 200), updated);
}

void Pellucor::Pimpl::logout(ResponseCallback callback)
{
    webApi.logout([this, callback = std::move(callback)](const Response& response) {
        // The local session ends whatever the server says: the worker has already dropped the
        // tokens; the user's details and picture go too. A sign-out whose end could not be stored
        // leaves the session as it is.
        if (response.error != kSessionNotEnded) {
            deleteCachedAvatar();
            saveUserDetails(oauth.clientId, UserDetails{});
        }
        if (response.isSuccess())
            openDefaultBrowser(authBaseUrl() + "/oauth2/sessions/logout");
        if (callback)
            callback(response);
    });
}

RequestId Pellucor::Pimpl::getRegisteredSkusInternal(RegistrationsWithIdCallback callback)
{
    if (!callback)
        return 0;
    return webApi.getRegisteredSkus([this, callback = std::move(callback)](const Response& response) {
        mapErrorResponse(
            response,
            [&](const Response& failure) {
                // The product server refused the token: the session has ended, and its user with it.
                if (serverEndedSession(failure))
                    forgetUserDetails(oauth.clientId);
                callback(failure, {});
            },
            [&] {
                const auto records = parseRegistrations(response.content);
                if (!records) {
                    callback(plainResponse("Could not retrieve registered SKUs", 500), {});
                    return;
                }
                callback(plainResponse({}, response.statusCode), *records);
            });
    });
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
