// The skin form of styles: fixtures read with the foundation's XML loader the way the skin
// reader reads them (created by class name, read from the element, registered by name in
// place), seen as a table of lookups; written back, read again and seen the same; the texts
// the writer chooses; parent loops a skin can make; re-registration seen by a control.

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "gui/core/Ctrl.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/GeometryText.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/images/VImage.h"
#include "gui/graphics/text/VFont.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/TestFonts.h"

using namespace VCtrl;
using VFoundation::SerializationNode;
using VFoundation::SString;
namespace fs = std::filesystem;

// A style class with the attribute types no base attribute has: int, rect, point and image.
class ProbeStyle : public CtrlStyle {
    // Works together with V_IMPLEMENT_CREATABLE_CLASS below: LoadStyles finds a class by the
    // element's type name and creates an instance from it, so the fixture can contain ProbeStyle
    // elements.
    V_DECLARE_CLASS(ProbeStyle)

    enum : unsigned { kIntCount = 32, kRectArea = 33, kPntOrigin = 34, kImgIcon = 35 };

    // Hands the base its own class, so that GetClass() answers ProbeStyle and not CtrlStyle; the
    // fixture test checks this.
    ProbeStyle() : CtrlStyle(GetStaticClass()) {}

    // Answers for the four added attributes from a table and passes other indexes on to the base
    // class. Callers may want only part of the answer: Lookup asks for the type and gives no place
    // for the default.
    const char* GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const override
    {
        // The rows stand in the order of the enum above, intCount at 32 up to imgIcon at 35, and
        // must stay so, because a row carries no index of its own. Each lambda writes the class
        // default of its attribute.
        static const StyleAttributeRow rows[] = {
            {"intCount", CtrlStyleAttribute::kInt, [](CtrlStyleAttribute& a) { a.SetInt(0); }},
            {"rectArea", CtrlStyleAttribute::kRect, [](CtrlStyleAttribute& a) { a.SetRect(TRect<int>()); }},
            {"pntOrigin", CtrlStyleAttribute::kPoint, [](CtrlStyleAttribute& a) { a.SetPoint(TPoint<int>()); }},
            {"imgIcon", CtrlStyleAttribute::kImage, [](CtrlStyleAttribute& a) { a.SetImage(nullptr); }},
        };
        // A null name means the index is not one of these rows, and the base class then has its
        // turn.
        if (const char* name = AnswerAttributeInfo(rows, kBaseAttributeCount, index, type, defaultValue))
            return name;
        return CtrlStyle::GetAttributeInfo(index, type, defaultValue);
    }
    // The range is half open: it starts at kBaseAttributeCount and ends at 36, one past kImgIcon.
    // An attribute added after kImgIcon needs a new end here as well as a new row.
    void GetAttributeRange(int& first, int& end) const override
    {
        first = kBaseAttributeCount;
        end = kImgIcon + 1;
    }
};
V_IMPLEMENT_CREATABLE_CLASS(ProbeStyle, CtrlStyle)

