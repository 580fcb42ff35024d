#pragma once

#include "foundation/text/SString.h"

#include <cstdint>
#include <map>
#include <vector>

namespace VFoundation {

// User settings, one GLib key file per domain: "$XDG_CONFIG_HOME/<domain>.conf" for the current
// user and "<first system config folder, normally /etc/xdg>/<domain>.conf" for any user.
// Every value sits in the group "[Preferences]" as text: strings as they are, integers in
// decimal and doubles as "%.8lf". Product installers write the same files, so every write
// takes the domain's lock, reads the file afresh, changes the one key and replaces the file
// atomically. A file is kept as the user made it: where a link stands in its place (a dotfile
// kept elsewhere), the regular file it leads to is replaced and the link stays; a file that
// exists keeps its mode; a file the user may not write (made read-only) and a link that leads
// to no regular file are not written. A read that finds nothing for the current user falls back
// to the any-user file.
// Reads keep a file parsed while it stays the same on disk (`PreferenceFileCache`).
//
// Nothing is reported to the caller: a write that cannot be made is dropped after one line on
// the diagnostic log, and a read falls back to its default.

void SetPreferenceString(const SString& domain, const SString& key, const SString& value);
void SetPreferenceInt(const SString& domain, const SString& key, int value);
SString GetPreferenceString(const SString& domain, const SString& key, const SString& defaultValue);
// A missing or non-integer value gives the default, which is also stored for later reads.
int GetPreferenceInt(const SString& domain, const SString& key, int defaultValue);
// The default travels as "%.8lf" text; nothing is stored.
double GetPreferenceDouble(const SString& domain, const SString& key, double defaultValue);

// Path keys: "a/b/c/d" names the domain "com.a.b" and the key "c.d" ("a/b" the empty key).
// The result is "com" followed by the components; empty for a key of fewer than two parts.
std::vector<SString> SplitPreferencePath(const SString& pathKey);
// Every string setting of the current user's domain whose key is the path's key followed by
// "." and more, listed under the rest of the key; every setting of the domain for a two-part
// path key.
std::map<SString, SString> GetPreferencesUnderPath(const SString& pathKey);
// Writes for the current user, or for any user (root only) when currentUser is false.
void SetPreferenceValueAtPath(const SString& pathKey, const SString& valueText, bool currentUser);
void SetPreferenceStringAtPath(const SString& pathKey, const SString& value, bool currentUser);

// A number that stays the same while no preference file read so far can have changed (see
// `PreferenceFileCache::Generation`): a setting read on every tick need not be read again while
// it stays.
uint64_t GetPreferencesGeneration();

// Removes what writes killed mid-way left beside the domain files, in the current user's folder
// and the machine-wide one: a replacement is written as ".<domain>.conf.zp-replacement-XXXXXX"
// (six letters or digits) and renamed over the file. Only such names of a domain that has our
// lock file beside it, only regular files, never through a link, and only while that lock is
// free: a writer in another process holds it for as long as its replacement exists. The user's
// own folder is looked in also where it is a link (a configuration kept among dotfiles). Any other
// name stays, such as the "<domain>.conf.backup" a user copied before editing the file by hand,
// or a "<domain>.conf.XXXXXX" that earlier versions wrote. Called once at start.
void RemoveInterruptedPreferenceWrites();

// The file that holds a domain's settings ("" when the domain is not a usable file name).
SString GetPreferenceFilePath(const SString& domain, bool currentUser);

} // namespace VFoundation
