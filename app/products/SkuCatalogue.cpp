/*
 * Holds the product catalogue in two parsed JSON documents and answers lookups by product code
 * from them. A load parses text into a local value first and takes the store's lock just to put
 * the finished document in place, so a reader sees a whole document, old or new. Lookups copy a
 * shared pointer under the same lock and search without it. The search functions take any JSON
 * value and treat a wrong shape as no match, which lets an unloaded document be passed to them as
 * JSON null.
 */
#include "app/products/SkuCatalogue.h"

#include "app/products/ShellServices.h"
#include "foundation/internet/DataDownloader.h"
#include "foundation/system/Preferences.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>

using nlohmann::json;
using VFoundation::SString;
using VFoundation::VString;

namespace {

using Document = std::shared_ptr<const json>;

// The two documents. Readers copy the pointer under the lock and read the snapshot outside it.
struct CatalogueStore {
    std::mutex lock;
    // Null until the first load that succeeds; later loads replace it.
    Document remote;
    Document builtIn;
};

CatalogueStore& Store()
{
    static CatalogueStore store;
    return store;
}

// The member pointer picks which document to copy. The returned pointer keeps that document alive
// even if a load replaces it meanwhile.
Document Snapshot(Document CatalogueStore::*which)
{
    CatalogueStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    return store.*which;
}

// The reference is valid only while the caller's pointer, or the full expression that made it,
// lives. An unloaded document reads as JSON null, which has no products array.
const json& OrNull(const Document& document)
{
    static const json null;
    return document ? *document : null;
}

void Log(const SString& line) { ShellServices().WriteLogLine(line); }

// No catalogue nests anywhere near this; deeper text is refused before the parser sees it.
constexpr int kMaxJsonDepth = 64;

// Counts open brackets outside strings: 64 levels pass, the 65th opening bracket refuses the text.
bool NestsTooDeep(std::string_view text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so in "a\"[" the inner quote does not
            // end the string and the bracket is not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth)
                return true;
        } else if (c == ']' || c == '}') {
            // Surplus closing brackets may take the count below zero; the parser rejects such text
            // at the first of them.
            --depth;
        }
    }
    return false;
}

// The pointer leads into the object and lives no longer than it. A member whose value is null
// still gives a pointer; only an absent one gives nullptr.
const json* Member(const json& object, const char* name)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// A string member's text; "" for a missing member, another type or a value that is no object.
std::string StringMember(const json& object, const char* name)
{
    const json* member = Member(object, name);
    return member && member->is_string() ? member->get<std::string>() : std::string();
}

// Every named member present, not null and not an empty string.
bool HasMembers(const json& object, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const json* member = Member(object, name);
        if (!member || member->is_null() || (member->is_string() && member->get_ref<const std::string&>().empty()))
            return false;
    }
    return true;
}

// No conversion takes place: a numeric 12 in the catalogue does not match the code "12".
bool IsStringEqual(const json& object, const char* name, const SString& text)
{
    const json* member = Member(object, name);
    return member && member->is_string() && member->get_ref<const std::string&>() == text.Str();
}

const json* ProductsArray(const json& catalogue)
{
    const json* products = Member(catalogue, "products");
    return products && products->is_array() ? products : nullptr;
}

// A file that cannot be opened gives empty text, which ParseSkuCatalogue then refuses.
std::string ReadWholeFile(const SString& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The built-in catalogue is read until one attempt succeeds.
void LoadBuiltInCatalogue()
{
    if (Snapshot(&CatalogueStore::builtIn))
        return;
    const SString resources = ShellServices().ResourcesPath();
    const SString path = resources.WithPathComponent("skus.json");
    json parsed;
    // An empty resources folder counts as a missing catalogue, and no file is read for it.
    if (resources.IsEmpty() || !ParseSkuCatalogue(ReadWholeFile(path), parsed)) {
        Log(VFoundation::FormatString("Product catalogue: the built-in catalogue %s is missing or not JSON",
                                      path.c_str()));
        return;
    }
    CatalogueStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    // Checked again because the file was read without the lock: another thread may have stored its
    // copy by now, and the first one stays.
    if (!store.builtIn)
        store.builtIn = std::make_shared<const json>(std::move(parsed));
}

bool UsesStagingApi()
{
    const SString* application = VFoundation::ApplicationIdentifier();
    if (!application || application->IsEmpty())
        return false;
    return VFoundation::GetPreferenceString(*application, "ZarnworksUseStagingApi", "False") == "True";
}

// The built-in document is asked only when the remote one has a products array but gives no name.
// With no remote array, the first search already returns the code itself.
VString LookUpDescription(const SString& sku)
{
    VString name = FindSkuDescription(OrNull(Snapshot(&CatalogueStore::remote)), sku);
    if (name.IsEmpty())
        name = FindSkuDescription(OrNull(Snapshot(&CatalogueStore::builtIn)), sku);
    return name;
}

// Members that are missing or not strings become empty text, so a version must be written as
// "1.2", not as the number 1.2.
DownloadInfo ToDownloadInfo(const json& element)
{
    DownloadInfo info;
    info.description = StringMember(element, "description");
    info.type = StringMember(element, "type");
    info.version = SoftwareVersion::Parse(StringMember(element, "version"));
    info.url = StringMember(element, "url");
    return info;
}

} // namespace