namespace {

// With an empty name the result is the fixture folder itself, which serves as resource directory
// and as the base for relative image paths.
fs::path Fixture(const char* name) { return ZpTest::SourceDir() / "tests/gui/core/fixtures" / name; }

// Reads the styles of a skin file as the skin reader does.
void LoadStyles(const fs::path& file)
{
    SerializationNode root("root", "", 1);
    // An ASSERT leaves this function only, not the test that called it, so after a failed load the
    // test goes on and reports missing styles as well.
    ASSERT_TRUE(VFoundation::LoadXMLFile(file.c_str(), &root)) << file;
    for (const auto& element : root.GetChildren()) {
        VClass* cls = VClass::FindClass(element->GetType().c_str());
        // Elements of an unknown type or of a class that is no style are passed over without a
        // failure, so a skin may hold other things next to its styles.
        if (!cls || !cls->IsKindOf(CtrlStyle::GetStaticClass()))
            continue;
        VObjectRef<VObject> object;
        VClass::CreateInstance(object, cls);
        VObjectRef<CtrlStyle> style = VObjectRef<CtrlStyle>::CastFrom(object);
        ASSERT_TRUE(style);
        // Reading comes before registering because the name under which the style is registered is
        // itself read from the element.
        style->Serialize(element.get(), VFoundation::kSerializeLoad);
        // With this mode a name that is already taken keeps its object and only receives the new
        // values. A test that wants new objects has to unregister the names first.
        NamedObject<CtrlStyle>::Register(style, kRegisterCopyValues);
    }
}

// Reports a missing style but still returns the null reference, since an ASSERT cannot be used in
// a function that returns a value. Callers that can go on check the result.
VObjectRef<CtrlStyle> Find(const char* name)
{
    VObjectRef<CtrlStyle> style = CtrlStyle::FindStyleByName(name);
    EXPECT_TRUE(style) << name;
    return style;
}

// One attribute of a style as text, by the type of the style's table; "unset:" when neither
// the style nor an ancestor sets it (the text is then the class default).
std::string Lookup(const CtrlStyle& style, unsigned index)
{
    // Matches no case below, so an index for which no type is filled in ends up as "?".
    int type = -1;
    style.GetAttributeInfo(index, &type, nullptr);
    std::string value;
    switch (type) {
    case CtrlStyleAttribute::kInt: value = std::to_string(style.GetInt(index)); break;
    // %g keeps six significant digits, so the float nearest to 0.3 reads "0.3" here, although the
    // writer puts out more digits of it.
    case CtrlStyleAttribute::kReal: value = SString().Format("%g", style.GetReal(index)).Str(); break;
    case CtrlStyleAttribute::kBool: value = style.GetBool(index) ? "true" : "false"; break;
    case CtrlStyleAttribute::kRect: value = FormatRect(style.GetRect(index)).Str(); break;
    case CtrlStyleAttribute::kPoint: value = FormatPoint(style.GetPoint(index)).Str(); break;
    case CtrlStyleAttribute::kColour: value = style.GetColour(index).ToString().Str(); break;
    case CtrlStyleAttribute::kEnum: value = std::to_string(style.GetEnum(index)); break;
    // The path is made relative to the fixture folder, giving "img/dot.png" wherever the sources
    // lie. This works on the text of the path alone and does not touch the disk.
    case CtrlStyleAttribute::kImage: {
        VObjectRef<VImage> image = style.GetImage(index);
        value = image ? fs::path(image->GetPath().Str()).lexically_relative(Fixture("")).string() : "null";
        break;
    }
    // Written as name, size and an optional "bold", for example "DejaVu Sans 9 bold".
    case CtrlStyleAttribute::kFont: {
        VObjectRef<VFont> font = style.GetFont(index);
        value =
            font ? SString()
                       .Format("%s %d%s", font->GetFontName().c_str(), font->GetSize(), font->IsBold() ? " bold" : "")
                       .Str()
                 : "null";
        break;
    }
    default: value = "?"; break;
    }
    // The prefix separates a value that was set from a default that happens to look the same, such
    // as white for the fill colour.
    return style.HasAttribute(index) ? value : "unset:" + value;
}

// Joins the parents in their stored order. A null parent keeps its place as "(null)", so "(null),
// Base" differs from "Base", and a style without parents gives an empty string.
std::string Parents(const CtrlStyle& style)
{
    std::string text;
    for (const VObjectRef<CtrlStyle>& parent : style.GetParents())
        text += std::string(text.empty() ? "" : ", ") + (parent ? parent->GetName().c_str() : "(null)");
    return text;
}

// One expected lookup. The index is only meaningful for the class of the named style: 32 and above
// belong to ProbeStyle rows.
struct LookupRow {
    const char* style;
    unsigned index;
    const char* expected;
};

const char* const kRed = "220, 22, 22, 255";
// Also the class default of the fill colour, so rows that expect it without "unset:" prove that
// the style or an ancestor sets it.
const char* const kWhite = "255, 255, 255, 255";

// The styles of styles.skin whose lookups survive a round trip (the two with a null parent
// lose it when written: a null parent has no name to write).
const LookupRow kRoundTripLookups[] = {
    {"Base", CtrlStyle::kColFill, kRed},
    {"Base", CtrlStyle::kRealCornerRounding, "4"},
    {"Base", CtrlStyle::kEnumTextHorizontalAlign, "2"},
    {"Base", CtrlStyle::kColBorder, "100, 100, 100, 255"}, // from ApplicationStyle
    {"Accent", CtrlStyle::kColFill, kRed},                 // from Base
    {"Accent", CtrlStyle::kColBorder, "16, 32, 48, 255"},
    {"Accent", CtrlStyle::kOptDrawBorder, "false"}, // "True" is not "true"
    {"Accent", CtrlStyle::kOptDrawText, "true"},
    {"Accent", CtrlStyle::kRealShadowBlur, "0.3"},
    {"Accent", CtrlStyle::kRealDisabledAlpha, "0.7"},
    {"SecondOnly", CtrlStyle::kColFill, kWhite},
    {"SecondOnly", CtrlStyle::kRealCornerRounding, "0"},
    {"Probe", ProbeStyle::kIntCount, "7"},
    {"Probe", ProbeStyle::kRectArea, "1, 2, 30, 40"},
    {"Probe", ProbeStyle::kPntOrigin, "50, 100"},
    {"Probe", ProbeStyle::kImgIcon, "img/dot.png"},
    {"Probe", CtrlStyle::kEnumShadowStyle, "1"},
    {"Probe", CtrlStyle::kEnumDisabledDrawMode, "0"}, // "Sideways" is no name: 0
    {"Probe", CtrlStyle::kFont, "DejaVu Sans Mono 12"},
    {"Probe", CtrlStyle::kColFill, kWhite},
    {"ChildFont", CtrlStyle::kFont, "DejaVu Sans 9 bold"},
};

// Checked after the first read only. Once written and read again, both styles have
// ApplicationStyle as their parent, and lookups that used to fall through to the class default may
// find a value there. NullThenBase shows that a null parent is stepped over and the next one is
// asked.
const LookupRow kNullParentLookups[] = {
    {"Unknown", CtrlStyle::kColFill, "unset:255, 255, 255, 255"}, // the class default
    {"Unknown", CtrlStyle::kOptDrawBorder, "unset:true"},
    {"NullThenBase", CtrlStyle::kColFill, kRed},
};

// The text in "when" tells the first reading from the second one in a failure message, as both use
// the same rows.
void ExpectLookups(std::span<const LookupRow> rows, const char* when)
{
    for (const LookupRow& row : rows) {
        VObjectRef<CtrlStyle> style = Find(row.style);
        // Find has already recorded the failure, so a missing style costs its own rows and the
        // others are still checked.
        if (style) {
            EXPECT_EQ(Lookup(*style, row.index), row.expected) << when << ": " << row.style << " " << row.index;
        }
    }
}

// Serves both the clean-up and the write loop. A style added to styles.skin but not to this list
// would stay registered for the following tests and be left out of the written file.
const char* const kFixtureStyles[] = {"Base", "Accent", "Unknown", "SecondOnly", "NullThenBase", "Probe", "ChildFont"};

// Holds what the tests share: classes and a named font set up once, and the resource directory and
// style names restored around each test.
class StyleSkin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ZpTest::UseTestFonts();
        VColour::GetStaticClass();
        CtrlStyle::GetStaticClass();
        // If this class could not be found by name, LoadStyles would pass over the Probe element
        // silently and the failure would only appear at the later lookup.
        ProbeStyle::GetStaticClass();
        // The registered name differs from the font's face name on purpose of the checks: lookups
        // show "DejaVu Sans Mono 12", while the skin text says "FixedFont". The name is set first
        // because the registry files the font under it.
        VObjectRef<VFont> fixed = VFont::MakeFont("DejaVu Sans Mono", 12);
        fixed->SetName("FixedFont");
        NamedObject<VFont>::Register(fixed, kRegisterReplace);
    }

    // Image paths in the fixtures are relative, and this folder is what they are resolved against.
    void SetUp() override { VImage::SetResourceDirectory(Fixture("").string()); }
    // Styles live in a registry that outlasts a test. Names that are not registered are skipped,
    // which lets a test call this halfway through and the test framework call it once more at the
    // end.
    void TearDown() override
    {
        for (const char* name : kFixtureStyles) {
            if (VObjectRef<CtrlStyle> style = CtrlStyle::FindStyleByName(name))
                NamedObject<CtrlStyle>::Unregister(*style);
        }
        VImage::SetResourceDirectory("");
    }
};

