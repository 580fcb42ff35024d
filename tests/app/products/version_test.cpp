// The product record and its four-part version: parsing, printing, comparing, reading bundles,
// and copying records.

#include "app/products/LocalSystemScanJob.h"
#include "app/products/Software.h"
#include "app/products/SoftwareVersion.h"
#include "tests/app/products/ProductsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace ZpTest;
namespace fs = std::filesystem;

using V = SoftwareVersion;

// A missing second or third part becomes -1 but a missing fourth becomes 0, so "2" gives
// 2.-1.-1.0. An empty part counts as 0 when another dot follows it, as in "1..3", and as missing
// when the text ends there, as in "1.2.". Text without leading digits gives 0, trailing letters
// are dropped, a fifth part is ignored, and numbers too big for 32 bits stop at the nearest limit.
TEST(SoftwareVersionTest, ParseFillsMissingPartsAsMultiple)
{
    const struct {
        const char* text;
        V expected;
        bool multiple;
    } cases[] = {
        {"10.0.3.127", {10, 0, 3, 127}, false},
        {"1.2.3", {1, 2, 3, 0}, false},
        {"2", {2, -1, -1, 0}, true},
        {"1..3", {1, 0, 3, 0}, false},
        {"1.2.3.4.5", {1, 2, 3, 4}, false},
        {"beta.2", {0, 2, -1, 0}, true},
        {"", {-1, -1, -1, 0}, true},
        {"1.2.", {1, 2, -1, 0}, true},
        {" 7x.-3.+4.0009", {7, -3, 4, 9}, false},
        {"99999999999.-99999999999.1.1", {INT32_MAX, INT32_MIN, 1, 1}, false},
    };
    // The row with -3 expects neither state, so the two checks look for the exact markers -1 and
    // -2 and not for negative numbers in general.
    for (const auto& c : cases) {
        const V parsed = V::Parse(c.text);
        EXPECT_EQ(parsed.parts, c.expected.parts) << '"' << c.text << '"';
        EXPECT_EQ(parsed.IsMultiple(), c.multiple) << '"' << c.text << '"';
        EXPECT_FALSE(parsed.IsNone()) << '"' << c.text << '"';
    }
}

TEST(SoftwareVersionTest, PrintsFourPartsAndKnowsItsStates)
{
    // The markers are printed as plain numbers, so a parsed "1.2" does not come back as the text
    // it was read from.
    EXPECT_EQ(V::Parse("1.2").ToString(), "1.2.-1.0");
    EXPECT_EQ(V().ToString(), "-2.-2.-2.-2");
    EXPECT_EQ(V::Parse("10.0.3.127").ToString(), "10.0.3.127");

    EXPECT_TRUE(V().IsNone());
    EXPECT_FALSE(V().IsMultiple());
    EXPECT_TRUE(V::Multiple().IsMultiple());
    EXPECT_FALSE(V::Multiple().IsNone());
    EXPECT_TRUE(V(1, -2, 3, 4).IsNone()); // any part decides
    EXPECT_TRUE(V(1, 2, 3, -1).IsMultiple());
}

TEST(SoftwareVersionTest, ComparesPartByPartAsSignedNumbers)
{
    const struct {
        V a, b;
        bool greater, differs;
    } cases[] = {
        {{1, 10, 0, 0}, {1, 9, 99, 99}, true, true}, {{1, 9, 99, 99}, {1, 10, 0, 0}, false, true},
        {{1, 2, 3, 4}, {1, 2, 3, 4}, false, false},  {{-1, -1, -1, -1}, {-2, -2, -2, -2}, true, true},
        {{2, 0, 0, 0}, {1, 99, 99, 99}, true, true}, {{1, 2, 3, 5}, {1, 2, 3, 4}, true, true},
        {{1, 2, 3, 4}, {1, 2, 3, 5}, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a > c.b, c.greater) << c.a.ToString().c_str() << " > " << c.b.ToString().c_str();
        EXPECT_EQ(c.a != c.b, c.differs) << c.a.ToString().c_str() << " != " << c.b.ToString().c_str();
    }
}

class BundleVersionTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so this initializer runs once per
    // test.
    fs::path dir = MakeScratchDir("bundles");
};

TEST_F(BundleVersionTest, ReadsTheBundleVersionWithMissingPartsAsZero)
{
    EXPECT_EQ(V::ReadFromBundle(MakeBundle(dir, "Three", "3").string()).parts, (V{3, 0, 0, 0}.parts));
    EXPECT_EQ(V::ReadFromBundle(MakeBundle(dir, "Full", "1.2.3.4.5").string()).parts, (V{1, 2, 3, 4}.parts));
    EXPECT_EQ(V::ReadFromBundle(MakeBundle(dir, "Empty", "").string()).parts, (V{0, 0, 0, 0}.parts));
}

TEST_F(BundleVersionTest, AnExecutableInsideABundleNamesTheBundle)
{
    const fs::path bundle = MakeBundle(dir, "X", "2.5.1");
    // The path points three levels below the bundle, so the reader has to find the enclosing
    // bundle before it can look for the version.
    EXPECT_EQ(V::ReadFromBundle((bundle / "Contents/MacOS/X").string()).parts, (V{2, 5, 1, 0}.parts));
}

