// The product catalogue: lookups in one document, the remote and built-in documents together,
// fetching from the HTTPS rig (good answers, failures that keep the last good copy, both
// addresses), and a document replaced while other threads read names.

#include "app/products/SkuCatalogue.h"
#include "foundation/system/Preferences.h"
#include "tests/app/products/ProductsTestSupport.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <set>
#include <thread>

namespace {

using namespace ZpTest;
using nlohmann::json;

Software Product(const char* sku)
{
    Software product;
    product.sku = sku;
    return product;
}

// One document with the cases every lookup has to tell apart.
const char* const kLookupDocument = R"({"products": [
    {"vantrix_sku": "X", "morvane_sku": "OLD", "description": "Xylo"},
    {"vantrix_sku": "E", "morvane_sku": "", "description": "Empty second code"},
    {"vantrix_sku": "N", "morvane_sku": "N-OLD", "description": null},
    {"morvane_sku": "Y", "description": "Old Y"},
    {"vantrix_sku": "Y", "morvane_sku": "Y2", "description": "New Y"},
    {"vantrix_sku": "X", "morvane_sku": "X2", "description": "Second X"},
    {"vantrix_sku": 7, "morvane_sku": "SEVEN", "description": "Number code"},
    42
]})";

TEST(SkuDescriptionTest, FindsByCodeThenBySecondCode)
{
    const json document = json::parse(kLookupDocument);
    const struct {
        const char* sku;
        const char* expected;
    } cases[] = {
        {"X", "Xylo"},             // the first entry of the code wins
        {"OLD", "Xylo"},           // second codes name the same product
        {"E", ""},                 // an empty second code keeps the entry out of the first pass
        {"", "Empty second code"}, // ... and matches the empty code in the second
        {"N", ""},                 // a null description keeps it out of the first pass
        {"N-OLD", ""},             // the second pass reads the null description as empty
        {"Y", "New Y"},            // the first pass beats an earlier second-code entry
        {"SEVEN", "Number code"},
        {"7", ""}, // a code that is no string never equals a text
        {"x", ""}, // byte for byte: case counts
        {"UNKNOWN", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindSkuDescription(document, c.sku).Str(), c.expected) << '"' << c.sku << '"';
}

TEST(SkuDescriptionTest, ADocumentWithoutProductsNamesEveryCodeByItself)
{
    for (const char* text : {"null", "{}", "[]", R"({"products": {"X": 1}})", R"({"products": "X"})", "3"})
        EXPECT_EQ(FindSkuDescription(json::parse(text), "ABC").Str(), "ABC") << text;
}

// --- documents loaded from the rig and the resources folder ----------------------------------

const char* const kRemote = R"({"products": [
    {"vantrix_sku": "X", "morvane_sku": "OLD", "description": "Xylo", "downloads": [
        {"description": "Installer", "type": "installer", "version": "1.2.3.4", "url": "Xylo Installer.zarndownload"},
        {"description": "Old installer", "type": "installer", "version": "1.0.0.0", "url": "old", "legacy": false},
        {"description": "Sounds", "type": "content", "url": ""}
    ]},
    {"vantrix_sku": "D", "morvane_sku": "D-OLD", "description": "Drums", "downloads": "none"},
    {"vantrix_sku": "D", "morvane_sku": "D-OLD", "description": "Drums again", "downloads": [
        {"description": "Kit", "type": "content", "version": "2", "url": "kit"}
    ]}
]})";

const char* const kBuiltIn = R"({"products": [
    {"vantrix_sku": "ABC", "morvane_sku": "ABC-OLD", "description": "Alpha", "downloads": [
        {"description": "Installer", "type": "installer", "version": "9.9.9.9", "url": "alpha"}
    ]},
    {"vantrix_sku": "X", "morvane_sku": "OLD", "description": "Built-in Xylo"}
]})";

using CatalogueTest = ContentServerTest;

TEST_F(CatalogueTest, WithoutARemoteCatalogueEveryCodeIsKnownByItsOwnName)
{
    SetBuiltInCatalogue(kBuiltIn);
    EXPECT_FALSE(LoadSkuCatalogue()); // nothing at the content server
    EXPECT_EQ(GetProductDescription(Product("ABC")).Str(), "ABC");
    EXPECT_TRUE(GetProductDownloads(Product("ABC")).empty());
    EXPECT_TRUE(IsKnownSku("anything at all"));
    EXPECT_TRUE(shell.HasLineContaining("no-catalogue-here/products/zarn_skus.json"));
}

