/*
 * Turns an English source text into the text to show, through a table read once from an XML
 * language file. Loading picks a language code, turns it into a path, falls back to English when
 * that file is missing, and lets the serializer call Serialize, which fills the table. Lookups
 * then go through the current language, a shared pointer that loading does not set: until
 * SetCurrent is called, the free Translate gives empty texts even if a table is loaded.
 */
#include "app/Language.h"

#include "app/ApplicationPreferences.h"
#include "app/LogFile.h"
#include "app/MessageBox.h"
#include "app/WellKnownPaths.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"

#include <glib.h>

#include <cctype>

using VFoundation::SerializationNode;
using VFoundation::SString;
using VFoundation::VString;

V_IMPLEMENT_CREATABLE_CLASS(Language, VFoundation::VObject)

namespace {

// Stands in wherever no usable code is found: no locale name, a code that is not plain, or a
// language without a file.
constexpr const char* kDefaultLanguageCode = "en";
constexpr const char* kLanguageExtension = "zarnlang";

// The texts of the start-up screens and dialogs, in the order the self-check logs them.
constexpr const char* kCheckedKeys[] = {
    "Retry",
    "Offline",
    "Online",
    "User name",
    "Password",
    "Yes",
    "No",
    "Done",
    "Cancel",
    "Next",
    "Skip",
    "Send",
    "Checking internet connection...",
    "An error has occurred while connecting",
    "Please check you have internet connectivity",
    "Please log in",
    "Logging in... please wait...",
    "Remember my details",
    "Log in",
    "I don't have an Vantrix Profile user account",
    "I forgot my password!",
    "Please enter a password",
    "Please enter a username",
    "An error has occurred, please check that",
    "your username and password are valid",
    "you have an active internet connection",
    "Language",
    "Preferences",
    "Language Changed?",
    "You must restart Zarn Pellucor to apply the language change~Would you like to restart now?",
    "Status",
    "Logged in as",
    "Not logged in",
    "Name",
    "Version",
    "System scan in progress...",
    "We are currently scanning your system, this should only take a moment...",
    "Scanning",
    "Vantrix profile user name",
    "Contact email address",
    "Message",
    "Details",
    "Sending request... please wait...",
    "Support Request",
    "Your support request has been submitted and will be handled shortly",
    "You have an existing ticket in our support system. We will contact you soon",
    "An error was encounted. Please try again later, or via our website",
    "Awaiting scan...",
    "Software not installed properly!! Please reinstall!!",
    "Checking for updated definition files",
    "Checking for Zarn Pellucor updates",
    "Checking for update to",
    "Please choose a download location",
    "Updates include beta versions",
    "Download location",
    "Zarn Pellucor Update",
    "Install and Restart",
    "Downloading Update",
    "Something went wrong!",
    "Success!",
    "The download did not complete properly. Please try again later!",
    "Please check that you have typed it properly",
    "Downloading",
    "Later...",
    "UnableToLaunch",
    "Updates",
    "Checking status of files already downloaded...",
    "Downloaded",
    "Number of downloads",
    "Beta",
    "Check complete",
    "All software is up to date",
    "Help",
    "Products",
    "User",
    "Help",
    "View",
    "Downloads",
};

// Not owned: SetCurrent only stores the pointer and deletes nothing, so whoever created the object
// must keep it alive while it is current.
Language* g_currentLanguage = nullptr;

// "Automatic": the first two letters of the user's locale ("en_GB.UTF-8" gives "en").
SString SystemLanguageCode()
{
    // GLib lists the names in order of preference, so the first is the user's own choice. In the
    // plain "C" locale it is "C", which gives "c" and, unless such a file exists, ends at the
    // English one.
    const gchar* const* names = g_get_language_names();
    SString code = names && names[0] ? SString(names[0]).Left(2) : SString(kDefaultLanguageCode);
    return code.MakeLower();
}

// A language code names a file in the languages folder: letters, digits, '-' and '_' only.
bool IsPlainCode(const SString& code)
{
    // The loop finds nothing to refuse in an empty code, so without this test it would pass as
    // plain.
    if (code.IsEmpty())
        return false;
    // The cast matters: isalnum is undefined for negative values other than EOF, which the bytes
    // of non-ASCII characters are where char is signed.
    for (const char c : code.Str())
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return false;
    return true;
}

SString LanguageFilePath(const SString& folder, const SString& code)
{
    // The code has passed IsPlainCode or is the default, so it brings no dot or slash of its own
    // into the path.
    return folder.WithPathComponent(code).WithExtension(kLanguageExtension);
}

} // namespace

