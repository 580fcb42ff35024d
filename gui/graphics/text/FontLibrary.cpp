/*
 * Turns font names into Pango descriptions through fontconfig, and holds the configuration and
 * font map behind them. FindPostScriptName finds the face a name stands for, and Describe makes a
 * sized description from a PostScript name; both look in a cache first and ask fontconfig only on
 * a miss. Configure and Release swap or drop the configuration and the map, then empty the caches,
 * because an answer holds only for the configuration it came from. Neither call is needed before
 * use: the getters fall back to the process's current configuration and build the map on demand.
 */
#include "gui/graphics/text/FontLibrary.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

using VFoundation::SString;

namespace VCtrl {

namespace {

// Size given to a font asked for at 0 or less: the platform's default point size.
constexpr int kDefaultFontSize = 12;

// A described face, kept: skins make hundreds of fonts from a handful of names, and each lookup
// lists the installed faces through fontconfig.
struct DescribedFace {
    // Handed out only as copies; ForgetAnswers frees it.
    PangoFontDescription* description = nullptr; // owned
    // Also true when bold was not asked for, as DescribeFace starts it at !bold.
    bool boldFound = false;
};

struct LibraryState {
    FcConfig* config = nullptr; // our reference, or null while the process's current one is used
    // Owned. Null until GetFontMap or Configure makes one, and again after Release.
    PangoFontMap* fontMap = nullptr;
    // Answers of FindPostScriptName and Describe for the configuration in use; emptied when it
    // changes. Fonts may be made on any thread.
    std::mutex answersLock;
    // By the name as asked. An empty value is an answer too, so an unknown name is not looked up
    // again.
    std::map<std::string, SString> postScriptNames;
    // By PostScript name, size as asked and bold: sizes 0 and 12 make two entries with equal
    // descriptions.
    std::map<std::tuple<std::string, int, bool>, DescribedFace> faces;
};

LibraryState& State()
{
    static LibraryState* state = new LibraryState(); // outlives every static that may still draw text
    return *state;
}

// unique_ptr skips its deleter for a null pointer, so results that may be null can be wrapped
// unchecked.
struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;
using ObjectSetPtr = std::unique_ptr<FcObjectSet, ObjectSetDeleter>;

const FcChar8* AsFc(const SString& text) { return reinterpret_cast<const FcChar8*>(text.c_str()); }

// The string fontconfig hands back belongs to the pattern and is not freed here. An index past the
// last value gives an empty text, which ends the inner loop of MatchFamily.
SString GetString(FcPattern* pattern, const char* object, int index = 0)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, index, &value) != FcResultMatch || !value)
        return SString();
    return SString(reinterpret_cast<const char*>(value));
}

// Family names compare as fontconfig compares them: without case and without blanks.
bool SameFamily(const char* a, const char* b)
{
    // Blanks are skipped before the end test, so trailing ones do not count: "DejaVu Sans" equals
    // "dejavusans ", while "Menlo" and "Menlo2" differ because one ends first.
    for (;;) {
        while (*a == ' ')
            ++a;
        while (*b == ' ')
            ++b;
        if (!*a || !*b)
            return !*a && !*b;
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
        ++a;
        ++b;
    }
}

// The installed faces whose object (a PostScript or full name) is the text.
FontSetPtr ListFacesWith(const char* object, const SString& text)
{
    PatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), object, AsFc(text));
    // A listed pattern holds only the objects named here, so a caller that needs another one must
    // add it to this list. The null pointer ends the arguments.
    ObjectSetPtr objects(FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_WIDTH,
                                          static_cast<char*>(nullptr)));
    return FontSetPtr(FcFontList(FontLibrary::GetConfig(), pattern.get(), objects.get()));
}

// Borrowed from the set, which must outlive it. Among several matches the first listed wins.
FcPattern* FirstFace(const FontSetPtr& set) { return set && set->nfont > 0 ? set->fonts[0] : nullptr; }

// The face fontconfig picks for a family name, when that name (or an alias the configuration
// binds to it firmly) really names it; a face picked only as a weak default is no answer.
PatternPtr MatchFamily(const SString& family)
{
    FcConfig* config = FontLibrary::GetConfig();
    PatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, AsFc(family));
    // FcFontMatch expects both substitutions to have run. This one also adds the configured
    // aliases to the family list that is walked below.
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(config, pattern.get(), &result));
    if (!match)
        return nullptr;
    FcValue value;
    FcValueBinding binding;
    // fontconfig picks some face for almost any name, so the pick counts only if one of its
    // families is bound more firmly than weak in the list. With "Tahoma" tied firmly to "DejaVu
    // Sans", that face is accepted; had it come in only as a weak default, the result would be
    // null.
    for (int i = 0; FcPatternGetWithBinding(pattern.get(), FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
        if (binding == FcValueBindingWeak || value.type != FcTypeString)
            continue;
        const char* asked = reinterpret_cast<const char*>(value.u.s);
        // A face can carry several family names, for instance in several languages.
        for (int j = 0;; ++j) {
            const SString found = GetString(match.get(), FC_FAMILY, j);
            if (found.IsEmpty())
                break;
            if (SameFamily(asked, found.c_str()))
                return match;
        }
    }
    return nullptr;
}