TEST_F(CatalogueTest, ARemoteCatalogueNamesAndOffersItsProducts)
{
    SetBuiltInCatalogue(kBuiltIn);
    ServeCatalogue("good", kRemote);
    ASSERT_TRUE(LoadSkuCatalogue());

    EXPECT_EQ(GetProductDescription(Product("X")).Str(), "Xylo");    // the remote copy comes first
    EXPECT_EQ(GetProductDescription(Product("OLD")).Str(), "Xylo");  // ... by its second code too
    EXPECT_EQ(GetProductDescription(Product("ABC")).Str(), "Alpha"); // only the built-in one knows it
    EXPECT_TRUE(IsKnownSku("ABC"));
    EXPECT_TRUE(IsKnownSku("D-OLD"));
    EXPECT_FALSE(IsKnownSku("C"));
    EXPECT_EQ(GetProductDescription(Product("C")).Str(), "");

    // Downloads come from the remote catalogue only.
    EXPECT_TRUE(GetProductDownloads(Product("ABC")).empty());
    const auto offered = GetProductDownloads(Product("X"));
    ASSERT_EQ(offered.size(), 2u); // "legacy", whatever its value, is not offered
    EXPECT_EQ(offered[0].description, "Installer");
    EXPECT_EQ(offered[0].type, "installer");
    EXPECT_EQ(offered[0].version, (SoftwareVersion{1, 2, 3, 4}));
    EXPECT_EQ(offered[0].url, "Xylo Installer.zarndownload");
    EXPECT_EQ(offered[1].description, "Sounds");
    EXPECT_EQ(offered[1].version, (SoftwareVersion{-1, -1, -1, 0})); // no version given
    EXPECT_EQ(offered[1].url, "");

    // An entry whose downloads are no list is passed over for the next one of the code.
    const auto drums = GetProductDownloads(Product("D"));
    ASSERT_EQ(drums.size(), 1u);
    EXPECT_EQ(drums[0].url, "kit");
    EXPECT_EQ(GetProductDescription(Product("D")).Str(), "Drums");
}

TEST_F(CatalogueTest, BothAddressesServeTheCatalogue)
{
    struct Case {
        const char* staging; // null: the preference is not set
        const char* path;
    } cases[] = {
        {nullptr, "/products/zarn_skus.json"},
        {"True", "/products/getSKUInfo.php?format=json&html=no"},
        {"true", "/products/zarn_skus.json"},
        {"False", "/products/zarn_skus.json"},
    };
    rig->PutFile("addresses/products/zarn_skus.json", R"({"products": [{"vantrix_sku": "P",
        "morvane_sku": "P-OLD", "description": "Production"}]})");
    rig->PutFile("addresses/products/getSKUInfo.php", R"({"products": [{"vantrix_sku": "P",
        "morvane_sku": "P-OLD", "description": "Staging"}]})");
    shell.SetContentServerUrl(rig->HttpsUrl("addresses"));
    for (const auto& c : cases) {
        if (c.staging)
            VFoundation::SetPreferenceString(kApplicationDomain, "ZarnworksUseStagingApi", c.staging);
        EXPECT_EQ(GetSkuCatalogueUrl(), rig->HttpsUrl("addresses") + c.path) << (c.staging ? c.staging : "unset");
        ASSERT_TRUE(LoadSkuCatalogue()) << (c.staging ? c.staging : "unset");
        EXPECT_EQ(GetProductDescription(Product("P")).Str(),
                  std::string(c.path).find("getSKUInfo") != std::string::npos ? "Staging" : "Production");
    }
    VFoundation::SetPreferenceString(kApplicationDomain, "ZarnworksUseStagingApi", "False");
    EXPECT_TRUE(rig->WaitForRequest("/addresses/products/getSKUInfo.php", [](const AccessEntry& e) {
        return e.status == 200 && e.uri.find("?format=json&html=no") != std::string::npos;
    }));
}

