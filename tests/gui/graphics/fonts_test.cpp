// Fonts on Pango and fontconfig under the test font configuration (DejaVu only) with the
// application's aliases: what names resolve to, the skin form, the named-font registry, the
// family list, and the change rules of text requests.

#include "foundation/serialization/SerializationNode.h"
#include "gui/graphics/text/FontLibrary.h"
#include "gui/graphics/text/LayoutString.h"
#include "gui/graphics/text/VFont.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/TestFonts.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

using namespace VCtrl;
using VFoundation::SerializationNode;
using VFoundation::SString;
using VFoundation::VObjectRef;

namespace {

class FontTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ZpTest::UseTestFonts(); }
    void TearDown() override { NamedObject<VFont>::ClearRegistry(); }
};

// The family and absolute size of the face Pango really loads for the font.
struct LoadedFace {
    std::string family;
    int size = 0;
    int weight = 0;
};

LoadedFace LoadFace(const VFont& font)
{
    PangoFontMap* map = FontLibrary::GetFontMap();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFont* loaded = pango_font_map_load_font(map, context, font.GetPlatformFont());
    LoadedFace face;
    if (loaded) {
        PangoFontDescription* description = pango_font_describe_with_absolute_size(loaded);
        face.family = pango_font_description_get_family(description);
        face.size = pango_font_description_get_size(description) / PANGO_SCALE;
        face.weight = pango_font_description_get_weight(description);
        pango_font_description_free(description);
        g_object_unref(loaded);
    }
    g_object_unref(context);
    return face;
}

int TextWidth(const VFont& font, const char* text)
{
    PangoContext* context = pango_font_map_create_context(FontLibrary::GetFontMap());
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font.GetPlatformFont());
    pango_layout_set_text(layout, text, -1);
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    g_object_unref(context);
    return width;
}

} // namespace

TEST_F(FontTest, NamesResolveToTheInstalledFaceOrStayAsTheyAre)
{
    const struct {
        const char* name;
        const char* postScriptName;
    } cases[] = {
        {"Tahoma", "DejaVuSans"},                     // the application's alias
        {"Menlo", "DejaVuSansMono"},                  // the application's alias
        {"DejaVu Serif", "DejaVuSerif"},              // a family: its regular face
        {"dejavu sans mono", "DejaVuSansMono"},       // families compare without case
        {"DejaVu Sans Bold", "DejaVuSans-Bold"},      // a full name
        {"DejaVuSans-Oblique", "DejaVuSans-Oblique"}, // a PostScript name
        {"NoSuchFontAnywhere", "NoSuchFontAnywhere"}, // unknown: the name itself
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VFont::GetPostScriptName(c.name).Str(), c.postScriptName) << c.name;
}

// Names are looked up once per configuration: a new configuration answers afresh.
TEST_F(FontTest, ANewConfigurationForgetsWhatTheOldOneAnswered)
{
    const auto source = ZpTest::SourceDir();
    const std::string base = (source / "tests" / "support" / "fonts" / "test-fonts.conf").string();
    const std::string rules = (source / "resources" / "fonts" / "fonts.conf").string();
    const std::string serifRules = (ZpTest::MakeScratchDir("fonts") / "tahoma-serif.conf").string();
    ZpTest::WriteFileBytes(serifRules,
                           "<?xml version=\"1.0\"?>\n<fontconfig>\n  <alias binding=\"same\">\n"
                           "    <family>Tahoma</family>\n    <prefer><family>DejaVu Serif</family></prefer>\n"
                           "  </alias>\n</fontconfig>\n");
    ASSERT_EQ(VFont::GetPostScriptName("Tahoma").Str(), "DejaVuSans");
    ASSERT_TRUE(FontLibrary::Configure(SString(base), {SString(serifRules)}));
    EXPECT_EQ(VFont::GetPostScriptName("Tahoma").Str(), "DejaVuSerif");
    ASSERT_TRUE(FontLibrary::Configure(SString(base), {SString(rules)}));
    EXPECT_EQ(VFont::GetPostScriptName("Tahoma").Str(), "DejaVuSans");
}

