#pragma once

// The signed-in user's details in the session store ("USER_DETAILS") and the local copy of
// the profile picture ("avatar" + extension in the storage folder).

#include "lib/vesmar/Pellucor.h"

#include <string>

namespace vantrix::vesmar::internal {

// Reads the JSON form (also the user-info answer). Details without both names are the empty record.
UserDetails parseUserDetails(const std::string& text);
std::string userDetailsJson(const UserDetails& details);

void saveUserDetails(const std::string& appId, const UserDetails& details);
UserDetails loadUserDetails(const std::string& appId);
// The stored details when they describe the account of the stored session (StoredSession, the
// same "sub"); else the empty record. Details outlive the token they came with (another
// sign-in, a sign-in that failed), and must then name nobody.
UserDetails loadUserDetailsOfStoredSession(const std::string& appId);
// Clears the stored details of a session that ended, and then the picture they name. Nothing
// changes where the store cannot be written (its key not given yet).
void forgetUserDetails(const std::string& appId);

// ".gif", ".jpg" or ".png" for the three picture types; "" for anything else.
std::string avatarExtension(const std::string& contentType);
// storage folder + "avatar" + extension.
std::string avatarPath(const std::string& extension);
// True when the path is one of the three picture files of the storage folder and exists.
bool cachedAvatarExists(const std::string& path);
// Removes the picture files of the storage folder, and only those: never a path read
// from the stored record.
void deleteCachedAvatar();

} // namespace vantrix::vesmar::internal