// Whether the family has a face at least as heavy as bold.
bool FamilyHasBoldFace(const SString& family)
{
    // Listing applies no aliases, so the family must be an installed one; DescribeFace passes a
    // name already resolved.
    PatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, AsFc(family));
    ObjectSetPtr objects(FcObjectSetBuild(FC_WEIGHT, static_cast<char*>(nullptr)));
    FontSetPtr faces(FcFontList(FontLibrary::GetConfig(), pattern.get(), objects.get()));
    for (int i = 0; faces && i < faces->nfont; ++i) {
        int weight = 0;
        // A black face (210) counts as bold, a demi-bold one (180) does not, since FC_WEIGHT_BOLD
        // is 200.
        if (FcPatternGetInteger(faces->fonts[i], FC_WEIGHT, 0, &weight) == FcResultMatch && weight >= FC_WEIGHT_BOLD)
            return true;
    }
    return false;
}

// The family the configuration really uses for a description: the face it would pick.
SString ResolvedFamily(const SString& family)
{
    // Unlike MatchFamily, this accepts a weak default as well, because the text will be drawn in
    // that face anyway. No match gives an empty name, and DescribeFace then looks for no bold
    // face.
    FcConfig* config = FontLibrary::GetConfig();
    PatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, AsFc(family));
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(config, pattern.get(), &result));
    return match ? GetString(match.get(), FC_FAMILY) : SString();
}

// Others who hold a reference to the old map keep it alive. A null config leaves the new map on
// the process's current configuration.
void ReplaceFontMap(FcConfig* config)
{
    LibraryState& state = State();
    if (state.fontMap)
        g_object_unref(state.fontMap);
    // The FreeType kind is built on fontconfig, which the cast below relies on.
    state.fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (config)
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(state.fontMap), config); // takes its own reference
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(state.fontMap), FontLibrary::kResolution);
}

// Takes the lock itself, so the caller must not hold it: std::mutex is not recursive.
void ForgetAnswers(LibraryState& state)
{
    std::lock_guard<std::mutex> lock(state.answersLock);
    state.postScriptNames.clear();
    // The map holds plain pointers, which clear() alone would leak.
    for (auto& [key, face] : state.faces)
        pango_font_description_free(face.description);
    state.faces.clear();
}

// Goes from the strictest reading to the loosest: a PostScript name, then a full name, then a
// family name. The family comes last because only that step follows aliases.
SString LookUpPostScriptName(const SString& name)
{
    for (const char* object : {FC_POSTSCRIPT_NAME, FC_FULLNAME}) {
        const FontSetPtr faces = ListFacesWith(object, name);
        if (FcPattern* face = FirstFace(faces))
            return GetString(face, FC_POSTSCRIPT_NAME);
    }
    PatternPtr match = MatchFamily(name);
    return match ? GetString(match.get(), FC_POSTSCRIPT_NAME) : SString();
}

// The caller frees the result. A size of 14 is stored as 14 * 1,024 = 14,336, and a size of 0 as
// 12,288.
PangoFontDescription* DescribeFace(const SString& postScriptName, int size, bool bold, bool& boldFound)
{
    boldFound = !bold;
    PangoFontDescription* description = nullptr;
    SString family;
    FontSetPtr faces = ListFacesWith(FC_POSTSCRIPT_NAME, postScriptName);
    if (FcPattern* face = FirstFace(faces)) {
        // FALSE leaves out the size, which is set below for both branches.
        description = pango_fc_font_description_from_pattern(face, FALSE);
        family = GetString(face, FC_FAMILY);
    } else {
        // The description keeps the name as asked and leaves the substitution to Pango; the
        // resolved family serves only the search for a bold face.
        description = pango_font_description_new();
        pango_font_description_set_family(description, postScriptName.c_str());
        family = ResolvedFamily(postScriptName);
    }
    // Absolute size: drawing units, whatever resolution a Pango context is later given.
    pango_font_description_set_absolute_size(description, (size > 0 ? size : kDefaultFontSize) * PANGO_SCALE);
    // The weight is changed only when such a face exists. Otherwise the description stays regular
    // and boldFound stays false, which tells the caller that bold is missing.
    if (bold && !family.IsEmpty() && FamilyHasBoldFace(family)) {
        pango_font_description_set_weight(description, PANGO_WEIGHT_BOLD);
        boldFound = true;
    }
    return description;
}

} // namespace

