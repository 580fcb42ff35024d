#include "app/products/LocalSystem.h"

#include "app/products/InstalledProductsRegistry.h"
#include "app/products/ShellServices.h"
#include "app/products/SkuCatalogue.h"
#include "foundation/system/Preferences.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

using VFoundation::SString;

namespace {

constexpr const char* kSectionFrame = "+-------------------------------------------------------------+";

void Log(const SString& line) { ShellServices().WriteLogLine(line); }

void LogSectionTitle(const char* title, int spacesBefore, int spacesAfter)
{
    Log(kSectionFrame);
    Log(std::string(spacesBefore, ' ') + title + std::string(spacesAfter, ' '));
    Log(kSectionFrame);
}

// Registry paths are stored by installers; ours are lower case without white space.
SString NormalizedRegistryPath(const SString& stored)
{
    SString path(stored);
    path.MakeLower();
    path.Trim(SString::kTrimEveryWhitespace);
    return path;
}

// The account's product takes the registry's view of its installation; its code stays.
void TakeOverInstallation(Software& product, const Software& record)
{
    product.registryPath = record.registryPath;
    product.systemRegistry = record.systemRegistry;
    product.systemPathBase = record.systemPathBase;
    product.userPathBase = record.userPathBase;
    product.status = record.status;
    product.version = record.version;
    product.modules = record.modules;
}

void MergeRegistry(std::vector<Software>& products, const std::atomic<bool>& cancel)
{
    for (const auto& entry : VFoundation::GetPreferencesUnderPath(kInstalledProductsIndexPath)) {
        if (cancel.load())
            break;
        const auto& code = entry.first;
        Log(code);
        const SString path = NormalizedRegistryPath(entry.second);
        if (!HasModuleLocations(path) && !HasVersionFile(path))
            continue;
        Software record;
        ReadRegistryInfo(record, code, path);
        // Products installed here but not held by the account are not listed.
        const auto held = std::find_if(products.begin(), products.end(),
                                       [&](const Software& product) { return product.sku == code; });
        if (held != products.end())
            TakeOverInstallation(*held, record);
    }
}

// By display name in byte order (every capital before every small letter). The names are
// looked up once, so a catalogue replaced meanwhile cannot change the order halfway.
void SortByDisplayName(std::vector<Software>& products)
{
    std::vector<std::string> names;
    names.reserve(products.size());
    for (const Software& product : products)
        names.push_back(GetProductDescription(product).Str());
    std::vector<size_t> order(products.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return std::strcmp(names[a].c_str(), names[b].c_str()) < 0; });
    std::vector<Software> sorted;
    sorted.reserve(products.size());
    for (size_t index : order)
        sorted.push_back(products[index]);
    products = std::move(sorted);
}

} // namespace

LocalSystem::LocalSystem() = default;

LocalSystem::~LocalSystem() = default;

void LocalSystem::EnumerateInstalledProducts(std::vector<Software>& products, const std::atomic<bool>& cancel)
{
    LogSectionTitle("ENUMERATING INSTALLED PRODUCTS", 16, 17);
    MergeRegistry(products, cancel);
    for (Software& product : products) {
        product.status = Software::kNotInstalled;
        CheckModules(product);
    }
    LogSectionTitle("SORTING REGISTERED PRODUCTS", 16, 19);
    SortByDisplayName(products);
    for (const Software& product : products)
        Log(product.sku);
}
