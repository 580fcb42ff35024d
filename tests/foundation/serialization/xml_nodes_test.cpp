// Serialization nodes: attributes as text and typed, children by type, objects as children.

#include "foundation/serialization/SerializationNode.h"
#include "foundation/text/VString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace VFoundation;

namespace {

// Checks SerializationNode in memory, without any file: attributes kept as text with an optional
// default, typed setters and getters that convert to and from that text, and child nodes that may
// hold saved objects. Tests set a value through one method and read it back through another, or
// look at the stored text and default directly. For whole numbers, extraction from a standard
// stream serves as the reference result. Each test builds its own nodes, so the tests do not
// depend on their order.
bool HasDefault(const SerializationNode& node, const char* name)
{
    return node.GetAttributes().at(name).defaultText != nullptr;
}

SString DefaultOf(const SerializationNode& node, const char* name)
{
    // Call this only for an attribute known to have a default, since the pointer is followed
    // without a check. A name that is not there makes at() throw.
    return *node.GetAttributes().at(name).defaultText;
}

} // namespace

TEST(SerializationNode, SettingAgainReplacesValueAndDefault)
{
    SerializationNode node("root", "", 1);
    node.SetAttribute("a", "one", "fallback");
    // A null default on the second call removes the earlier "fallback" instead of leaving it in
    // place.
    node.SetAttribute("a", "two", nullptr);
    ASSERT_EQ(node.GetAttributes().size(), 1u);
    EXPECT_EQ(node.GetAttribute("a"), "two");
    EXPECT_FALSE(HasDefault(node, "a"));

    // A null value is stored as empty text, and the attribute still counts as present.
    const char* nullValue = nullptr;
    node.SetAttribute("b", nullValue, nullptr);
    EXPECT_TRUE(node.HasAttribute("b"));
    EXPECT_EQ(node.GetAttribute("b"), "");
}

