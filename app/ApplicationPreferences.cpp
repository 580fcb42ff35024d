/*
 * Both accessors work on the application's own domain and keep no copy here; a switch is off for a
 * missing key, "true" or "1".
 */
#include "app/ApplicationPreferences.h"

#include "foundation/system/Preferences.h"

using VFoundation::SString;

SString ReadAppPreference(const char* key, const char* defaultValue)
{
    return VFoundation::GetPreferenceString(kApplicationIdentifier, key, defaultValue);
}

void WriteAppPreference(const char* key, const SString& value)
{
    VFoundation::SetPreferenceString(kApplicationIdentifier, key, value);
}

bool IsAppSwitchOn(const char* key) { return ReadAppPreference(key, "False") == "True"; }
