// Colours: the colour text parser, lighter/darker/hue, the skin form with its modifiers, the
// named-colour registry and the 47 standard colours with their accessors.

#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "gui/graphics/SColour.h"
#include "gui/graphics/VColour.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

using namespace VCtrl;
using VFoundation::SerializationNode;
using VFoundation::SString;
using VFoundation::VClass;
using VFoundation::VObject;
using VFoundation::VObjectRef;

namespace {

using Rgba = std::array<int, 4>;

// Colours are compared here as four integers in the order red, green, blue, alpha, so a failed
// comparison covers the whole colour at once. The fixture builds the standard colours before a
// test and releases them together with the registry afterwards, because colour names in text
// resolve through that shared registry and one test's entries must not reach the next. Tables of
// inputs cover parsing, skin attributes and accessors. The skin tests go from XML text to a node,
// from the node into a colour through Serialize, and from there into the registry. The later tests
// follow object identity and reference counts through registering, copying and releasing.
Rgba Components(const SColour& c) { return {c.GetRed(), c.GetGreen(), c.GetBlue(), c.GetAlpha()}; }

// Every test starts with the standard colours and a registry holding only them.
class Colours : public testing::Test {
protected:
    // InitStandardColours does nothing while the colours exist, so a fresh set depends on the
    // previous test having released its own.
    void SetUp() override { VColour::InitStandardColours(); }
    // This drops the registry as well, including names a test added or standard colours it
    // changed. References still held elsewhere keep their objects alive.
    void TearDown() override { VColour::ReleaseStandardColours(); }
};

// A colour element as a skin holds it, read and registered the way the skin reader does.
VObjectRef<VColour> ReadSkinColour(const char* xml)
{
    // The colour is wrapped in a Skin element so that it arrives as a child of the root and can be
    // found by its type.
    SerializationNode root("Skin", "", 1);
    EXPECT_TRUE(VFoundation::LoadXMLString(SString("<Skin>") + xml + "</Skin>", &root));
    auto nodes = root.GetChildrenOfType("VColour");
    EXPECT_EQ(nodes.size(), 1u);
    // The ASSERT macros need a function returning void, so a failed expectation is followed by an
    // explicit return of a null reference, which the caller can test.
    if (nodes.empty())
        return nullptr;
    VObjectRef<VObject> made;
    // The object is made from the class record found under the element's type name, not with new,
    // so this also depends on "VColour" being known to the class registry.
    VClass::CreateInstance(made, VClass::FindClass(nodes[0]->GetType().c_str()));
    auto colour = VObjectRef<VColour>::CastFrom(made);
    EXPECT_TRUE(colour);
    if (!colour)
        return nullptr;
    colour->Serialize(nodes[0], VFoundation::kSerializeLoad);
    // With a name already in the registry this copies the values into the existing object, and the
    // colour returned below is then not the registered one. With a new name the returned object
    // itself becomes the entry.
    NamedObject<VColour>::Register(colour, kRegisterCopyValues);
    return colour;
}

} // namespace

