#pragma once

// The user-interface language: a table from the English text of every visible string to the
// text to show, loaded once at start-up from "<code>.zarnlang" in the languages folder. A key
// that the table lacks gives the empty text, so the English file maps every key to itself.
//
// Language file: <root><Language name="Language" languageName="…"><LanguagePair key="…"
// value="…"/>…</Language></root>. Keys match byte for byte; a repeated key takes its last value.

#include "foundation/core/VObject.h"
#include "foundation/text/SString.h"
#include "foundation/text/VString.h"

#include <map>
#include <string>

class Language : public VFoundation::VObject {
    V_DECLARE_CLASS(Language)

    // Language files larger than this are refused like unreadable ones.
    static constexpr int64_t kMaxFileBytes = 4 << 20;

    explicit Language(VFoundation::VClass* cls = nullptr);
    ~Language() override;

    // The table's text for the key; the shared empty text when the key is missing. Never fails
    // and logs nothing.
    VFoundation::VString Translate(const char* key) const;
    const VFoundation::SString& GetLanguageName() const { return m_languageName; }

    // Start-up: stores "en" under "LanguageType", reads the language file it names from the
    // languages folder (English when that file does not exist) and runs the self-check when
    // "TestLanguage" is "True". A file that cannot be read shows the message box and leaves
    // the table empty.
    void Load();
    // The same with the languages folder given.
    void LoadFromFolder(const VFoundation::SString& languagesFolder);

    // Saving writes "languageName"; loading reads it (kept when missing), empties the table
    // and adds every "LanguagePair" child in document order.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    // Logs every key of the fixed list of start-up texts that the table does not translate.
    void CheckTranslations();
    // Logs "Failed to get lang conv string!" and the key when the key translates to nothing.
    void CheckTranslation(const char* key);

    // The language every part of the user interface reads; published by start-up after Load.
    static Language* GetCurrent();
    static void SetCurrent(Language* language);

private:
    bool ReadFile(const VFoundation::SString& path);

    VFoundation::VString m_languageName;
    std::map<std::string, std::string> m_table;
};

// The current language's text for the key; empty when no language is current.
VFoundation::VString Translate(const char* key);