TEST_F(StyleSkin, AFixtureReadsIntoParentsAndLookups)
{
    LoadStyles(Fixture("styles.skin"));
    // An empty parent list would read "", so "(null)" stands for a parent entry that exists but
    // refers to no style.
    const struct {
        const char* style;
        const char* parents;
    } parents[] = {
        {"Base", "ApplicationStyle"},
        {"Accent", "Base"},
        {"Unknown", "(null)"},
        {"SecondOnly", "ApplicationStyle"}, // no parentStyle0: no parent read
        {"NullThenBase", "(null), Base"},
        {"Probe", "ApplicationStyle"},
        {"ChildFont", "ApplicationStyle"},
    };
    for (const auto& p : parents) {
        if (VObjectRef<CtrlStyle> style = Find(p.style)) {
            EXPECT_EQ(Parents(*style), p.parents) << p.style;
        }
    }
    ExpectLookups(kRoundTripLookups, "read");
    ExpectLookups(kNullParentLookups, "read");
    // Compares addresses: an equal copy of the font would not be enough.
    EXPECT_EQ(Find("Probe")->GetFont(CtrlStyle::kFont).Get(), NamedObject<VFont>::Find("FixedFont"))
        << "the registered font itself";
    EXPECT_EQ(Find("Probe")->GetClass(), ProbeStyle::GetStaticClass());

    // The element named ApplicationStyle gets no parent of its own.
    SerializationNode root("root", "", 1);
    // A style without parentStyle0 otherwise gets ApplicationStyle as its parent, which here would
    // make the style its own ancestor by name. The object is not registered, so the real
    // ApplicationStyle stays as it is.
    ASSERT_TRUE(VFoundation::LoadXMLString("<root><CtrlStyle name=\"ApplicationStyle\" /></root>", &root));
    VObjectRef<CtrlStyle> application = CtrlStyle::Create();
    application->Serialize(root.GetChildren().front().get(), VFoundation::kSerializeLoad);
    EXPECT_EQ(Parents(*application), "");
}