TEST_F(Colours, TextFormsParse)
{
    // Input that cannot be read gives opaque black, and numbers outside 0 to 255 are clamped, even
    // one too large for a 32-bit integer. The name rows at the end need the registry the fixture
    // has built.
    const struct {
        const char* text;
        Rgba expected;
    } cases[] = {
        {"#FF8000", {255, 128, 0, 255}},
        {"0xFF8000", {255, 128, 0, 255}},
        {"0XFF8000", {0, 0, 0, 255}}, // capital X is not hexadecimal
        {"#", {0, 0, 0, 255}},
        {"#FFFFFFFFFFFF", {255, 255, 255, 255}},
        {"#12345678", {0x34, 0x56, 0x78, 255}}, // bits above 23 ignored
        {"255, 128, 0", {255, 128, 0, 255}},
        {"255, 128, 0, 255", {255, 128, 0, 255}},
        {"255,128,0,7", {255, 128, 0, 7}},
        {"(1, 2, 3)", {1, 2, 3, 255}},
        {"[1,2,3,4]", {1, 2, 3, 4}},
        {"{1, 2, 3, 4, 5}", {1, 2, 3, 4}},
        {"1,,3", {1, 0, 3, 255}},
        {"10 20 30", {255, 0, 0, 255}}, // blanks alone do not separate: one number 102030
        {"r:10 g:20 b:30 a:40", {10, 20, 30, 40}},
        {"r:10 g:20 b:30", {10, 20, 30, 255}},
        {"300, -5, 20", {255, 0, 20, 255}},
        {"99999999999, 0, 0", {255, 0, 0, 255}},
        {"", {0, 0, 0, 255}},
        {"nonsense", {0, 0, 0, 255}},
        {"red", {0, 0, 0, 255}}, // names are case-sensitive
        {"Red", {220, 22, 22, 255}},
        {"Transparent", {0, 0, 0, 0}},
        {"StandardControlHighlight", {0, 228, 161, 255}},
    };
    for (const auto& c : cases) {
        // The sevens make a component that the parser leaves untouched visible: the empty string
        // must give 0, 0, 0, 255 and not 7, 7, 7, 7.
        SColour parsed(7, 7, 7, 7);
        parsed.SetFromString(c.text);
        EXPECT_EQ(Components(parsed), c.expected) << '"' << c.text << '"';
        // Constructing from text must agree with setting from text for the same input.
        EXPECT_EQ(Components(SColour(SString(c.text))), c.expected) << '"' << c.text << '"';
    }
}

