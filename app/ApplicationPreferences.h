#pragma once

// The application's identity and its own preference domain: the keys the shell reads and the
// two small readers every part of the application uses for them.

#include "foundation/text/SString.h"

// Reverse-domain identifier of the application: its preference domain, the domain that the
// path keys beginning "zarnworks/zarnpellucor/" name, and the OAuth client id it signs in under.
inline constexpr const char* kApplicationIdentifier = "com.zarnworks.zarnpellucor";
inline constexpr const char* kApplicationName = "Zarn Pellucor";
inline constexpr const char* kVendorName = "Zarnworks";

// Keys of the application's domain.
inline constexpr const char* kDetailedErrorLogsKey = "ZRNPLEnableDetailedErrorLogs";
inline constexpr const char* kUseStagingApiKey = "ZarnworksUseStagingApi";
inline constexpr const char* kLanguageTypeKey = "LanguageType";
inline constexpr const char* kTestLanguageKey = "TestLanguage";

// The string stored under the key in the application's domain, or the default.
VFoundation::SString ReadAppPreference(const char* key, const char* defaultValue);
void WriteAppPreference(const char* key, const VFoundation::SString& value);
// Switches count only when they read exactly "True"; they are read anew at every call.
bool IsAppSwitchOn(const char* key);
