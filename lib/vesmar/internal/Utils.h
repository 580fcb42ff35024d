#pragma once

// Small free functions the account library shares: its storage folder and file calls, text
// helpers, percent-encoding, the default browser, its own preference domain (staging switch,
// server addresses, trusted certificate authorities) and the library version.

#include <string>
#include <string_view>
#include <vector>

namespace vantrix::vesmar::internal {

// Reverse-domain name of the library: the name of its storage folder and of its preference
// domain. Every program carrying the library shares both, so it must never change.
inline constexpr const char* kLibraryIdentifier = "com.zarnworks.vesmar";

// Preference keys of the library's own domain.
inline constexpr const char* kStagingSwitchKey = "VantrixVesmarUseStagingApi";
inline constexpr const char* kAuthBaseUrlKey = "VantrixVesmarAuthBaseUrl";
inline constexpr const char* kAuthStagingBaseUrlKey = "VantrixVesmarAuthStagingBaseUrl";
inline constexpr const char* kRegistrationsBaseUrlKey = "VantrixVesmarRegistrationsBaseUrl";
inline constexpr const char* kRegistrationsStagingBaseUrlKey = "VantrixVesmarRegistrationsStagingBaseUrl";
inline constexpr const char* kCaFileKey = "VantrixVesmarCaFile";

// Names a run configuration: a key file (group "Preferences") that a program's launcher writes
// to point it at local stand-in services without touching the user's preference files. Its keys
// win over the library's preference file. Zarn Pellucor's `make run` sets it.
inline constexpr const char* kRunConfigurationVariable = "ZARNPELLUCOR_RUN_CONFIG";

// "<user data folder>/com.zarnworks.vesmar/" (XDG_DATA_HOME, else ~/.local/share). Ends with
// "/" so file names can be appended. Empty when no home folder can be found at all.
std::string storageFolder();

// Creates the folder and any missing parents (new folders 0700: the folder holds the
// session store). True when it exists afterwards; false on failure or non-UTF-8 text.
bool createDirectory(const std::string& path);

// Removes a file, or a folder with everything in it (symbolic links are not followed).
// Failures, a missing item included, are ignored.
void removeFile(const std::string& path);

// The whole file, byte for byte; "" when it cannot be opened.
std::string readFileContents(const std::string& path);

// A copy without any of the six ASCII white-space characters, wherever they stand.
std::string trim(std::string_view text);

// Pieces between delimiters; inner and leading empty pieces stay, a trailing delimiter adds
// none, "" gives no piece.
std::vector<std::string> splitString(std::string_view text, char delimiter);

// RFC 3986 percent-encoding: unreserved characters kept, every other byte as %XX (upper case).
std::string urlEncode(std::string_view text);

// Opens an http(s) address with the desktop's default handler. Other schemes are refused:
// the address may be built from outside input, and file: or custom schemes could start programs.
void openDefaultBrowser(const std::string& url);

// The text stored under the key in the library's preference domain; "" when absent.
std::string readStagingSwitch(const std::string& key);

// Any value of the library's preference domain ("" when absent); same store as above. The run
// configuration, when one is named and holds the key, wins over the preference file.
std::string readLibraryPreference(const std::string& key);

// The key's text in the run configuration. False when no run configuration is named, the key is
// absent, or the file cannot be read (reported once on standard error).
bool readRunConfiguration(const std::string& key, std::string& value);

// Path of the library's preference file (a GLib key file, group "Preferences").
std::string libraryPreferenceFile();

// "0x10000".
std::string libraryVersionText();

// Base addresses (no trailing "/"), staging ones when the switch reads exactly "True".
// Configured in the preference domain; compiled-in defaults otherwise. Read at every call.
std::string authBaseUrl();
std::string registrationsBaseUrl();

// Certificate-authority file that server certificates are verified against instead of the
// system's trust store ("" = the system's store). Verification itself is never switched off.
std::string caFile();

} // namespace vantrix::vesmar::internal