TEST_F(Colours, ConstructorsClamp)
{
    EXPECT_EQ(Components(SColour(300, -5, 20, 256)), (Rgba{255, 0, 20, 255}));
    // The low byte 0xFF is red, 0x80 is green 128 and the next byte is blue 0.
    EXPECT_EQ(Components(SColour(0x0080FF)), (Rgba{255, 128, 0, 255})) << "packed is 0xBBGGRR";
    // Packed zero is opaque black; a top byte of zero does not make the colour transparent.
    EXPECT_EQ(Components(SColour(0)), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(Components(SColour()), (Rgba{0, 0, 0, 255}));
    // 0.5 times 255 is 127.5, which is cut to 127 and not rounded up; 2.0 is limited to full
    // alpha.
    EXPECT_EQ(Components(SColour(1.0f, 0.5f, 0.0f, 2.0f)), (Rgba{255, 127, 0, 255}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so the limits
    // have to be applied before the conversion. NaN needs care because ordinary comparisons with
    // it are false; it must end as 0.
    EXPECT_EQ(Components(SColour(nan, inf, -inf, 1e30f)), (Rgba{0, 255, 0, 255}));

    SColour colour(10, 20, 30, 40);
    colour.SetAlpha(-3);
    EXPECT_EQ(colour.GetAlpha(), 0);
    colour.SetAlphaF(0.5f);
    EXPECT_EQ(colour.GetAlpha(), 127);
    // 51 / 255 is 0.2, so the float getters use 255 as the full value.
    EXPECT_FLOAT_EQ(SColour(255, 0, 51, 255).GetBlueF(), 0.2f);
    EXPECT_EQ(Components(colour.WithAlpha(7.0f)), (Rgba{10, 20, 30, 255}));
}

TEST_F(Colours, LighterDarkerAndHue)
{
    // Amount 1 halves the distance to white: green goes from 100 to 255 - 155 / 2 = 177.5, cut to
    // 177. Alpha 77 is carried over unchanged.
    EXPECT_EQ(Components(SColour(0, 100, 255, 77).Lighter(1)), (Rgba{127, 177, 255, 77}));
    // Amount 1 halves the components themselves: 101 becomes 50.5, cut to 50.
    EXPECT_EQ(Components(SColour(255, 101, 0, 9).Darker(1)), (Rgba{127, 50, 0, 9}));
    EXPECT_EQ(Components(SColour(12, 34, 56, 78).Lighter(0)), (Rgba{12, 34, 56, 78}));
    EXPECT_EQ(Components(SColour(12, 34, 56, 78).Darker(0)), (Rgba{12, 34, 56, 78}));
    SColour inPlace(200, 100, 50, 255);
    // Amount 3 divides by 1 + 3: 200, 100, 50 become 50, 25 and 12.5, the last cut to 12.
    inPlace.Darken(3);
    EXPECT_EQ(Components(inPlace), (Rgba{50, 25, 12, 255}));
    // This starts from the darkened values, so 50 becomes 255 - 205 / 2 = 152.5, cut to 152.
    // Lightening therefore does not restore the colour from before the darkening.
    inPlace.Lighten(1);
    EXPECT_EQ(Components(inPlace), (Rgba{152, 140, 133, 255}));
    // Amounts that make the factor infinite or negative still give valid colours.
    for (float amount : {-1.0f, -2.0f, -0.5f}) {
        // The results above fit a factor of 1 / (1 + amount). With -1 that divides by zero, with
        // -2 the factor is -1, and with -0.5 it is 2, which would take 128 to 256. The results
        // must be clamped in each case.
        for (const SColour& c : {SColour(10, 128, 255, 3).Lighter(amount), SColour(10, 128, 255, 3).Darker(amount)}) {
            for (int component : Components(c))
                EXPECT_TRUE(component >= 0 && component <= 255) << amount;
        }
    }

    // Changing the hue gives an opaque colour: the alpha of 10 is not carried over, unlike in
    // Lighter and Darker.
    EXPECT_EQ(Components(SColour(0, 0, 255, 10).WithHue(0)), (Rgba{255, 0, 0, 255}));
    // The numbers fit 120 * 359 / 360 = 119.67 degrees. That is 0.33 short of pure green, which
    // leaves red at 0.33 / 60 * 255 = 1.4, cut to 1.
    EXPECT_EQ(Components(SColour(255, 0, 0, 255).WithHue(120)), (Rgba{1, 255, 0, 255})) << "the circle is 359 wide";
    EXPECT_EQ(Components(SColour(255, 0, 0, 255).WithHue(240)), (Rgba{0, 2, 255, 255}));
    EXPECT_EQ(Components(SColour(128, 128, 128, 40).WithHue(200)), (Rgba{128, 128, 128, 255})) << "grey stays grey";
    // Hues outside the circle are limited to its ends and not wrapped round: 720 acts as 360 and
    // -90 as 0.
    EXPECT_EQ(Components(SColour(200, 100, 50, 255).WithHue(720)), Components(SColour(200, 100, 50, 255).WithHue(360)));
    EXPECT_EQ(Components(SColour(200, 100, 50, 255).WithHue(-90)), Components(SColour(200, 100, 50, 255).WithHue(0)));
    SColour hue(0, 228, 161, 255);
    // SetHue works in place and takes a fraction of the circle, so 0.5 must match 180 for WithHue.
    hue.SetHue(0.5f);
    EXPECT_EQ(Components(hue), Components(SColour(0, 228, 161, 255).WithHue(180)));
}

TEST_F(Colours, SkinFormReadsColourModifiersAndComponents)
{
    // A modifier acts on the colour attribute: the row with separate components keeps 1, 2, 3, 4
    // despite its lighter=1. Modifier names are case-sensitive, and an unknown name or an
    // unreadable amount leaves the colour as it was. Named colours are resolved first, so Red,
    // 220, 22, 22, is halved to 110, 11, 11.
    const struct {
        const char* attributes;
        Rgba expected;
    } cases[] = {
        {R"(colour="255, 128, 0")", {255, 128, 0, 255}},
        {R"(colour="#0064FF" modifier="lighter=1")", {127, 177, 255, 255}},
        {R"(colour="0, 100, 255" modifier="lighter=2")", {127, 177, 255, 255}}, // clamped to 1
        {R"(colour="255, 101, 0" modifier="darker=1")", {127, 50, 0, 255}},
        {R"(colour="10, 20, 30" modifier="alpha=0.5")", {10, 20, 30, 127}},
        {R"(colour="10, 20, 30" modifier="alpha=-4")", {10, 20, 30, 0}},
        {R"(colour="0, 0, 255, 9" modifier="hue=720")", {255, 0, 4, 255}}, // acts as 360
        {R"(colour="0, 0, 255, 9" modifier="hue=0")", {255, 0, 0, 255}},
        {R"(colour="10, 20, 30" modifier="lighter=abc")", {10, 20, 30, 255}},
        {R"(colour="10, 20, 30" modifier="brighter=1")", {10, 20, 30, 255}},
        {R"(colour="10, 20, 30" modifier="Lighter=1")", {10, 20, 30, 255}},
        {R"(colour="Red" modifier="darker=1")", {110, 11, 11, 255}},
        {R"(red="300" green="20" blue="-3")", {255, 20, 0, 255}},
        {R"(red="1" green="2" blue="3" alpha="4" modifier="lighter=1")", {1, 2, 3, 4}},
        {"", {0, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        SerializationNode root("Skin", "", 1);
        // The name is present in each row, even the one without colour attributes, so reading the
        // name is checked apart from reading the colour.
        ASSERT_TRUE(
            VFoundation::LoadXMLString(SString("<Skin><VColour name=\"Paint\" ") + c.attributes + "/></Skin>", &root));
        // Loading must overwrite these starting values: the row with no attributes expects opaque
        // black and not 1, 2, 3, 4.
        VColour colour(1, 2, 3, 4);
        colour.Serialize(root.GetChildrenOfType("VColour").at(0), VFoundation::kSerializeLoad);
        EXPECT_EQ(Components(colour), c.expected) << c.attributes;
        EXPECT_EQ(colour.GetName(), "Paint");
    }
}

TEST_F(Colours, SkinFormWritesNameAndColourText)
{
    SerializationNode named("VColour", "", 1);
    // The colour's name becomes the node's own name and is not written as an attribute, which is
    // why a single attribute is expected below.
    VColour(255, 128, 0, 255, "Accent").Serialize(&named, VFoundation::kSerializeSave);
    EXPECT_EQ(named.GetName(), "Accent");
    EXPECT_EQ(named.GetAttribute("colour"), "255, 128, 0, 255");
    EXPECT_EQ(named.GetAttributes().size(), 1u);

    SerializationNode unnamed("VColour", "keep", 1);
    // A colour without a name must leave the node's existing name alone instead of blanking it.
    VColour(0x000000).Serialize(&unnamed, VFoundation::kSerializeSave);
    EXPECT_EQ(unnamed.GetName(), "keep");

    VColour back;
    // Loading the node that was just saved restores both name and values, so the two directions
    // agree on the format.
    back.Serialize(&named, VFoundation::kSerializeLoad);
    EXPECT_EQ(Components(back), (Rgba{255, 128, 0, 255}));
    EXPECT_EQ(back.GetName(), "Accent");
}

TEST_F(Colours, EveryStandardColourReadsBackFromItsText)
{
    const auto& list = VColour::GetStandardColours();
    ASSERT_EQ(list.size(), 47u);
    for (const auto& colour : list) {
        SColour back(1, 2, 3, 4);
        // The text must carry alpha too, or Transparent would come back opaque.
        back.SetFromString(colour->ToString());
        EXPECT_EQ(Components(back), Components(*colour)) << colour->GetName().c_str();
        // The addresses are compared, not the values: the list and the registry must share one
        // object per name.
        EXPECT_EQ(NamedObject<VColour>::Find(colour->GetName()), colour.Get()) << colour->GetName().c_str();
    }
    // The first and last positions are fixed here, since neither the size nor the round trip would
    // notice a changed order.
    EXPECT_EQ(list[0]->GetName(), "Aqua");
    EXPECT_EQ(list[46]->GetName(), "StandardControlMenuFill");
    EXPECT_EQ(SColour(255, 128, 0, 255).ToString(), "255, 128, 0, 255");
    EXPECT_EQ(NamedObject<VColour>::GetRegistry()->size(), 47u);
}

TEST_F(Colours, AccessorsReturnTheSharedStandardColours)
{
    const struct {
        VColour& (*accessor)();
        const char* name;
        Rgba expected;
    } cases[] = {
        {&VColour::Black, "Black", {0, 0, 0, 255}},
        {&VColour::Blue, "Blue", {22, 101, 220, 255}},
        {&VColour::DarkGrey, "DarkGrey", {64, 64, 64, 255}},
        {&VColour::Green, "Green", {82, 202, 82, 255}},
        {&VColour::Grey, "Grey", {128, 128, 128, 255}},
        {&VColour::LightBlue, "LightBlue", {128, 128, 255, 255}},
        {&VColour::LightGrey, "LightGrey", {192, 192, 192, 255}},
        {&VColour::Orange, "Orange", {255, 128, 0, 255}},
        {&VColour::Purple, "Purple", {128, 0, 128, 255}},
        {&VColour::Red, "Red", {220, 22, 22, 255}},
        {&VColour::White, "White", {255, 255, 255, 255}},
        {&VColour::Yellow, "Yellow", {255, 255, 0, 255}},
        {&VColour::Transparent, "Transparent", {0, 0, 0, 0}},
        {&VColour::ZarnworksBlue, "ZarnworksBlue", {37, 112, 226, 255}},
        {&VColour::StandardControlBackground, "StandardControlBackground", {255, 255, 255, 255}},
        {&VColour::StandardControlBackgroundDark, "StandardControlBackgroundDark", {195, 195, 195, 255}},
        {&VColour::StandardControlBorder, "StandardControlBorder", {100, 100, 100, 255}},
        {&VColour::StandardControlBorderLighter, "StandardControlBorderLighter", {200, 200, 200, 255}},
        {&VColour::StandardControlBorderDarker, "StandardControlBorderDarker", {80, 80, 80, 255}},
        {&VColour::StandardControlText, "StandardControlText", {0, 0, 0, 255}},
        {&VColour::StandardControlHighlight, "StandardControlHighlight", {0, 228, 161, 255}},
        {&VColour::StandardControlHighlightDarker, "StandardControlHighlightDarker", {18, 180, 132, 255}},
        {&VColour::StandardControlMenuFill, "StandardControlMenuFill", {252, 252, 252, 255}},
    };
    for (const auto& c : cases) {
        VColour& colour = c.accessor();
        EXPECT_EQ(colour.GetName(), c.name);
        EXPECT_EQ(Components(colour), c.expected) << c.name;
        // Accessor and registry must give the same object, so that a change made through the
        // registry is seen by code calling the accessor.
        EXPECT_EQ(&colour, NamedObject<VColour>::Find(c.name)) << c.name;
    }
    // Same values, distinct entries.
    EXPECT_NE(NamedObject<VColour>::Find("Aqua"), NamedObject<VColour>::Find("Cyan"));
    EXPECT_EQ(Components(*NamedObject<VColour>::Find("Cyan")), (Rgba{0, 255, 255, 255}));
}

TEST_F(Colours, SkinColourWithAStandardNameChangesTheSharedColour)
{
    VColour& transparent = VColour::Transparent();
    // A second holder, taken before the skin is read, shows that existing references see the
    // change too.
    VObjectRef<VColour> held(&transparent);
    auto skin = ReadSkinColour(R"(<VColour name="Transparent" colour="255, 0, 0, 255"/>)");
    ASSERT_TRUE(skin);
    EXPECT_NE(skin.Get(), &transparent) << "the registered object stays";
    EXPECT_EQ(&VColour::Transparent(), &transparent);
    // The accessor, the held reference and the lookup by text all reach the one changed object, so
    // code that draws with Transparent now gets opaque red until the colours are rebuilt.
    EXPECT_EQ(Components(VColour::Transparent()), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Components(*held), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Components(SColour(SString("Transparent"))), (Rgba{255, 0, 0, 255}));

    // No entry has this name yet, so the object read from the skin is itself registered. The
    // digits give 16, 32, 48, and alpha 0.5 becomes 127.
    auto added = ReadSkinColour(R"(<VColour name="PanelTint" colour="#102030" modifier="alpha=0.5"/>)");
    EXPECT_EQ(NamedObject<VColour>::Find("PanelTint"), added.Get());
    EXPECT_EQ(Components(SColour(SString("PanelTint"))), (Rgba{16, 32, 48, 127}));
}

TEST_F(Colours, RegisterModes)
{
    VObjectRef<VColour> first(new VColour(1, 1, 1, 255, "Tint"));
    NamedObject<VColour>::Register(first, kRegisterReplace);
    ASSERT_EQ(NamedObject<VColour>::Find("Tint"), first.Get());

    // Copying keeps the registered object and takes over the new values, so existing references to
    // the entry follow along. The temporary does not become the entry.
    NamedObject<VColour>::Register(VObjectRef<VColour>(new VColour(2, 2, 2, 255, "Tint")), kRegisterCopyValues);
    EXPECT_EQ(NamedObject<VColour>::Find("Tint"), first.Get());
    EXPECT_EQ(first->GetRed(), 2);

    NamedObject<VColour>::Register(VObjectRef<VColour>(new VColour(3, 3, 3, 255, "Tint")), 7);
    EXPECT_EQ(NamedObject<VColour>::Find("Tint"), first.Get()) << "unknown modes do nothing";
    EXPECT_EQ(first->GetRed(), 2);

    VObjectRef<VColour> second(new VColour(4, 4, 4, 255, "Tint"));
    // Replacing puts a different object under the name, so code still holding the first one no
    // longer follows the entry.
    NamedObject<VColour>::Register(second, kRegisterReplace);
    EXPECT_EQ(NamedObject<VColour>::Find("Tint"), second.Get());
    EXPECT_EQ(first->GetRed(), 2) << "a replaced colour keeps its values";
    EXPECT_EQ(first->GetReferenceCount(), 1) << "the registry let go of it";

    const size_t before = NamedObject<VColour>::GetRegistry()->size();
    // A null reference, a colour without a name and one with an empty name are all ignored without
    // an error.
    NamedObject<VColour>::Register(VObjectRef<VColour>(), kRegisterReplace);
    NamedObject<VColour>::Register(VObjectRef<VColour>(new VColour(9, 9, 9, 255)), kRegisterReplace);
    NamedObject<VColour>::Register(VObjectRef<VColour>(new VColour(9, 9, 9, 255, "")), kRegisterReplace);
    EXPECT_EQ(NamedObject<VColour>::GetRegistry()->size(), before) << "no name, no entry";

    // The entry stays under the name it was registered with; changing the object's name later does
    // not touch the registry.
    second->SetName("Renamed");
    EXPECT_EQ(NamedObject<VColour>::Find("Tint"), second.Get()) << "renaming does not move the entry";
    // Unregister looks under the colour's current name. An unnamed colour and "Renamed" match no
    // entry, so the object stays under "Tint" until its name is set back.
    NamedObject<VColour>::Unregister(*VColour::Create());
    NamedObject<VColour>::Unregister(*second);
    EXPECT_EQ(NamedObject<VColour>::Find("Tint"), second.Get());
    second->SetName("Tint");
    NamedObject<VColour>::Unregister(*second);
    EXPECT_EQ(NamedObject<VColour>::Find("Tint"), nullptr);
}

TEST_F(Colours, CopiesCloneAndClassRecord)
{
    VClass* cls = VClass::FindClass("VColour");
    ASSERT_EQ(cls, VColour::GetStaticClass());
    EXPECT_EQ(cls->GetParent(), VObject::GetStaticClass());
    auto made = VColour::Create();
    ASSERT_TRUE(made);
    EXPECT_EQ(Components(*made), (Rgba{0, 0, 0, 255}));
    EXPECT_TRUE(made->GetName().IsEmpty());

    VObjectRef<VColour> source(new VColour(0x0080FF, "Source"));
    // Clone returns a reference to the base type, so it is cast back before the colour's members
    // can be used.
    auto clone = VObjectRef<VColour>::CastFrom(source->Clone());
    ASSERT_TRUE(clone);
    EXPECT_NE(clone.Get(), source.Get());
    // The clone has the same values and name, yet IsEqual is false, so it must not be used to
    // compare colours by value.
    EXPECT_FALSE(source->IsEqual(clone.Get()));
    EXPECT_EQ(Components(*clone), (Rgba{255, 128, 0, 255}));
    EXPECT_EQ(clone->GetName(), "Source");
    clone->SetName("Other");
    EXPECT_EQ(source->GetName(), "Source") << "the copy has a name of its own";
    EXPECT_EQ(NamedObject<VColour>::Find("Source"), nullptr) << "clones are not registered";

    VColour target(1, 2, 3, 4, "Target");
    // Assigning from another named colour takes its name along with its values.
    target = *source;
    EXPECT_EQ(target.GetName(), "Source");
    EXPECT_EQ(Components(target), (Rgba{255, 128, 0, 255}));
    target = SColour(9, 8, 7, 6);
    EXPECT_EQ(target.GetName(), "Source") << "assigning a plain colour keeps the name";
    EXPECT_EQ(Components(target), (Rgba{9, 8, 7, 6}));
    // The source has no name, and that is copied as well: the target's name is cleared, whereas
    // assigning an SColour left it alone.
    target = VColour(5, 5, 5, 5);
    EXPECT_TRUE(target.GetName().IsEmpty());
}

TEST_F(Colours, ReleaseFreesEverythingAndInitRebuilds)
{
    // The name is new, so the registry holds this very object and adds a reference to it, even in
    // copy mode.
    VObjectRef<VColour> skin(new VColour(1, 2, 3, 4, "SkinOnly"));
    NamedObject<VColour>::Register(skin, kRegisterCopyValues);
    VObjectRef<VColour> held(&VColour::Red());

    VColour::ReleaseStandardColours();
    VColour::ReleaseStandardColours(); // repeated shut-down is harmless
    EXPECT_EQ(NamedObject<VColour>::GetRegistry(), nullptr);
    EXPECT_TRUE(VColour::GetStandardColours().empty());
    EXPECT_THROW(VColour::Black(), std::out_of_range);
    EXPECT_EQ(Components(SColour(SString("Red"))), (Rgba{0, 0, 0, 255})) << "no registry, no names";
    // A count of 1 means that just the local reference is left: list and registry have both let
    // go, while the object stays usable through its holder.
    EXPECT_EQ(skin->GetReferenceCount(), 1);
    EXPECT_EQ(held->GetReferenceCount(), 1);
    EXPECT_EQ(Components(*held), (Rgba{220, 22, 22, 255}));

    VColour::InitStandardColours();
    VColour::InitStandardColours(); // nothing while they exist
    EXPECT_EQ(VColour::GetStandardColours().size(), 47u);
    EXPECT_EQ(NamedObject<VColour>::GetRegistry()->size(), 47u);
    // The old Red is still held, so its address cannot be reused and the comparison reliably shows
    // that a new object was built.
    EXPECT_NE(&VColour::Red(), held.Get());
    EXPECT_EQ(NamedObject<VColour>::Find("SkinOnly"), nullptr);
}
