/*
 * Turns the user details record into JSON and back, keeps it in the session store, and ties a
 * picture's content type to one of three fixed file names in the storage folder. A save goes
 * through userDetailsJson into the record, and a load brings the same text back through
 * parseUserDetails. Where the details must belong to the stored session, that session is read as
 * well and the two accounts are compared. No state is held here between calls.
 */
#include "lib/vesmar/internal/UserDetailsStore.h"

#include "lib/vesmar/internal/Json.h"
#include "lib/vesmar/internal/SessionStore.h"
#include "lib/vesmar/internal/StoredSession.h"
#include "lib/vesmar/internal/Utils.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vantrix::vesmar::internal {

namespace {

// Both loops over the picture files walk this list, and avatarExtension returns the same three
// endings: a type added there alone would be neither found nor deleted.
constexpr const char* kExtensions[] = {".gif", ".jpg", ".png"};

UserDetails::TimePoint timeMember(const nlohmann::json& object, const char* name)
{
    return UserDetails::TimePoint(std::chrono::seconds(intMember(object, name)));
}

long long seconds(UserDetails::TimePoint time) { return time.time_since_epoch().count(); }

} // namespace

UserDetails parseUserDetails(const std::string& text)
{
    const nlohmann::json json = parseJson(text);
    UserDetails details;
    details.sub = stringMember(json, "sub");
    details.email = stringMember(json, "email");
    details.given_name = stringMember(json, "given_name");
    details.family_name = stringMember(json, "family_name");
    details.picture = stringMember(json, "picture");
    details.picture_updated_at = timeMember(json, "picture_updated_at");
    details.cached_picture_path = stringMember(json, "cached_picture_path");
    details.cached_picture_last_update_date = timeMember(json, "cached_picture_last_update_date");
    details.updated_at = timeMember(json, "updated_at");
    // One empty name empties the whole record, sub included, so loadUserDetailsOfStoredSession
    // then takes it for nobody's.
    if (details.given_name.empty() || details.family_name.empty())
        return {};
    return details;
}

std::string userDetailsJson(const UserDetails& details)
{
    return dumpJson(nlohmann::json{
        {"sub", details.sub},
        {"email", details.email},
        {"given_name", details.given_name},
        {"family_name", details.family_name},
        {"picture", details.picture},
        {"picture_updated_at", seconds(details.picture_updated_at)},
        {"cached_picture_path", details.cached_picture_path},
        {"cached_picture_last_update_date", seconds(details.cached_picture_last_update_date)},
        {"updated_at", seconds(details.updated_at)},
    });
}

void saveUserDetails(const std::string& appId, const UserDetails& details)
{
    saveSessionRecord(appId, userDetailsJson(details), kUserDetailsRecord);
}

UserDetails loadUserDetails(const std::string& appId)
{
    return parseUserDetails(readSessionRecord(appId, kUserDetailsRecord));
}

UserDetails loadUserDetailsOfStoredSession(const std::string& appId)
{
    UserDetails details = loadUserDetails(appId);
    const std::string sessionSub = StoredSession::read(appId).subject();
    // subject() is "" where no session is stored, so without the first test a record lacking its
    // sub would match a signed-out store.
    if (details.sub.empty() || details.sub != sessionSub)
        return {};
    return details;
}

void forgetUserDetails(const std::string& appId)
{
    if (saveSessionRecord(appId, "", kUserDetailsRecord))
        deleteCachedAvatar();
}

std::string avatarExtension(const std::string& contentType)
{
    if (contentType == "image/gif")
        return ".gif";
    if (contentType == "image/jpeg")
        return ".jpg";
    if (contentType == "image/png")
        return ".png";
    return {};
}

std::string avatarPath(const std::string& extension) { return storageFolder() + "avatar" + extension; }

bool cachedAvatarExists(const std::string& path)
{
    for (const char* extension : kExtensions) {
        struct stat info;
        // The whole path must equal a built one, so a stored path cannot point the check
        // elsewhere. lstat does not follow links: a symbolic link under the picture's name counts
        // as absent.
        if (path == avatarPath(extension))
            return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }
    return false;
}

void deleteCachedAvatar()
{
    // Without a folder the built paths would be relative, such as "avatar.gif", and the unlinks
    // would hit the working directory.
    if (storageFolder().empty())
        return;
    for (const char* extension : kExtensions)
        unlink(avatarPath(extension).c_str());
}

} // namespace vantrix::vesmar::internal