TEST(SerializationNode, TypedSettersStoreTextAndDefaultsUnlessTheMaximum)
{
    SerializationNode node("root", "", 1);
    // The largest value of the type stands for "no default", so INT_MAX here stores none, while
    // the 2 in the next call is kept as text.
    node.SetIntAttribute("noDefault", 7, INT_MAX);
    node.SetIntAttribute("withDefault", -7, 2);
    node.SetShortAttribute("short", -3, INT16_MAX);
    node.SetShortAttribute("shortDefault", 1, 1);
    node.SetUIntAttribute("u", 4294967295u, 3);
    // The value is one below the maximum, to show that only the default is compared with SIZE_MAX.
    // The expected text assumes a 64-bit size_t.
    node.SetSizeAttribute("size", SIZE_MAX - 1, SIZE_MAX);
    node.SetInt64Attribute("i64", INT64_MIN, INT64_MAX);
    node.SetInt64Attribute("i64Default", 5000000000, -1);
    // The float nearest to 0.1 is about 0.10000000149, and 16 significant digits make that
    // visible. The double below, written with the same 16 digits, gives plain 0.1.
    node.SetFloatAttribute("f", 16, 0.1f, FLT_MAX);
    // NaN is not the maximum, so it counts as a real default and is stored as "nan".
    node.SetFloatAttribute("fNan", 16, 1.5f, NAN);
    node.SetDoubleAttribute("d", 16, 0.1, DBL_MAX);
    node.SetDoubleAttribute("big", 16, 1e20, 0.5);
    // A bool has no spare value to mean "no default", so leaving the argument out is what says it.
    node.SetBoolAttribute("plain", true);
    node.SetBoolAttribute("defaulted", false, true);

    struct Case {
        const char* name;
        const char* text;
        const char* defaultText;
    };
    const Case cases[] = {
        {"noDefault", "7", nullptr},
        {"withDefault", "-7", "2"},
        {"short", "-3", nullptr},
        {"shortDefault", "1", "1"},
        {"u", "4294967295", "3"},
        {"size", "18446744073709551614", nullptr},
        {"i64", "-9223372036854775808", nullptr},
        {"i64Default", "5000000000", "-1"},
        {"f", "0.1000000014901161", nullptr},
        {"fNan", "1.5", "nan"},
        {"d", "0.1", nullptr},
        {"big", "1e+20", "0.5"},
        {"plain", "true", nullptr},
        {"defaulted", "false", "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(node.GetAttribute(c.name), c.text);
        if (c.defaultText) {
            EXPECT_EQ(DefaultOf(node, c.name), c.defaultText);
        } else {
            EXPECT_FALSE(HasDefault(node, c.name));
        }
    }
    SerializationNode floats("root", "", 1);
    // Sixteen digits are an upper bound, not padding: 100.0f is stored as "100".
    floats.SetFloatAttribute("x", 16, 100.0f);
    EXPECT_EQ(floats.GetAttribute("x"), "100");
}

// What a classic-locale stream extracts from the text into a Number (0 when it extracts nothing).
template <class Number>
Number StreamExtracts(const char* text)
{
    std::istringstream stream(text);
    // The classic locale keeps digit grouping from a global locale out of the reference result.
    stream.imbue(std::locale::classic());
    // Starts at zero so that text without a number has a defined result. When a number is out of
    // range, the stream stores the nearest limit instead.
    Number value{};
    stream >> value;
    return value;
}

// Whole numbers are read without a stream: the result must stay the stream's, for every type
// and at every edge of every range.
TEST(SerializationNode, WholeNumbersReadExactlyAsAStreamReadsThem)
{
    // Most rows sit on a range limit or one step past it. Unsigned types take a minus sign and
    // wrap: with 32 bits "-1" gives 4294967295 and "-4294967295" gives 1, but "-4294967296" is out
    // of range and gives 4294967295. "0x1A" gives 0, because decimal reading stops at the "x".
    const char* texts[] = {
        "0",
        "-0",
        "+7",
        "\t\n 7",
        "007",
        "- 5",
        "+-3",
        "0x1A",
        "12 34",
        "-",
        "32767",
        "32768",
        "-32768",
        "-32769",
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "4294967295",
        "4294967296",
        "-1",
        "-4294967295",
        "-4294967296",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775808",
        "18446744073709551615",
        "18446744073709551616",
        "-18446744073709551615",
        "-18446744073709551616",
        "99999999999999999999999",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        SerializationNode node("root", "", 1);
        node.SetAttribute("v", text, nullptr);
        EXPECT_EQ(node.GetIntAttribute("v"), StreamExtracts<int>(text));
        EXPECT_EQ(node.GetShortAttribute("v"), StreamExtracts<int16_t>(text));
        EXPECT_EQ(node.GetUIntAttribute("v"), StreamExtracts<unsigned>(text));
        EXPECT_EQ(node.GetSizeAttribute("v"), StreamExtracts<size_t>(text));
    }
}

TEST(SerializationNode, NumbersReadLikeStreamExtraction)
{
    struct Case {
        const char* text;
        int asInt;
        double asDouble;
        int16_t asShort;
    };
    // Reading stops at the first character that does not fit the type: "-3.75" is -3 as an int,
    // and "1e+20" is 1 as an int but 1e20 as a double.
    const Case cases[] = {
        {"42", 42, 42.0, 42},
        {"   42", 42, 42.0, 42},
        {"42abc", 42, 42.0, 42},
        {"abc", 0, 0.0, 0},
        {"", 0, 0.0, 0},
        {"   ", 0, 0.0, 0},
        {"-3.75", -3, -3.75, -3},
        {"1e+20", 1, 1e20, 1},
        // Out of range: the extraction stores the nearest limit.
        {"99999999999", INT_MAX, 99999999999.0, INT16_MAX},
        {"-99999999999", INT_MIN, -99999999999.0, INT16_MIN},
        {"1e400", 1, DBL_MAX, 1},
        {"40000", 40000, 40000.0, INT16_MAX},
        {"-40000", -40000, -40000.0, INT16_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SerializationNode node("root", "", 1);
        node.SetAttribute("v", c.text, nullptr);
        EXPECT_EQ(node.GetIntAttribute("v"), c.asInt);
        EXPECT_DOUBLE_EQ(node.GetDoubleAttribute("v"), c.asDouble);
        EXPECT_EQ(node.GetShortAttribute("v"), c.asShort);
    }
    SerializationNode node("root", "", 1);
    EXPECT_EQ(node.GetIntAttribute("missing"), 0);
    EXPECT_EQ(node.GetUIntAttribute("missing"), 0u);
    EXPECT_EQ(node.GetShortAttribute("missing"), 0);
    // Nine significant digits are enough to restore any float exactly, so 16 allow a comparison
    // for equality.
    node.SetFloatAttribute("f", 16, 0.1f);
    EXPECT_EQ(node.GetFloatAttribute("f"), 0.1f);
}

TEST(SerializationNode, BoolsAreTrueOnlyForExactTrue)
{
    for (const char* text : {"True", "TRUE", "1", "yes", ""}) {
        SerializationNode node("root", "", 1);
        node.SetAttribute("b", text, nullptr);
        EXPECT_FALSE(node.GetBoolAttribute("b")) << text;
    }
    SerializationNode node("root", "", 1);
    EXPECT_FALSE(node.GetBoolAttribute("missing"));

    // Starts as true, so that a load which wrongly wrote false would be noticed.
    bool value = true;
    EXPECT_FALSE(node.SerializeBoolAttribute("missing", value, kSerializeLoad));
    EXPECT_TRUE(value);
    // With a default given, a missing attribute does change the value, unlike the call above.
    node.SerializeBoolAttribute("missing", value, kSerializeLoad, false);
    EXPECT_FALSE(value);
    node.SetAttribute("b", "true", nullptr);
    EXPECT_TRUE(node.SerializeBoolAttribute("b", value, kSerializeLoad));
    EXPECT_TRUE(value);
}

TEST(SerializationNode, TextAttributesFallBackWithoutTouchingTheValue)
{
    SerializationNode a("root", "", 1);
    SerializationNode b("other", "", 1);
    // Compares addresses, not text: a missing attribute gives a reference to one shared empty
    // string, whichever node is asked.
    EXPECT_EQ(&a.GetAttribute("missing"), &b.GetAttribute("nothing"));
    EXPECT_EQ(&a.GetAttribute("missing"), static_cast<const SString*>(VString::EmptyString()));

    SString fallback("fb");
    // The fallback comes back as a reference to the caller's own object, not a copy, so it must
    // live as long as the result is used.
    EXPECT_EQ(&a.GetAttribute("missing", fallback), &fallback);

    SString out("kept");
    EXPECT_FALSE(a.ReadAttribute("missing", out));
    EXPECT_EQ(out, "kept");

    SString value("v");
    // Saving stores the default beside the value; on loading, the same argument is what an absent
    // attribute yields.
    a.SerializeAttribute("s", value, kSerializeSave, SString("d"));
    EXPECT_EQ(DefaultOf(a, "s"), "d");
    SString loaded;
    a.SerializeAttribute("absent", loaded, kSerializeLoad, SString("d"));
    EXPECT_EQ(loaded, "d");
    EXPECT_TRUE(a.SerializeAttribute("s", loaded, kSerializeLoad));
    EXPECT_EQ(loaded, "v");
}

// The attributes sit side by side and move when one is added: a value read from the node itself
// must still be the one stored when storing it adds an attribute in front of it.
TEST(SerializationNode, AValueTakenFromTheNodeItselfIsStoredThoughAddingItMovesTheOthers)
{
    SerializationNode node("root", "", 1);
    // The two-digit numbers make name order the same as number order, from k00 to k31.
    for (int i = 0; i < 32; ++i)
        node.SetAttribute(FormatString("k%02d", i), FormatString("the value of attribute %d", i));
    // "a" sorts before k00, so adding it moves the other entries while the value passed in still
    // refers to one of them.
    node.SetAttribute("a", node.GetAttribute("k20"));
    // k05 already exists, so nothing is added. Here the value and the default both come from
    // neighbouring entries of the same node.
    node.SetAttribute("k05", node.GetAttribute("k06"), node.GetAttribute("k07").c_str());
    EXPECT_EQ(node.GetAttribute("a"), "the value of attribute 20");
    EXPECT_EQ(node.GetAttribute("k05"), "the value of attribute 6");
    EXPECT_EQ(DefaultOf(node, "k05"), "the value of attribute 7");
    // The 32 attributes from the loop plus "a"; setting k05 replaced an entry.
    EXPECT_EQ(node.GetAttributes().size(), 33u);

    // Still walked in name order, bytes as unsigned values; erasing keeps that order.
    node.SetAttribute("\xC3\xA9t\xC3\xA9", "accented");
    // "Z" is byte 0x5A and comes before "a" at 0x61. The accented name starts with 0xC3, which is
    // last as an unsigned byte but would come first if bytes were compared as signed.
    node.SetAttribute("Z", "upper case first");
    node.GetAttributes().erase("k10");
    std::vector<std::string> names;
    for (const auto& [name, attribute] : node.GetAttributes())
        names.push_back(name.Str());
    // std::string also compares its characters as unsigned bytes, so it checks the same order the
    // node should keep.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.front(), "Z");
    EXPECT_EQ(names.back(), "\xC3\xA9t\xC3\xA9");
    EXPECT_FALSE(node.HasAttribute("k10"));
    EXPECT_THROW(node.GetAttributes().at("k10"), std::out_of_range);
}

TEST(SerializationNode, ChildrenByTypeKeepOrderAndFollowLaterAdditions)
{
    SerializationNode root("root", "", 1);
    // Asked before there are children, so that an answer remembered from this call would show up
    // as stale further down.
    EXPECT_TRUE(root.GetChildrenOfType("a").empty());
    SerializationNode* first = root.AddChild("a", "1", 1);
    root.AddChild("b", "", 1);
    SerializationNode* second = root.AddChild("a", "2", 1);
    EXPECT_EQ(first->GetParent(), &root);
    EXPECT_EQ(root.GetChildrenOfType("a"), (std::vector<SerializationNode*>{first, second}));
    EXPECT_TRUE(root.GetChildrenOfType("A").empty());
    // Added after the type was already looked up, so the next lookup has to include it.
    SerializationNode* third = root.AddChild("a", "3", 1);
    EXPECT_EQ(root.GetChildrenOfType("a").back(), third);
}

TEST(SerializationNode, ChildObjectsAreFoundByExactClassNameAndName)
{
    SerializationNode root("root", "", 1);
    // Saving a null object adds no child and returns null.
    EXPECT_EQ(root.SaveChildObject("x", nullptr), nullptr);
    EXPECT_TRUE(root.GetChildren().empty());

    VString a("alpha"), b("beta");
    root.SaveChildObject("a", &a);
    SerializationNode* saved = root.SaveChildObject("b", &b);
    ASSERT_NE(saved, nullptr);
    // The child's type is the object's class name, and loading looks for that type together with
    // the name.
    EXPECT_EQ(saved->GetType(), "VString");
    EXPECT_EQ(saved->GetAttribute("string"), "beta");

    VString loaded;
    EXPECT_TRUE(root.LoadChildObject("b", &loaded));
    EXPECT_EQ(static_cast<const SString&>(loaded), "beta");
    EXPECT_FALSE(root.LoadChildObject("c", &loaded));

    SerializationNode lower("root", "", 1);
    lower.AddChild("vstring", "a", 1)->SetAttribute("string", "x", nullptr);
    // A child named "a" is there, but its type "vstring" differs in case from the class name, so
    // it is not found.
    EXPECT_FALSE(lower.LoadChildObject("a", &loaded));

    VObjectRef<VObject> out;
    // Without a class there is nothing to create, so this fails although a child "a" exists.
    EXPECT_FALSE(root.LoadChildObjectOfClass("a", out, nullptr));
    EXPECT_FALSE(root.LoadChildObjectOfClass("zzz", out, VString::GetStaticClass()));
    EXPECT_TRUE(out.IsNull());
    ASSERT_TRUE(root.LoadChildObjectOfClass("a", out, VString::GetStaticClass()));
    auto created = VObjectRef<VString>::CastFrom(out);
    ASSERT_TRUE(created);
    EXPECT_EQ(static_cast<const SString&>(*created), "alpha");
    // out and created hold one reference each, so a count above 2 would mean that loading kept one
    // of its own.
    EXPECT_EQ(created->GetReferenceCount(), 2);
}

TEST(SerializationNode, SerializeChildUsesTheCallersElementType)
{
    SerializationNode root("root", "", 1);
    VString text("hello");
    // The given element type replaces the class name "VString" that SaveChildObject would use.
    EXPECT_TRUE(root.SerializeChild("Caption", "title", &text, kSerializeSave));
    EXPECT_EQ(root.GetChildren().front()->GetType(), "Caption");
    VString back;
    EXPECT_TRUE(root.SerializeChild("Caption", "title", &back, kSerializeLoad));
    EXPECT_EQ(static_cast<const SString&>(back), "hello");
    // Loading must ask for the type used when saving: the child is stored as "Caption", so asking
    // for the class name finds nothing.
    EXPECT_FALSE(root.SerializeChild("VString", "title", &back, kSerializeLoad));
}