// Looks at the element tree before relying on the file, so a wrong text is reported at the
// attribute and not merely as a changed lookup.
TEST_F(StyleSkin, WrittenBackAndReadAgainTheLookupsStay)
{
    LoadStyles(Fixture("styles.skin"));
    SerializationNode written("root", "", 1);
    for (const char* name : kFixtureStyles)
        written.SaveChildObject(name, Find(name));
    const fs::path file = ZpTest::MakeScratchDir("style-skin") / "written.skin";
    ASSERT_TRUE(VFoundation::SaveXMLFile(file.c_str(), &written));

    // Has to return a reference even when nothing matches. It then records the failure and gives
    // back the root, on which the following checks fail in an orderly way instead of using a null
    // pointer.
    auto element = [&](const char* name) -> SerializationNode& {
        for (const auto& child : written.GetChildren()) {
            if (child->GetName() == name)
                return *child;
        }
        ADD_FAILURE() << name;
        return written;
    };
    SerializationNode& accent = element("Accent");
    EXPECT_EQ(accent.GetType(), "CtrlStyle");
    // The float nearest to 0.3 printed with the digits of a double.
    EXPECT_EQ(accent.GetAttribute("realShadowBlur"), "0.300000011920929");
    // The attribute is left out, yet the lookup after the second reading still expects 0.7 without
    // "unset:", so by then an ancestor has to supply it.
    EXPECT_FALSE(accent.HasAttribute("realDisabledAlpha")) << "equal to its default";
    EXPECT_EQ(accent.GetAttribute("optDrawBorder"), "false");
    EXPECT_EQ(accent.GetAttribute("parentStyle0"), "Base");
    SerializationNode& probe = element("Probe");
    EXPECT_EQ(probe.GetType(), "ProbeStyle");
    EXPECT_EQ(probe.GetAttribute("colFill"), kWhite) << "a set colour is written even at its default";
    EXPECT_EQ(probe.GetAttribute("imgIcon"), "img/dot.png") << "relative to the resource folder";
    EXPECT_EQ(probe.GetAttribute("font"), "FixedFont") << "a registered font by its name";
    // The unknown text "Sideways" was read as 0, and what is written is the name of value 0, not
    // the original text.
    EXPECT_EQ(probe.GetAttribute("enumDisabledDrawMode"), "NormalDrawing");
    EXPECT_EQ(probe.GetAttribute("enumShadowStyle"), "Solid");
    EXPECT_EQ(probe.GetAttribute("rectArea"), "1, 2, 30, 40");
    EXPECT_EQ(probe.GetAttribute("pntOrigin"), "50, 100");
    SerializationNode& nullThenBase = element("NullThenBase");
    // The null parent is skipped but the numbering is not closed up, so Base stays number 1.
    // Reading starts at parentStyle0 and finds none, which is why the parent is lost after the
    // second reading.
    EXPECT_FALSE(nullThenBase.HasAttribute("parentStyle0"));
    EXPECT_EQ(nullThenBase.GetAttribute("parentStyle1"), "Base");
    // The size must be asserted first, because front() on an empty list is undefined. This font is
    // written as a whole child element that carries the attribute's name.
    ASSERT_EQ(element("ChildFont").GetChildrenOfType("VFont").size(), 1u);
    EXPECT_EQ(element("ChildFont").GetChildrenOfType("VFont").front()->GetName(), "font");

    TearDown(); // the names free again, so the file's styles are new objects
    // TearDown also cleared the resource directory; without setting it again the relative image
    // path would not lead to the fixture folder.
    SetUp();
    LoadStyles(file);
    ExpectLookups(kRoundTripLookups, "read again");
    EXPECT_EQ(Parents(*Find("NullThenBase")), "ApplicationStyle") << "only parentStyle1 was written";
    EXPECT_EQ(Parents(*Find("Unknown")), "ApplicationStyle");
}