bool ParseSkuCatalogue(std::string_view text, json& out)
{
    if (NestsTooDeep(text))
        return false;
    // With exceptions off, a syntax error yields a discarded value instead of a throw; out then
    // holds that value. Text refused for its depth leaves out untouched.
    out = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    return !out.is_discarded();
}

std::string GetSkuCatalogueUrl()
{
    const char* path = UsesStagingApi() ? "/products/getSKUInfo.php?format=json&html=no" : "/products/zarn_skus.json";
    return ShellServices().ContentServerUrl().Str() + path;
}

bool LoadSkuCatalogue(const std::atomic<bool>* cancel)
{
    // Comes before the fetch, so the built-in copy is there even when the network fails.
    LoadBuiltInCatalogue();

    const std::string url = GetSkuCatalogueUrl();
    VInternet::DataDownloader downloader;
    downloader.SetCancelSource(cancel);
    if (!downloader.Get(url)) {
        Log(VFoundation::FormatString("Product catalogue: fetching %s failed: %s", url.c_str(),
                                      downloader.GetErrorText()));
        return false;
    }
    const VFoundation::VData& body = downloader.GetData();
    json parsed;
    if (!ParseSkuCatalogue(std::string_view(reinterpret_cast<const char*>(body.GetData()), body.GetLength()), parsed)) {
        Log(VFoundation::FormatString("Product catalogue: the answer from %s is not JSON", url.c_str()));
        return false;
    }
    if (!Member(parsed, "products")) {
        Log(VFoundation::FormatString("Product catalogue: the answer from %s holds no products", url.c_str()));
        return false;
    }
    auto document = std::make_shared<const json>(std::move(parsed));
    CatalogueStore& store = Store();
    // Declared after document, so the lock is released before the swapped-out catalogue may be
    // destroyed.
    std::lock_guard<std::mutex> hold(store.lock);
    store.remote.swap(document);
    return true; // the old document, if any, goes when its last reader lets go
}

VString FindSkuDescription(const json& catalogue, const SString& sku)
{
    const json* products = ProductsArray(catalogue);
    if (!products)
        return VString(sku);
    for (const json& entry : *products) {
        // A current code wins over an older one anywhere in the list, hence two passes. Entries
        // lacking one of the three members are passed over here.
        if (HasMembers(entry, {"vantrix_sku", "morvane_sku", "description"}) &&
            IsStringEqual(entry, "vantrix_sku", sku))
            return VString(StringMember(entry, "description"));
    }
    // Older codes of a product, where every entry takes part.
    for (const json& entry : *products) {
        if (StringMember(entry, "morvane_sku") == sku.Str())
            return VString(StringMember(entry, "description"));
    }
    return VString();
}

VString GetProductDescription(const Software& product) { return LookUpDescription(product.sku); }

// While no remote products array is loaded, this is true for every code that is not empty, as each
// is then its own name.
bool IsKnownSku(const SString& sku) { return !LookUpDescription(sku).IsEmpty(); }

std::vector<DownloadInfo> GetProductDownloads(const Software& product)
{
    // Held in a local so that the document outlives the search.
    const Document remote = Snapshot(&CatalogueStore::remote);
    return FindSkuDownloads(OrNull(remote), product.sku);
}

std::vector<DownloadInfo> FindSkuDownloads(const json& catalogue, const SString& sku)
{
    const json* products = ProductsArray(catalogue);
    if (!products)
        return {};
    for (const json& entry : *products) {
        if (!HasMembers(entry, {"vantrix_sku", "description", "downloads"}) ||
            !IsStringEqual(entry, "vantrix_sku", sku))
            continue;
        // HasMembers has already shown that the member exists, so at() does not throw.
        const json& downloads = entry.at("downloads");
        if (!downloads.is_array())
            continue; // a later entry of the same code may still offer a list
        std::vector<DownloadInfo> offered;
        for (const json& element : downloads) {
            // The presence of "legacy" decides, not its value: "legacy": false leaves the element
            // out too.
            if (!Member(element, "legacy"))
                offered.push_back(ToDownloadInfo(element));
        }
        // The first entry with a list settles it, even when all its elements were legacy and the
        // result is empty.
        return offered;
    }
    return {};
}

void ForgetSkuCatalogues()
{
    CatalogueStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    // Readers that hold a snapshot keep it until they finish.
    store.remote.reset();
    store.builtIn.reset();
}