// The new configuration is finished before the state is touched, so a failure destroys only the
// new one.
bool FontLibrary::Configure(const SString& baseFile, const std::vector<SString>& extraFiles)
{
    FcConfig* config = nullptr;
    if (baseFile.IsEmpty()) {
        config = FcInitLoadConfig();
    } else {
        // Starts without any rules, so that baseFile stands in for the system's configuration
        // instead of adding to it.
        config = FcConfigCreate();
        if (config && !FcConfigParseAndLoad(config, AsFc(baseFile), FcTrue)) {
            FcConfigDestroy(config);
            return false;
        }
    }
    if (!config)
        return false;
    for (const SString& file : extraFiles) {
        // FcTrue makes a missing file a failure instead of passing over it.
        if (!FcConfigParseAndLoad(config, AsFc(file), FcTrue)) {
            FcConfigDestroy(config);
            return false;
        }
    }
    // The fonts are gathered after the last file is read, because the rules name the directories
    // to scan.
    if (!FcConfigBuildFonts(config) || !FcConfigSetCurrent(config)) {
        FcConfigDestroy(config);
        return false;
    }
    // No step below reports failure, so the old configuration can be given up now.
    LibraryState& state = State();
    if (state.config)
        FcConfigDestroy(state.config);
    state.config = config;
    ReplaceFontMap(config);
    ForgetAnswers(state);
    return true;
}

FcConfig* FontLibrary::GetConfig()
{
    // FcConfigGetCurrent loads the default configuration if the process has none yet.
    FcConfig* config = State().config;
    return config ? config : FcConfigGetCurrent();
}

PangoFontMap* FontLibrary::GetFontMap()
{
    LibraryState& state = State();
    if (!state.fontMap)
        ReplaceFontMap(state.config);
    return state.fontMap;
}

void FontLibrary::Release()
{
    // The state object lives on, so both pointers are set to null for the getters to test.
    LibraryState& state = State();
    if (state.fontMap)
        g_object_unref(state.fontMap);
    state.fontMap = nullptr;
    if (state.config)
        FcConfigDestroy(state.config);
    state.config = nullptr;
    ForgetAnswers(state);
}

SString FontLibrary::FindPostScriptName(const SString& name)
{
    if (name.IsEmpty() || !g_utf8_validate(name.c_str(), -1, nullptr))
        return SString();
    LibraryState& state = State();
    {
        // The lock is let go before the lookup, which can be slow. Two threads may then look up
        // the same name, and emplace keeps the first answer.
        std::lock_guard<std::mutex> lock(state.answersLock);
        const auto found = state.postScriptNames.find(name.Str());
        if (found != state.postScriptNames.end())
            return found->second;
    }
    SString postScriptName = LookUpPostScriptName(name);
    std::lock_guard<std::mutex> lock(state.answersLock);
    state.postScriptNames.emplace(name.Str(), postScriptName);
    return postScriptName;
}

// The caller frees the result, whether it came from the cache or not.
PangoFontDescription* FontLibrary::Describe(const SString& postScriptName, int size, bool bold, bool& boldFound)
{
    boldFound = !bold;
    if (!g_utf8_validate(postScriptName.c_str(), -1, nullptr))
        return nullptr;
    LibraryState& state = State();
    const auto key = std::make_tuple(postScriptName.Str(), size, bold);
    {
        std::lock_guard<std::mutex> lock(state.answersLock);
        const auto found = state.faces.find(key);
        if (found != state.faces.end()) {
            boldFound = found->second.boldFound;
            // A copy, so that the caller can change or free it without touching the cached one.
            return pango_font_description_copy(found->second.description);
        }
    }
    PangoFontDescription* description = DescribeFace(postScriptName, size, bold, boldFound);
    std::lock_guard<std::mutex> lock(state.answersLock);
    // Tested before the copy is made: if another thread has stored this key meanwhile, emplace
    // would refuse the entry and leave the copy without an owner.
    if (state.faces.find(key) == state.faces.end())
        state.faces.emplace(key, DescribedFace{pango_font_description_copy(description), boldFound});
    return description;
}

std::vector<SString> FontLibrary::ListFamilies()
{
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(GetFontMap(), &families, &count);
    std::vector<SString> names;
    names.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        names.emplace_back(pango_font_family_get_name(families[i]));
    // Only the array is ours; the families belong to the font map.
    g_free(families);
    std::sort(names.begin(), names.end(), [](const SString& a, const SString& b) { return a < b; });
    return names;
}

} // namespace VCtrl