// LoopA and LoopB name each other as parent, so a lookup that simply followed parents would not
// end when neither sets the attribute.
TEST_F(StyleSkin, ParentLoopsMadeByASkinEndEveryLookup)
{
    LoadStyles(Fixture("style_loops.skin"));
    VObjectRef<CtrlStyle> self = Find("Self");
    VObjectRef<CtrlStyle> loopA = Find("LoopA");
    VObjectRef<CtrlStyle> loopB = Find("LoopB");
    // Stops here if one is missing, as all three are dereferenced below.
    ASSERT_TRUE(self && loopA && loopB);
    EXPECT_EQ(Parents(*self), "") << "the copy drops the reference to itself";
    EXPECT_EQ(Lookup(*self, CtrlStyle::kColFill), "unset:255, 255, 255, 255");
    EXPECT_EQ(Parents(*loopA), "LoopB");
    EXPECT_EQ(Parents(*loopB), "LoopA");
    EXPECT_EQ(Lookup(*loopA, CtrlStyle::kRealBorderWidth), "2");
    // Set by neither of the two: the search has to notice that it has come round and fall back to
    // the class default.
    EXPECT_EQ(Lookup(*loopA, CtrlStyle::kColFill), "unset:255, 255, 255, 255");
    EXPECT_EQ(Lookup(*loopB, CtrlStyle::kOptDrawText), "unset:true");
    SerializationNode node("CtrlStyle", "", 1);
    self->WriteToNode(&node);
    EXPECT_FALSE(node.HasAttribute("parentStyle0"));

    // These names are not in kFixtureStyles, so the test removes them itself. Each style is
    // unregistered before its contents are overwritten, while it is still the style that was
    // registered.
    for (const VObjectRef<CtrlStyle>& style : {self, loopA, loopB}) {
        NamedObject<CtrlStyle>::Unregister(*style);
        *style = *CtrlStyle::Create(); // breaks the loops, which references alone never free
    }
}