TEST_F(FontTest, TahomaAndTheRegisteredFixedFontDrawInDejaVu)
{
    VFont tahoma; // the default font
    EXPECT_EQ(tahoma.GetFontName(), "Tahoma");
    EXPECT_EQ(tahoma.GetSize(), 12);
    EXPECT_FALSE(tahoma.IsBold());
    LoadedFace face = LoadFace(tahoma);
    EXPECT_EQ(face.family, "DejaVu Sans");
    EXPECT_EQ(face.size, 12); // 72 dpi: 12 points are 12 units

    // Start-up registers "Menlo" 12 as "FixedFont".
    VObjectRef<VFont> menlo = VFont::MakeFont("Menlo", 12);
    menlo->SetName("FixedFont");
    NamedObject<VFont>::Register(menlo, kRegisterReplace);
    VFont* fixed = NamedObject<VFont>::Find("FixedFont");
    ASSERT_EQ(fixed, menlo.Get());
    EXPECT_EQ(fixed->GetPostScriptName(), "DejaVuSansMono");
    face = LoadFace(*fixed);
    EXPECT_EQ(face.family, "DejaVu Sans Mono");
    EXPECT_EQ(face.size, 12);

    // The alias reaches Pango's own lookup: text sets exactly as in the family it stands for.
    VFont dejaVu("DejaVu Sans", 12, false);
    EXPECT_EQ(TextWidth(tahoma, "illicit WWW 0123"), TextWidth(dejaVu, "illicit WWW 0123"));
    EXPECT_NE(TextWidth(tahoma, "illicit WWW 0123"), TextWidth(*fixed, "illicit WWW 0123"));
}

TEST_F(FontTest, BoldNeedsABoldFaceInTheFamily)
{
    VFont font;
    EXPECT_TRUE(font.SetFont("Tahoma", 14, true));
    EXPECT_EQ(LoadFace(font).weight, PANGO_WEIGHT_BOLD);
    EXPECT_EQ(LoadFace(font).family, "DejaVu Sans");

    // DejaVu Math TeX Gyre has no bold face: the regular font stays and the call says so.
    EXPECT_FALSE(font.SetFont("DejaVu Math TeX Gyre", 14, true));
    ASSERT_NE(font.GetPlatformFont(), nullptr);
    EXPECT_EQ(LoadFace(font).weight, PANGO_WEIGHT_NORMAL);
    EXPECT_TRUE(font.IsBold()); // what was asked for is kept

    // A name that is not UTF-8 cannot name a font: no platform font at all.
    EXPECT_FALSE(font.SetFont("Bad\xff", 12, false));
    EXPECT_EQ(font.GetPlatformFont(), nullptr);
}

TEST_F(FontTest, CopiesMakeTheirOwnPlatformFontAndNeverTheRegisteredName)
{
    VFont source("Menlo", 11, true);
    source.SetName("Code");
    VFont copy(source);
    EXPECT_EQ(copy.GetFontName(), "Menlo");
    EXPECT_EQ(copy.GetSize(), 11);
    EXPECT_TRUE(copy.IsBold());
    EXPECT_FALSE(copy.HasName());
    EXPECT_NE(copy.GetPlatformFont(), source.GetPlatformFont());

    VFont assigned;
    assigned.SetName("Kept");
    assigned = source;
    EXPECT_EQ(assigned.GetName(), "Kept");
    EXPECT_EQ(assigned.GetSize(), 11);
    EXPECT_EQ(LoadFace(assigned).family, "DejaVu Sans Mono");
}

TEST_F(FontTest, SkinFormReadsOnlyACompleteForm)
{
    const struct {
        const char* fontName;
        const char* fontSize;
        const char* vSize;
        const char* weight;
        const char* name;
        int size;
        bool bold;
    } cases[] = {
        {"Menlo", "11", "13", nullptr, "Menlo", 13, false}, // vSize wins
        {"Menlo", "11", nullptr, "bold", "Menlo", 11, true},
        {"Menlo", "11", nullptr, "Bold", "Menlo", 11, false},  // only "bold" selects bold
        {"Menlo", "0", nullptr, nullptr, "Tahoma", 12, false}, // no positive size: unchanged
        {"Menlo", "-4", nullptr, nullptr, "Tahoma", 12, false},
        {"Menlo", "11", "0", nullptr, "Tahoma", 12, false},
        {nullptr, "11", nullptr, nullptr, "Tahoma", 12, false}, // no name: unchanged
        {"Menlo", nullptr, nullptr, nullptr, "Tahoma", 12, false},
    };
    for (const auto& c : cases) {
        SerializationNode node("VFont", "Body", 1);
        if (c.fontName)
            node.SetAttribute("fontName", c.fontName);
        if (c.fontSize)
            node.SetAttribute("fontSize", c.fontSize);
        if (c.vSize)
            node.SetAttribute("vSize", c.vSize);
        if (c.weight)
            node.SetAttribute("weight", c.weight);
        VFont font;
        font.Serialize(&node, VFoundation::kSerializeLoad);
        SCOPED_TRACE(std::string(c.fontName ? c.fontName : "-") + " " + (c.fontSize ? c.fontSize : "-"));
        EXPECT_EQ(font.GetName(), "Body");
        EXPECT_EQ(font.GetFontName(), c.name);
        EXPECT_EQ(font.GetSize(), c.size);
        EXPECT_EQ(font.IsBold(), c.bold);
    }
}

