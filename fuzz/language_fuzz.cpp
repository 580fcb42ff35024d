// Fuzz target: language files, which a user may edit or replace. Whatever the text, a file that
// parses loads into a table that says only what the file says: with one language element a key
// of its pairs translates to the value of the key's last pair (or to nothing when that element is
// not the one loaded); with several, to a value the file gives that key or nothing; and a key no
// pair names translates to nothing.

#include "app/Language.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace {

void Require(bool holds, const char* what, const std::string& key)
{
    if (holds)
        return;
    std::fprintf(stderr, "language_fuzz: %s (key \"%s\")\n", what, key.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    if (text.find('\0') != std::string::npos)
        return 0;
    VFoundation::SerializationNode root("root", "", 1);
    if (!VFoundation::LoadXMLString(VFoundation::SString(text), &root))
        return 0;
    Language language;
    root.SerializeChildObject("Language", language, VFoundation::kSerializeLoad);

    const auto elements = root.GetChildrenOfType("Language");
    std::map<std::string, std::set<std::string>> offered;
    std::map<std::string, std::string> last; // of the first element
    for (size_t i = 0; i < elements.size(); ++i) {
        for (VFoundation::SerializationNode* pair : elements[i]->GetChildrenOfType("LanguagePair")) {
            const std::string key = pair->GetAttribute("key").Str(), value = pair->GetAttribute("value").Str();
            offered[key].insert(value);
            if (i == 0)
                last[key] = value;
        }
    }
    for (const auto& [key, values] : offered) {
        const std::string shown = language.Translate(key.c_str()).Str();
        // Empty when the element was not the one loaded (its name is not "Language").
        if (elements.size() == 1)
            Require(shown.empty() || shown == last[key], "a key does not translate to its last pair's value", key);
        else
            Require(shown.empty() || values.count(shown) == 1, "a key translates to a value the file never gave it",
                    key);
    }
    const std::string stranger = "\x01 a key no file holds";
    if (offered.count(stranger) == 0)
        Require(language.Translate(stranger.c_str()).IsEmpty(), "an unknown key translates to something", stranger);
    return 0;
}