// Style numbers are lengths, offsets, counts and factors that drawing adds and multiplies: read
// from a skin or set by a program, each is kept within the geometry bound, a real that is not a
// number as 0, and written back as kept.
TEST_F(StyleSkin, NumbersAreKeptWithinTheGeometryBound)
{
    // The rows pin the bound to 4194304: -4194304 is kept at the limit, 4194305 is cut down to it,
    // and 4194303.5 passes unchanged.
    constexpr auto kFar = static_cast<double>(kMaxGeometry);
    // The int rows include both ends of the type. The real rows include 1e39, which lies beyond
    // the range of a float and must still end at the bound. All the kept values are exact in a
    // float, so they can be compared for equality.
    const struct {
        const char* attribute;
        unsigned index;
        const char* text;
        double kept;
    } rows[] = {
        {"intCount", ProbeStyle::kIntCount, "2147483647", kFar},
        {"intCount", ProbeStyle::kIntCount, "-2147483648", -kFar},
        {"intCount", ProbeStyle::kIntCount, "4194305", kFar},
        {"intCount", ProbeStyle::kIntCount, "-4194304", -kFar},
        {"intCount", ProbeStyle::kIntCount, "1073741824", kFar},
        {"realCornerRounding", CtrlStyle::kRealCornerRounding, "3.4028234e38", kFar},
        {"realShadowSize", CtrlStyle::kRealShadowSize, "1e15", kFar},
        {"realBorderWidth", CtrlStyle::kRealBorderWidth, "-3e38", -kFar},
        {"realShadowDistance", CtrlStyle::kRealShadowDistance, "1e39", kFar},
        {"realShadowBlur", CtrlStyle::kRealShadowBlur, "-2.5", -2.5},
        {"realShadowAngle", CtrlStyle::kRealShadowAngle, "4194303.5", 4194303.5},
    };
    for (const auto& row : rows) {
        const std::string what = std::string(row.attribute) + "=\"" + row.text + "\"";
        SerializationNode node("ProbeStyle", "", 1);
        // The element is the top of this text, so the node itself becomes the ProbeStyle element
        // and is read directly, without going through children.
        ASSERT_TRUE(VFoundation::LoadXMLString(("<ProbeStyle name=\"Far\" " + what + "/>").c_str(), &node));
        VObjectRef<CtrlStyle> style(new ProbeStyle());
        style->Serialize(&node, VFoundation::kSerializeLoad);
        // Picks the getter by attribute type; a double holds both results without rounding.
        const double read = row.index == ProbeStyle::kIntCount ? style->GetInt(row.index) : style->GetReal(row.index);
        EXPECT_EQ(read, row.kept) << what;
        SerializationNode written("ProbeStyle", "", 1);
        style->WriteToNode(&written);
        // Goes through decimal text and back, hence the comparison with a small tolerance.
        EXPECT_DOUBLE_EQ(written.GetDoubleAttribute(row.attribute), row.kept) << what << " written back";
    }

    VObjectRef<CtrlStyle> set(new ProbeStyle());
    const struct {
        float given;
        float kept;
    } reals[] = {{std::numeric_limits<float>::quiet_NaN(), 0.0f},
                 {std::numeric_limits<float>::infinity(), static_cast<float>(kFar)},
                 {-std::numeric_limits<float>::infinity(), static_cast<float>(-kFar)},
                 {-FLT_MAX, static_cast<float>(-kFar)},
                 {0.5f, 0.5f}};
    // The setter has to apply the same rule as the reader. Not-a-number needs a rule of its own,
    // because it compares false with both limits and a plain clamp would let it through.
    for (const auto& real : reals) {
        set->SetReal(CtrlStyle::kRealCornerRounding, real.given);
        EXPECT_EQ(set->GetReal(CtrlStyle::kRealCornerRounding), real.kept) << real.given;
    }
    // INT_MIN has no positive counterpart in an int, so limiting by absolute value would overflow
    // on it.
    set->SetInt(ProbeStyle::kIntCount, INT_MIN);
    EXPECT_EQ(set->GetInt(ProbeStyle::kIntCount), -kMaxGeometry);
    // Follows the other way in: a value set on a control, read from the style that results for it.
    VObjectRef<Ctrl> control = Ctrl::New();
    control->SetStyleReal(CtrlStyle::kRealBorderWidth, FLT_MAX);
    EXPECT_EQ(control->GetEffectiveStyle()->GetReal(CtrlStyle::kRealBorderWidth), static_cast<float>(kFar))
        << "a control's own setting";
}