// A size is kept within what text can be drawn in, however it comes: from code, from a copy or
// from a skin. Sizes of millions overflowed Pango's units (a size times 1,024 in an int) and drew
// no text; no size means the default one, as the face is drawn.
TEST_F(FontTest, EverySizeIsKeptWithinTheDrawableRange)
{
    const struct {
        int asked;
        int kept;
    } cases[] = {
        {1, 1},
        {VFont::kMaxSize, VFont::kMaxSize},
        {VFont::kMaxSize + 1, VFont::kMaxSize},
        {2097152, VFont::kMaxSize},
        {4194304, VFont::kMaxSize},
        {INT_MAX, VFont::kMaxSize},
        {0, 12},
        {-5, 12},
        {INT_MIN, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        VFont made("DejaVu Sans", c.asked, false);
        VFont set;
        set.SetFont("DejaVu Sans", c.asked, true);
        const VFont copied(made);
        for (const VFont* font : std::initializer_list<const VFont*>{&made, &set, &copied}) {
            EXPECT_EQ(font->GetSize(), c.kept);
            EXPECT_EQ(LoadFace(*font).size, c.kept) << "the size the face is drawn at";
        }
        EXPECT_GT(TextWidth(made, "W"), 0) << "text still draws";

        // A skin's form: only a positive size changes the font, and it is kept within the range.
        SerializationNode node("VFont", "Body", 1);
        node.SetAttribute("fontName", "DejaVu Sans");
        node.SetAttribute("fontSize", std::to_string(c.asked).c_str());
        VFont read;
        read.Serialize(&node, VFoundation::kSerializeLoad);
        EXPECT_EQ(read.GetSize(), c.asked > 0 ? c.kept : 12);
    }
}

TEST_F(FontTest, SkinFormWritesNameSizeAndOnlyABoldWeight)
{
    SerializationNode plain("VFont", "", 1);
    VFont().Serialize(&plain, VFoundation::kSerializeSave);
    EXPECT_EQ(plain.GetName(), "");
    EXPECT_EQ(plain.GetAttribute("fontSize"), "12");
    EXPECT_EQ(plain.GetAttribute("fontName"), "Tahoma");
    EXPECT_FALSE(plain.HasAttribute("weight"));

    VFont heading("DejaVu Serif", 18, true);
    heading.SetName("Heading");
    SerializationNode written("VFont", "", 1);
    heading.Serialize(&written, VFoundation::kSerializeSave);
    EXPECT_EQ(written.GetName(), "Heading");
    EXPECT_EQ(written.GetAttribute("weight"), "bold");

    VFont read;
    read.Serialize(&written, VFoundation::kSerializeLoad);
    EXPECT_EQ(read.GetName(), "Heading");
    EXPECT_EQ(read.GetFontName(), "DejaVu Serif");
    EXPECT_EQ(read.GetSize(), 18);
    EXPECT_TRUE(read.IsBold());
}

TEST_F(FontTest, ReRegisteringCopiesIntoTheHeldFontOrReplacesIt)
{
    VObjectRef<VFont> fixed = VFont::MakeFont("Menlo", 12);
    fixed->SetName("FixedFont");
    NamedObject<VFont>::Register(fixed, kRegisterReplace);
    VObjectRef<VFont> heldByAStyle(NamedObject<VFont>::Find("FixedFont"));

    // A skin redefines the font (mode 1): every holder sees the new values in the same object.
    VObjectRef<VFont> fromSkin(new VFont("DejaVu Serif", 20, false));
    fromSkin->SetName("FixedFont");
    NamedObject<VFont>::Register(fromSkin, kRegisterCopyValues);
    EXPECT_EQ(NamedObject<VFont>::Find("FixedFont"), heldByAStyle.Get());
    EXPECT_EQ(heldByAStyle->GetFontName(), "DejaVu Serif");
    EXPECT_EQ(heldByAStyle->GetSize(), 20);
    EXPECT_EQ(LoadFace(*heldByAStyle).family, "DejaVu Serif");
    EXPECT_EQ(heldByAStyle->GetName(), "FixedFont");

    // Mode 0 swaps the registered object; the old holder keeps what it had.
    VObjectRef<VFont> replacement(new VFont("Menlo", 9, false));
    replacement->SetName("FixedFont");
    NamedObject<VFont>::Register(replacement, kRegisterReplace);
    EXPECT_EQ(NamedObject<VFont>::Find("FixedFont"), replacement.Get());
    EXPECT_EQ(heldByAStyle->GetSize(), 20);
}

TEST_F(FontTest, FamiliesAreListedInByteOrder)
{
    const std::vector<SString> families = VFont::GetAvailableFontFamilies();
    ASSERT_FALSE(families.empty());
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end(),
                               [](const SString& a, const SString& b) { return a.Str() < b.Str(); }));
    for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"})
        EXPECT_NE(std::find(families.begin(), families.end(), SString(family)), families.end()) << family;
    // Only the test configuration's faces: nothing the machine happens to have.
    for (const SString& family : families)
        EXPECT_EQ(family.Find("Liberation"), -1) << family.c_str();
}