TEST_F(CatalogueTest, AFailedFetchKeepsTheLastGoodCatalogue)
{
    ServeCatalogue("kept", kRemote);
    ASSERT_TRUE(LoadSkuCatalogue());

    rig->PutFile("html/products/zarn_skus.json", "<!DOCTYPE html><html><body>Maintenance</body></html>");
    rig->PutFile("empty/products/zarn_skus.json", "");
    rig->PutFile("list/products/zarn_skus.json", R"([{"vantrix_sku": "X", "description": "Wrong"}])");
    rig->PutFile("other/products/zarn_skus.json", R"({"items": []})");
    rig->PutFile("deep/products/zarn_skus.json", std::string(100000, '[') + std::string(100000, ']'));
    const struct {
        std::string base;
        const char* logged;
    } failures[] = {
        {rig->HttpsUrl("missing"), "failed"},    // 404
        {rig->HttpsUrl("error"), "failed"},      // 500
        {rig->HttpsUrl("html"), "is not JSON"},  // 200 with a web page
        {rig->HttpsUrl("empty"), "is not JSON"}, // 200 with nothing
        {rig->HttpsUrl("deep"), "is not JSON"},  // nests beyond any catalogue
        {rig->HttpsUrl("list"), "holds no products"}, {rig->HttpsUrl("other"), "holds no products"},
        {rig->UntrustedUrl("kept"), "failed"}, // a server nobody vouches for
    };
    for (const auto& f : failures) {
        shell.ClearRecords();
        shell.SetContentServerUrl(f.base);
        EXPECT_FALSE(LoadSkuCatalogue()) << f.base;
        EXPECT_EQ(GetProductDescription(Product("X")).Str(), "Xylo") << f.base;
        EXPECT_EQ(GetProductDownloads(Product("X")).size(), 2u) << f.base;
        const auto lines = shell.Lines();
        ASSERT_EQ(lines.size(), 2u) << f.base; // the missing built-in file, then the fetch
        EXPECT_NE(lines[1].find(f.logged), std::string::npos) << lines[1];
        EXPECT_NE(lines[1].find(f.base), std::string::npos) << lines[1];
    }
}

TEST_F(CatalogueTest, TheBuiltInCatalogueIsReadUntilOneReadSucceeds)
{
    ServeCatalogue("builtin", R"({"products": []})");
    const auto resources = MakeScratchDir("resources");
    shell.SetResourcesPath(resources.string());

    // Missing, then not JSON: each load says so and carries on with the remote catalogue.
    ASSERT_TRUE(LoadSkuCatalogue());
    WriteFileBytes(resources / "skus.json", "{\"products\": [");
    ASSERT_TRUE(LoadSkuCatalogue());
    // Without a built-in catalogue, a code the remote one lacks keeps its own name.
    EXPECT_EQ(GetProductDescription(Product("ABC")).Str(), "ABC");
    auto lines = shell.Lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines)
        EXPECT_NE(line.find("skus.json is missing or not JSON"), std::string::npos) << line;

    // Once read, the file is not read again.
    WriteFileBytes(resources / "skus.json", kBuiltIn);
    ASSERT_TRUE(LoadSkuCatalogue());
    EXPECT_EQ(GetProductDescription(Product("ABC")).Str(), "Alpha");
    WriteFileBytes(resources / "skus.json", "not json");
    ASSERT_TRUE(LoadSkuCatalogue());
    EXPECT_EQ(GetProductDescription(Product("ABC")).Str(), "Alpha");
    EXPECT_EQ(shell.Lines().size(), 2u);
}

// A scan replaces the remote document while other threads look names up: every answer comes
// whole from one document or the other.
TEST_F(CatalogueTest, ReadersSeeWholeDocumentsWhileAScanReplacesThem)
{
    const auto catalogue = [](const char* name, int downloads) {
        json document = {{"products", json::array()}};
        json entry = {{"vantrix_sku", "X"}, {"morvane_sku", "OLD"}, {"description", name}};
        entry["downloads"] = json::array();
        for (int i = 0; i < downloads; ++i)
            entry["downloads"].push_back({{"description", name}, {"version", "1.0.0.0"}, {"url", "u"}});
        document["products"].push_back(entry);
        return document.dump();
    };
    rig->PutFile("swap-a/products/zarn_skus.json", catalogue("Xylo A", 1));
    rig->PutFile("swap-b/products/zarn_skus.json", catalogue("Xylo B", 2));

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            const Software x = Product("X");
            while (!done.load()) {
                const std::string name = GetProductDescription(x).Str();
                EXPECT_TRUE(name == "X" || name == "Xylo A" || name == "Xylo B") << name;
                const auto offered = GetProductDownloads(x);
                for (const auto& info : offered)
                    EXPECT_EQ(info.description.Str(), offered.size() == 1 ? "Xylo A" : "Xylo B");
                EXPECT_TRUE(IsKnownSku("OLD"));
                reads.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < 20; ++i) {
        shell.SetContentServerUrl(rig->HttpsUrl(i % 2 ? "swap-b" : "swap-a"));
        EXPECT_TRUE(LoadSkuCatalogue());
    }
    done.store(true);
    for (auto& reader : readers)
        reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(GetProductDescription(Product("X")).Str(), "Xylo B");
}

} // namespace
