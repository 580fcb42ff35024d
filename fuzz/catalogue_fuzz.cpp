// Fuzz target: product catalogues from the content server. Whatever the text, reading it twice
// gives the same document, and what the lookups answer comes from the document: a product's name
// is a description some entry gives, a product whose entry is complete is named, and its
// downloads are no more than its entries list, none of them legacy. A code no entry names gets
// no name and no downloads.

#include "app/products/SkuCatalogue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

using nlohmann::json;
using VFoundation::SString;

namespace {

void Require(bool holds, const char* what, const std::string& code)
{
    if (holds)
        return;
    std::fprintf(stderr, "catalogue_fuzz: %s (code \"%s\")\n", what, code.c_str());
    std::abort();
}

bool IsFilledString(const json& entry, const char* name)
{
    return entry.is_object() && entry.contains(name) && entry[name].is_string() &&
           !entry[name].get_ref<const std::string&>().empty();
}

std::string Text(const json& entry, const char* name)
{
    return IsFilledString(entry, name) ? entry[name].get<std::string>() : std::string();
}

// What the document offers for one code, gathered from every entry naming it.
struct Offer {
    bool complete = false; // an entry with both codes and a description
    size_t mostDownloads = 0;
    std::set<std::string> urls; // of the entries' downloads that are not legacy
};

Offer OfferFor(const json& products, const std::string& code)
{
    Offer offer;
    for (const json& entry : products) {
        if (Text(entry, "vantrix_sku") != code)
            continue;
        offer.complete |= IsFilledString(entry, "morvane_sku") && IsFilledString(entry, "description");
        if (!entry.contains("downloads") || !entry["downloads"].is_array())
            continue;
        offer.mostDownloads = std::max(offer.mostDownloads, entry["downloads"].size());
        for (const json& element : entry["downloads"])
            if (!(element.is_object() && element.contains("legacy")))
                offer.urls.insert(Text(element, "url"));
    }
    return offer;
}

void CheckCode(const json& catalogue, const std::set<std::string>& descriptions, const std::string& code)
{
    const SString sku(code.c_str());
    const std::string name = FindSkuDescription(catalogue, sku).Str();
    const Offer offer = OfferFor(catalogue["products"], code);
    Require(name.empty() || descriptions.count(name) == 1, "a name no entry gives", code);
    Require(!offer.complete || !name.empty(), "a complete entry's product has no name", code);
    const auto downloads = FindSkuDownloads(catalogue, sku);
    Require(downloads.size() <= offer.mostDownloads, "more downloads than the entries list", code);
    for (const DownloadInfo& info : downloads)
        Require(offer.urls.count(info.url.Str()) == 1, "a download that is not offered, or a legacy one", code);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    json catalogue, again;
    const bool read = ParseSkuCatalogue(text, catalogue);
    Require(read == ParseSkuCatalogue(text, again) && (!read || catalogue == again), "two readings differ", "");
    if (!read)
        return 0;

    const std::string stranger = "\x01 a code no entry names";
    const bool listsProducts =
        catalogue.is_object() && catalogue.contains("products") && catalogue["products"].is_array();
    if (!listsProducts) {
        Require(FindSkuDescription(catalogue, SString(stranger.c_str())).Str() == stranger,
                "without a product list a code is not its own name", stranger);
        Require(FindSkuDownloads(catalogue, SString(stranger.c_str())).empty(), "downloads without a product list",
                stranger);
        return 0;
    }
    std::set<std::string> descriptions, codes;
    for (const json& entry : catalogue["products"]) {
        descriptions.insert(Text(entry, "description"));
        // Product codes reach the lookups as C strings: one holding a NUL is never looked up whole.
        const std::string code = Text(entry, "vantrix_sku");
        if (!code.empty() && code.find('\0') == std::string::npos)
            codes.insert(code);
    }
    for (const std::string& code : codes)
        CheckCode(catalogue, descriptions, code);
    if (codes.count(stranger) == 0)
        CheckCode(catalogue, descriptions, stranger);
    return 0;
}