TEST_F(BundleVersionTest, WhatIsNoVersionedBundleReadsAsNone)
{
    const fs::path plain = dir / "plain.vst3";
    WriteFileBytes(plain, "not a bundle");
    const fs::path binary = dir / "Binary.app";
    // The literal is split after \x0f because a hex escape takes in every hex digit that follows,
    // and the C, F and B of the key would be read as part of it.
    WriteFileBytes(binary / "Contents/Info.plist", std::string("bplist00\xd1\x01\x02_\x10\x0f"
                                                               "CFBundleVersion",
                                                               26));
    const fs::path broken = dir / "Broken.app";
    // The version text is complete but its elements are never closed, so a reader that merely
    // searched for the key would wrongly accept it.
    WriteFileBytes(broken / "Contents/Info.plist", "<plist><dict><key>CFBundleVersion</key><string>1.0");
    const fs::path otherRoot = dir / "Other.app";
    // Key and value are well formed here; only the root element differs from a property list's.
    WriteFileBytes(otherRoot / "Contents/Info.plist",
                   "<root><dict><key>CFBundleVersion</key><string>1.0</string></dict></root>");
    const fs::path notString = dir / "Integer.app";
    WriteFileBytes(notString / "Contents/Info.plist",
                   "<plist><dict><key>CFBundleVersion</key><integer>4</integer></dict></plist>");
    fs::create_directories(dir / "Bare.app");

    // The nullptr bundle must read as none, unlike the one made with "" in the test above, which
    // reads as 0.0.0.0.
    const fs::path paths[] = {
        MakeBundle(dir, "NoKey", nullptr),
        plain,
        binary,
        broken,
        otherRoot,
        notString,
        dir / "Bare.app",
        dir / "missing.app",
        "",
    };
    for (const auto& path : paths)
        EXPECT_TRUE(V::ReadFromBundle(path.string()).IsNone()) << path;
}

TEST(SoftwareTest, CopiesEveryMemberAndSurvivesSelfCopy)
{
    Software product;
    EXPECT_EQ(product.status, Software::kNotChecked);
    EXPECT_TRUE(product.version.IsNone());

    product.sku = "ABC";
    product.systemRegistry = "sys";
    product.registryPath = "zarnworks/abc/registry";
    product.systemPathBase = "/opt/abc";
    product.userPathBase = "/home/u/abc";
    product.status = Software::kInstalled;
    product.version = {1, 2, 3, 4};
    // Both modules share a version and differ in path, so the later check of the second path shows
    // that order and content survive the copy.
    product.modules = {{{1, 2, 3, 4}, "/a/A.vst3"}, {{1, 2, 3, 4}, "/b/A.vst3"}};

    Software copy(product);
    // Copying a record onto itself must leave it whole; a copy that cleared the target's modules
    // before reading the source would lose them here.
    copy.CopyFrom(copy);
    const Software& self = copy;
    copy = self;
    for (const Software* record : {&product, &copy}) {
        EXPECT_EQ(record->sku, "ABC");
        EXPECT_EQ(record->systemRegistry, "sys");
        EXPECT_EQ(record->registryPath, "zarnworks/abc/registry");
        EXPECT_EQ(record->systemPathBase, "/opt/abc");
        EXPECT_EQ(record->userPathBase, "/home/u/abc");
        EXPECT_EQ(record->status, Software::kInstalled);
        EXPECT_EQ(record->version, (V{1, 2, 3, 4}));
        // This has to stop the test on failure, because the next line indexes the second module.
        ASSERT_EQ(record->modules.size(), 2u);
        EXPECT_EQ(record->modules[1].path, "/b/A.vst3");
    }
    // The copy stands apart from its source.
    copy.modules.clear();
    copy.sku = "XYZ";
    EXPECT_EQ(product.modules.size(), 2u);
    EXPECT_EQ(product.sku, "ABC");
}

TEST(SoftwareTest, RecordsAndScanJobsAreCreatableByClassName)
{
    for (const char* name : {"Software", "LocalSystemScanJob"}) {
        // First use registers the class.
        (void)Software::GetStaticClass();
        (void)LocalSystemScanJob::GetStaticClass();
        // The lookup goes by the name as text, so renaming either class breaks it without a
        // compile error.
        VFoundation::VClass* cls = VFoundation::VClass::FindClass(name);
        ASSERT_NE(cls, nullptr) << name;
        VFoundation::VObjectRef<VFoundation::VObject> object;
        VFoundation::VClass::CreateInstance(object, cls);
        ASSERT_FALSE(object.IsNull()) << name;
        // The reference is typed as the base class, so the name must come from the object's real
        // class.
        EXPECT_STREQ(object->GetClassName(), name);
    }
    EXPECT_STREQ(LocalSystemScanJob::GetStaticClass()->GetParent()->GetName(), "VJob");
    EXPECT_STREQ(Software::GetStaticClass()->GetParent()->GetName(), "VObject");
    EXPECT_EQ(LocalSystemScanJob::Create()->GetDelegate(), nullptr);
}

} // namespace