TEST_F(StyleSkin, ReRegisteringANameCopiesIntoTheHeldStyleOrReplacesTheEntry)
{
    VObjectRef<CtrlStyle> first = CtrlStyle::Create();
    first->SetName("Theme");
    first->SetColour(CtrlStyle::kColFill, SColour(1, 1, 1, 255));
    NamedObject<CtrlStyle>::Register(first, kRegisterReplace);
    VObjectRef<Ctrl> control = Ctrl::New();
    // The control now refers to the same object as "first", which both halves of the test build
    // on.
    control->SetStyle(CtrlStyle::FindStyleByName("Theme"));
    // Passed as the fallback colour. It equals none of the three theme colours, so a lookup that
    // finds nothing shows up as a mismatch.
    const SColour none(0, 0, 0, 0);

    VObjectRef<CtrlStyle> copied = CtrlStyle::Create();
    copied->SetName("Theme");
    copied->SetColour(CtrlStyle::kColFill, SColour(2, 2, 2, 255));
    NamedObject<CtrlStyle>::Register(copied, kRegisterCopyValues);
    EXPECT_EQ(CtrlStyle::FindStyleByName("Theme").Get(), first.Get()) << "mode 1 keeps the registered object";
    // No call was made on the control: it sees 2, 2, 2 because the values were copied into the
    // object it already holds.
    EXPECT_EQ(control->GetStyleColour(CtrlStyle::kColFill, none).ToString(), "2, 2, 2, 255");

    VObjectRef<CtrlStyle> replacing = CtrlStyle::Create();
    replacing->SetName("Theme");
    replacing->SetColour(CtrlStyle::kColFill, SColour(3, 3, 3, 255));
    NamedObject<CtrlStyle>::Register(replacing, kRegisterReplace);
    EXPECT_EQ(CtrlStyle::FindStyleByName("Theme").Get(), replacing.Get());
    // The registry now answers with the new object, but the control still refers to "first" with
    // the copied colour. It would need another SetStyle to show 3, 3, 3.
    EXPECT_EQ(control->GetStyleColour(CtrlStyle::kColFill, none).ToString(), "2, 2, 2, 255")
        << "mode 0: the control keeps the object it holds";

    EXPECT_FALSE(CtrlStyle::FindStyleByName(""));
    // "Theme" is not among the names that TearDown removes, so it is taken out here.
    NamedObject<CtrlStyle>::Unregister(*replacing);
}

} // namespace