// --- Text requests ---

TEST(LayoutStringTest, OnlyARealChangeMarksTheCachedLayoutDirty)
{
    ZpTest::UseTestFonts();
    VObjectRef<VFont> font = VFont::MakeFont("Tahoma", 12);
    VObjectRef<VFont> equalFont = VFont::MakeFont("Tahoma", 12);
    const struct {
        const char* what;
        std::function<void(LayoutString&)> change;
        bool dirty;
    } cases[] = {
        {"same text", [](LayoutString& s) { s.SetText("Hello"); }, false},
        {"other text", [](LayoutString& s) { s.SetText("Hello!"); }, true},
        {"same font object", [&](LayoutString& s) { s.SetFont(font); }, false},
        {"equal font, other object", [&](LayoutString& s) { s.SetFont(equalFont); }, true},
        {"width within 1e-6", [](LayoutString& s) { s.SetSize(TSize<float>(1.0000005f, 20.0f)); }, false},
        {"width by 0.01", [](LayoutString& s) { s.SetSize(TSize<float>(1.01f, 20.0f)); }, true},
        {"same colour", [](LayoutString& s) { s.SetColour(SColour(10, 20, 30, 255)); }, false},
        {"alpha only", [](LayoutString& s) { s.SetColour(SColour(10, 20, 30, 254)); }, true},
        {"same alignments",
         [](LayoutString& s) {
             s.SetHorizontalAlignment(1);
             s.SetVerticalAlignment(2);
         },
         false},
        {"horizontal alignment", [](LayoutString& s) { s.SetHorizontalAlignment(0); }, true},
        {"vertical alignment", [](LayoutString& s) { s.SetVerticalAlignment(0); }, true},
        {"assignment of equal values", [](LayoutString& s) { s = LayoutString(s); }, true},
    };
    for (const auto& c : cases) {
        LayoutString request("Hello", font, TSize<float>(1.0f, 20.0f), SColour(10, 20, 30, 255), 1, 2);
        EXPECT_EQ(request.GetHorizontalAlignment(), 1);
        EXPECT_EQ(request.GetVerticalAlignment(), 2);
        auto layout = std::make_shared<TextLayout>();
        layout->SetDirty(false);
        request.SetLayout(layout);
        c.change(request);
        EXPECT_EQ(layout->IsDirty(), c.dirty) << c.what;
    }
}

TEST(LayoutStringTest, CopiesShareNoLayoutAndTheEndOfARequestLetsItGo)
{
    auto layout = std::make_shared<TextLayout>();
    {
        LayoutString request;
        request.SetLayout(layout);
        LayoutString copy(request);
        EXPECT_EQ(copy.GetLayout(), nullptr);
        EXPECT_EQ(request.GetLayout(), layout);
        EXPECT_FALSE(layout->WasUsed());
    }
    EXPECT_TRUE(layout->WasUsed());
}
