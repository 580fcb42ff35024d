#pragma once

#include "app/products/Software.h"
#include "app/products/SoftwareVersion.h"
#include "foundation/text/VString.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

// The vendor's product catalogue: for every product code a display name and the files that can
// be downloaded for it. Two copies are kept as parsed JSON documents: the remote catalogue,
// fetched from the content server at the start of every scan, and the built-in one,
// "skus.json" in the resources folder. Each is an immutable snapshot swapped whole under a
// lock, so lookups may run on any thread while a scan replaces a document.

// One file offered for a product.
struct DownloadInfo {
    VFoundation::VString description;
    VFoundation::VString type;
    SoftwareVersion version;
    VFoundation::VString url; // descriptor name on the content server; empty: nothing to download
};

// The content server's base address followed by "/products/zarn_skus.json", or by
// "/products/getSKUInfo.php?format=json&html=no" when the application preference
// "ZarnworksUseStagingApi" is "True".
std::string GetSkuCatalogueUrl();

// Loads the built-in catalogue while it is missing, then fetches the remote one; true when the
// remote catalogue was replaced. A failed fetch, a body that is not JSON and a document without
// "products" keep the previous copy and leave one line in the application log; nothing throws.
// A set cancel flag stops the fetch.
bool LoadSkuCatalogue(const std::atomic<bool>* cancel = nullptr);

// Reads catalogue text: false for text that is not JSON (the empty text included) or nests deeper
// than any catalogue does; never throws.
bool ParseSkuCatalogue(std::string_view text, nlohmann::json& out);

// The display name of a product code in one document: the code itself when the document holds
// no "products" array, empty when no entry names the code.
VFoundation::VString FindSkuDescription(const nlohmann::json& catalogue, const VFoundation::SString& sku);

// The display name from the remote catalogue, else from the built-in one. Until a remote
// catalogue has been loaded every code is its own name.
VFoundation::VString GetProductDescription(const Software& product);
// True when the same two-step lookup gives a name.
bool IsKnownSku(const VFoundation::SString& sku);
// The downloads offered for a product, from the remote catalogue only; legacy entries are left out.
std::vector<DownloadInfo> GetProductDownloads(const Software& product);

// The downloads one document offers for a product code; legacy entries are left out.
std::vector<DownloadInfo> FindSkuDownloads(const nlohmann::json& catalogue, const VFoundation::SString& sku);

// Forgets both documents: the next LoadSkuCatalogue starts as the first one of the process did.
void ForgetSkuCatalogues();