Language::Language(VFoundation::VClass* cls) : VObject(ThisClassOr(cls)), m_languageName("en") {}

Language::~Language()
{
    // Only the current language clears the pointer; destroying another one leaves it in place.
    // Without this, the free Translate would read a destroyed object.
    if (g_currentLanguage == this)
        g_currentLanguage = nullptr;
}

VString Language::Translate(const char* key) const
{
    // A null key is looked up as the empty text, since a std::string cannot be built from null.
    // find, unlike operator[], adds no entry for a missing key.
    const auto found = m_table.find(key ? key : "");
    if (found == m_table.end())
        return VString(*VString::EmptyString());
    return VString(SString(found->second));
}

void Language::Load() { LoadFromFolder(LanguagesPath()); }

void Language::LoadFromFolder(const SString& languagesFolder)
{
    WriteAppPreference(kLanguageTypeKey, kDefaultLanguageCode);
    SString code = ReadAppPreference(kLanguageTypeKey, "Automatic");
    if (code == "Automatic")
        code = SystemLanguageCode();
    // Checked after the locale has been resolved, so a code from either source is vetted before it
    // becomes part of a path.
    if (!IsPlainCode(code))
        code = kDefaultLanguageCode;

    SString path = LanguageFilePath(languagesFolder, code);
    // Only a missing file leads to English: with no "de.zarnlang", "de" reads "en.zarnlang". A
    // file that exists but fails to load goes to the message box below.
    if (!VFoundation::PathExists(path))
        path = LanguageFilePath(languagesFolder, kDefaultLanguageCode);
    if (!ReadFile(path)) {
        // No language is current yet during start-up, so the title stays English.
        ShowMessageBox("Something went wrong!",
                       "We have failed to locate the default language tools. This probably means that your "
                       "installation is corrupt. Please re-install to continue");
    }
    // Runs after a failed load too; with an empty table, each checked key is then logged.
    if (IsAppSwitchOn(kTestLanguageKey))
        CheckTranslations();
}

bool Language::ReadFile(const SString& path)
{
    // The size is tested before parsing, so an oversized file is never read into nodes. A file of
    // exactly 4194304 bytes is still accepted.
    const int64_t size = VFoundation::GetFileSize(path);
    if (size < 0 || size > kMaxFileBytes)
        return false;
    SerializationNode root("root", "", 1);
    if (!VFoundation::LoadXMLFile(path, &root))
        return false;
    // Calls back into Serialize below with the "Language" child, which is where the table is
    // filled.
    root.SerializeChildObject("Language", *this, VFoundation::kSerializeLoad);
    return true;
}

void Language::Serialize(SerializationNode* node, int direction)
{
    // The pairs are not written, only the name.
    if (VFoundation::IsSaving(direction)) {
        node->SetAttribute("languageName", m_languageName);
        return;
    }
    node->SerializeAttribute("languageName", m_languageName, direction);
    // Emptied first, so that a second load keeps no keys of the language before it.
    m_table.clear();
    // Assigning through operator[] lets a later pair replace an earlier one with the same key;
    // insert would keep the first.
    for (SerializationNode* pair : node->GetChildrenOfType("LanguagePair"))
        m_table[pair->GetAttribute("key").Str()] = pair->GetAttribute("value").Str();
}

void Language::CheckTranslations()
{
    // "Help" is in the list twice, so when it lacks a translation it is logged twice.
    for (const char* key : kCheckedKeys)
        CheckTranslation(key);
}

void Language::CheckTranslation(const char* key)
{
    // Asks this object's own table, so the check works before the language is made current. A key
    // mapped to an empty value counts as untranslated, just like a missing one.
    if (!Translate(key).IsEmpty())
        return;
    LogFile::WriteApplicationLine("Failed to get lang conv string!");
    LogFile::WriteApplicationLine(key ? key : "");
}

Language* Language::GetCurrent() { return g_currentLanguage; }

void Language::SetCurrent(Language* language) { g_currentLanguage = language; }

VString Translate(const char* key)
{
    // Start-up code may ask for texts before any language is current, hence the null test.
    const Language* language = Language::GetCurrent();
    return language ? language->Translate(key) : VString(*VString::EmptyString());
}
