// Object arrays, the dictionary, variant values and ranges.

#include "foundation/core/VDictionary.h"
#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "foundation/text/VString.h"
#include "foundation/values/VRange.h"
#include "foundation/values/VValue.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VFoundation;

namespace {

using StringArray = VObjectArrayTmpl<VString>;

// A class derived from VString, to show that arrays keep the most-derived class.
class VTitle : public VString {
    V_DECLARE_CLASS(VTitle)
    explicit VTitle(VClass* cls = nullptr) : VString(ThisClassOr(cls)) {}
    using VString::operator=;
};
V_IMPLEMENT_CREATABLE_CLASS(VTitle, VString)

// A class that counts how often it was created by name, to show what a file can make us build.
class VCountingObject : public VObject {
    V_DECLARE_CLASS(VCountingObject)
    explicit VCountingObject(VClass* cls = nullptr) : VObject(ThisClassOr(cls)) { ++s_created; }
    // One counter for the whole process, so a test compares it with a value taken beforehand and
    // does not expect it to start at 0.
    static inline int s_created = 0;
};
// Registered as creatable, so a file could have it built by name. That is what makes the counter a
// fair witness in the reading test.
V_IMPLEMENT_CREATABLE_CLASS(VCountingObject, VObject)

SString Text(VObject* object)
{
    // The cast to VString is unchecked: callers may pass only null or an object that is a VString
    // or derives from it.
    return object ? SString(static_cast<const SString&>(*static_cast<VString*>(object))) : SString("<null>");
}

} // namespace

TEST(VObjectArray, RegistersOneClassPerElementType)
{
    StringArray array;
    EXPECT_STREQ(array.GetClassName(), "VObjectArray_VString");
    // The name is built from the element class, and looking it up yields the very class object the
    // template uses.
    EXPECT_EQ(VClass::FindClass("VObjectArray_VString"), StringArray::GetStaticClass());
    EXPECT_STREQ(StringArray::GetStaticClass()->GetParent()->GetName(), "VObjectArrayBase");
    VObjectRef<VObject> none;
    // The base class is registered, since its name is found as a parent above, but it cannot be
    // created by name: the reference stays null.
    VClass::CreateInstance(none, VClass::FindClass("VObjectArrayBase"));
    EXPECT_TRUE(none.IsNull());
    auto created = StringArray::Create();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->GetReferenceCount(), 1);
}

TEST(VObjectArray, AppendRefusesOtherClassesButTakesNull)
{
    StringArray array;
    EXPECT_TRUE(array.Append(VString::Create("a")));
    EXPECT_TRUE(array.Append(VObjectRef<VObject>()));
    VObjectRef<VRange> range(new VRange(1, 2));
    // A VRange is not a VString. The unchanged count of 1 below shows that a refused element is
    // not retained.
    EXPECT_FALSE(array.Append(range));
    EXPECT_EQ(range->GetReferenceCount(), 1);
    VObjectRef<VTitle> title(new VTitle());
    EXPECT_TRUE(array.Append(title));
    // The string, the null and the title. The refused range has left no slot behind.
    EXPECT_EQ(array.GetCount(), 3u);
    // One reference is the local variable's and one the array's; Clear gives the array's back.
    EXPECT_EQ(title->GetReferenceCount(), 2);
    array.Clear();
    EXPECT_EQ(title->GetReferenceCount(), 1);
}

TEST(VObjectArray, WritesElementsByTheirOwnClassAndSkipsNulls)
{
    StringArray array;
    array.Append(VString::Create("one"));
    array.Append(VObjectRef<VObject>());
    VObjectRef<VTitle> title(new VTitle());
    *title = "two";
    array.Append(title);

    SerializationNode root("root", "", 1);
    root.SaveChildObject("list", &array);
    // The array has three slots but writes a count of 2: the null is left out of both the count
    // and the children. The title keeps its own class name as its element name.
    EXPECT_EQ(SaveXMLString(&root).Str(), "<root>\n"
                                          "    <VObjectArray_VString name=\"list\" count=\"2\">\n"
                                          "        <VString string=\"one\" />\n"
                                          "        <VTitle string=\"two\" />\n"
                                          "    </VObjectArray_VString>\n"
                                          "</root>\n");

    // Reading twice adds twice; a derived element comes back as its own class.
    StringArray loaded;
    ASSERT_TRUE(root.LoadChildObject("list", &loaded));
    ASSERT_TRUE(root.LoadChildObject("list", &loaded));
    // Two loads of two elements each, appended in the order one, two, one, two. That is why index
    // 3 holds "two" again.
    ASSERT_EQ(loaded.GetCount(), 4u);
    EXPECT_EQ(Text(loaded.GetAt(0)), "one");
    EXPECT_STREQ(loaded.GetAt(1)->GetClassName(), "VTitle");
    EXPECT_EQ(Text(loaded.GetAt(3)), "two");
}

TEST(VObjectArray, ReadingCreatesOnlyKindsOfTheElementClass)
{
    VCountingObject::GetStaticClass();
    // The counter may already have moved, so both checks below are relative to this value.
    const int before = VCountingObject::s_created;
    SerializationNode root("root", "", 1);
    // The stated count of 9 does not match the five children, and only one of them is a string.
    // The array must go by what it can really build.
    ASSERT_TRUE(LoadXMLString("<root><VObjectArray_VString count='9'>"
                              "<NoSuchClass string='x'/><VCountingObject/><VRange location='1'/>"
                              "<VString string='kept'/><VObjectArrayBase/></VObjectArray_VString></root>",
                              &root));
    StringArray array;
    array.Serialize(root.GetChildren().front().get(), kSerializeLoad);
    // Of the five children only the VString fits. The others are an unknown name, two classes that
    // are not strings, and the array base.
    ASSERT_EQ(array.GetCount(), 1u);
    EXPECT_EQ(Text(array.GetAt(0)), "kept");
    // The class is checked before an object is made: building the element and then refusing it
    // would have raised the counter.
    EXPECT_EQ(VCountingObject::s_created, before);

    VObjectArrayTmpl<VObject> anything;
    anything.Serialize(root.GetChildren().front().get(), kSerializeLoad);
    // With VObject as element class the counting object, the range and the string are all
    // accepted. The unknown name and the base class that cannot be created still drop out, leaving
    // 3 of 5.
    EXPECT_EQ(anything.GetCount(), 3u);
    EXPECT_EQ(VCountingObject::s_created, before + 1);
}

TEST(VObjectArray, CloneSharesTheElements)
{
    StringArray array;
    array.Append(VString::Create("shared"));
    auto clone = VObjectRef<StringArray>::CastFrom(array.Clone());
    ASSERT_TRUE(clone);
    EXPECT_NE(clone.Get(), &array);
    ASSERT_EQ(clone->GetCount(), 1u);
    *array.GetAt(0) = "changed";
    // The text was changed through the original array and shows in the clone, so the clone copied
    // references and not strings.
    EXPECT_EQ(Text(clone->GetAt(0)), "changed");

    VObjectArrayTmpl<VString> more;
    EXPECT_TRUE(more.AppendArray(array));
    // Appending a whole array shares its elements too: both arrays hold the same pointer.
    EXPECT_EQ(more.GetAt(0), array.GetAt(0));
}

TEST(VDictionary, OrdersKeysByTextAndSavesAsAnEmptyElement)
{
    VDictionary<VString, VCopyableObject> dictionary;
    // The dictionary has no class name of its own, which is why it is saved as a VObject element
    // at the end of this test.
    EXPECT_STREQ(dictionary.GetClassName(), "VObject");
    EXPECT_TRUE(dictionary.Insert(VString::Create("b"), VString::Create("2")));
    EXPECT_TRUE(dictionary.Insert(VString::Create("a"), VString::Create("1")));
    EXPECT_TRUE(dictionary.Insert(VObjectRef<VString>(), VString::Create("null key")));
    // The key is a new object, but its text equals that of an existing key. Keys are compared by
    // text, so it is a duplicate and is refused.
    EXPECT_FALSE(dictionary.Insert(VString::Create("a"), VString::Create("again")));
    std::vector<std::string> keys;
    for (const auto& [key, value] : dictionary.m_map)
        keys.push_back(key ? key->c_str() : "<null>");
    // The insertion order was b, a, null. The map sorts by text and puts the null key first.
    EXPECT_EQ(keys, (std::vector<std::string>{"<null>", "a", "b"}));

    auto clone = VObjectRef<VDictionary<VString, VCopyableObject>>::CastFrom(dictionary.Clone());
    ASSERT_TRUE(clone);
    // The clone has its own map, but its values are the same objects. The first entry compared
    // here is the one with the null key.
    EXPECT_EQ(clone->m_map.begin()->second.Get(), dictionary.m_map.begin()->second.Get());

    SerializationNode root("root", "", 1);
    root.SaveChildObject("properties", &dictionary);
    // None of the three entries is written; only the name given by the parent appears.
    EXPECT_EQ(SaveXMLString(&root).Str(), "<root>\n    <VObject name=\"properties\" />\n</root>\n");
}

TEST(VValue, SavesAndLoadsEveryType)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(VValue&);
        const char* typeText;
        const char* valueText; // null: no "value" attribute
    };
    // The float row shows that 0.1f is written with the digits of its value as a double, enough to
    // read the same float back. The string row expects a value attribute that is present but
    // empty, unlike the null rows, where there is none.
    const Case cases[] = {
        {"bool", [](VValue& v) { v.SetBool(true); }, "bool", "true"},
        {"char", [](VValue& v) { v.SetChar(-56); }, "char", "-56"},
        {"int", [](VValue& v) { v.SetInt(5); }, "int", "5"},
        {"float", [](VValue& v) { v.SetFloat(0.1f); }, "float", "0.1000000014901161"},
        {"double", [](VValue& v) { v.SetDouble(1e20); }, "double", "1e+20"},
        {"string", [](VValue& v) { v.SetString(""); }, "string", ""},
        {"null object", [](VValue& v) { v.SetObject(nullptr); }, "object", nullptr},
        {"unknown", [](VValue&) {}, "unknown", nullptr},
        {"pointer", [](VValue& v) { v.SetPointer(&v); }, "pvoid", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VValue value;
        c.set(value);
        SerializationNode node("VValue", "", 1);
        value.Serialize(&node, kSerializeSave);
        EXPECT_EQ(node.GetAttribute("type"), c.typeText);
        EXPECT_EQ(node.HasAttribute("value"), c.valueText != nullptr);
        if (c.valueText) {
            EXPECT_EQ(node.GetAttribute("value"), c.valueText);
        }
        EXPECT_TRUE(node.GetChildren().empty());

        VValue loaded;
        // Gives the target an object to hold, so each load also has to replace a value of another
        // type.
        loaded.SetObject(VString::Create("released first"));
        loaded.Serialize(&node, kSerializeLoad);
        EXPECT_EQ(loaded.GetType(), value.GetType());
        // For a pointer only the type is written, not the address, so equality after loading
        // cannot be expected.
        if (value.GetType() != SValue::kPointer) {
            EXPECT_TRUE(loaded.IsEqual(&value));
        }
    }
}

TEST(VValue, ObjectsTravelAsAChildNamedValue)
{
    VValue value;
    value.SetObject(VString::Create("inside"));
    SerializationNode root("root", "", 1);
    root.SaveChildObject("v", &value);
    // The held object becomes a child named "value", while the VValue element itself carries only
    // the type.
    EXPECT_EQ(SaveXMLString(&root).Str(), "<root>\n    <VValue name=\"v\" type=\"object\">\n"
                                          "        <VString name=\"value\" string=\"inside\" />\n"
                                          "    </VValue>\n</root>\n");
    VValue loaded;
    ASSERT_TRUE(root.LoadChildObject("v", &loaded));
    ASSERT_NE(loaded.GetObject(), nullptr);
    // Loading builds a new object with the same text and does not share the saved one.
    EXPECT_NE(loaded.GetObject(), value.GetObject());
    EXPECT_EQ(Text(loaded.GetObject()), "inside");

    SerializationNode unknown("root", "", 1);
    ASSERT_TRUE(LoadXMLString("<root type='object'><NoSuchClass name='value'/></root>", &unknown));
    // The value still holds the string loaded above. A child of unknown class leaves the type as
    // object but the pointer null, so the old string must not survive the load.
    loaded.Serialize(&unknown, kSerializeLoad);
    EXPECT_EQ(loaded.GetType(), SValue::kObject);
    EXPECT_EQ(loaded.GetObject(), nullptr);
}

TEST(SValue, ConvertsToTextAndNumbers)
{
    SValue v;
    SString text;
    v.ToText(text);
    EXPECT_EQ(text, "<unknown>");
    v.SetChar(-56);
    v.ToText(text);
    EXPECT_EQ(text, "-56");
    v.SetDouble(1e20);
    v.ToText(text);
    EXPECT_EQ(text, "1e+20");
    v.SetFloat(0.1f);
    v.ToText(text);
    // Text for display is short, whereas saving the same float writes 0.1000000014901161.
    EXPECT_EQ(text, "0.1");
    v.SetObject(new VRange());
    v.ToText(text);
    // For an object the text is its class name, not its contents.
    EXPECT_EQ(text, "VRange");
    text = "kept";
    v.SetPointer(&text);
    v.ToText(text);
    // A pointer has no text form: ToText leaves the output as it was, while ToString below gives
    // an empty string.
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(v.ToString()->Length(), 0u);

    v.SetFloat(-2.7f);
    // Converted by cutting toward zero; rounding would give -3.
    EXPECT_EQ(v.ToInt(), -2);
    v.SetBool(true);
    EXPECT_EQ(v.ToInt(), 1);
    v.SetString("  42");
    // Leading blanks are skipped. Text that does not start with a number gives 0, so a result of 0
    // does not tell the two cases apart.
    EXPECT_EQ(v.ToInt(), 42);
    v.SetString("not a number");
    EXPECT_EQ(v.ToInt(), 0);

    EXPECT_EQ(SValue::TypeFromName("double"), SValue::kDouble);
    EXPECT_EQ(SValue::TypeFromName("Double"), SValue::kUnknown);
    EXPECT_EQ(SValue::TypeFromName(nullptr), SValue::kUnknown);
}

TEST(SValue, HoldsExactlyOneReference)
{
    VObjectRef<VString> object = VString::Create("x");
    {
        SValue v;
        v.SetObject(object);
        v.SetObject(object);
        // Setting the same object twice leaves one reference for the value and one for the local
        // variable.
        EXPECT_EQ(object->GetReferenceCount(), 2);
        SValue copy(v);
        EXPECT_EQ(object->GetReferenceCount(), 3);
        copy.SetString("text");
        // Switching the copy to text gives its reference to the object back, from 3 to 2.
        EXPECT_EQ(object->GetReferenceCount(), 2);
        VString* held = copy.GetStringObject();
        copy.SetString("reused");
        // Setting text on a value that already holds text reuses its string object, so a pointer
        // obtained earlier sees the new contents.
        EXPECT_EQ(copy.GetStringObject(), held);
        SValue other;
        other = copy;
        EXPECT_NE(other.GetStringObject(), held); // texts are copied, objects are shared
        const SValue& alias = copy;
        copy = alias; // self-assignment keeps the text
        EXPECT_EQ(Text(copy.GetStringObject()), "reused");
    }
    EXPECT_EQ(object->GetReferenceCount(), 1);
}

TEST(VValue, EqualityNeedsTheSameTypeAndValue)
{
    VValue a, b;
    a.SetInt(4);
    b.SetInt(4);
    EXPECT_TRUE(a.IsEqual(&b));
    b.SetFloat(4.0f);
    // 4 and 4.0f are numerically equal, but the types differ and no conversion is made.
    EXPECT_FALSE(a.IsEqual(&b));
    a.SetDouble(NAN);
    b.SetDouble(NAN);
    // A NaN does not compare equal even to itself, so two values holding one are unequal.
    EXPECT_FALSE(a.IsEqual(&b));
    a.SetString("t");
    b.SetString("t");
    EXPECT_TRUE(a.IsEqual(&b));
    a.SetObject(nullptr);
    b.SetObject(VString::Create("t"));
    // Checked in both directions, because the null may be on either side of the comparison.
    EXPECT_FALSE(a.IsEqual(&b));
    EXPECT_FALSE(b.IsEqual(&a));
    EXPECT_FALSE(a.IsEqual(nullptr));

    b.SetString("copied");
    auto clone = VObjectRef<VValue>::CastFrom(b.Clone());
    ASSERT_TRUE(clone);
    EXPECT_TRUE(clone->IsEqual(&b));
    EXPECT_NE(clone->GetStringObject(), b.GetStringObject());
}

TEST(VRange, LoadsOnlyTheAttributesPresent)
{
    VRange range(3, 4);
    SerializationNode node("VRange", "", 1);
    node.SetIntAttribute("length", 9);
    range.Serialize(&node, kSerializeLoad);
    // The node has only a length, so the location keeps the 3 from the constructor and is not
    // reset to 0.
    EXPECT_EQ(range.m_location, 3);
    EXPECT_EQ(range.m_length, 9);

    VTimeRange time(0.1, 2.5);
    SerializationNode saved("VTimeRange", "", 1);
    time.Serialize(&saved, kSerializeSave);
    EXPECT_EQ(saved.GetAttribute("startTime"), "0.1");
    VTimeRange back;
    back.Serialize(&saved, kSerializeLoad);
    EXPECT_TRUE(back.IsEqual(&time));
    // A time range and a plain range are different classes and never compare equal, whatever their
    // numbers.
    EXPECT_FALSE(back.IsEqual(&range));
    auto clone = VObjectRef<VRange>::CastFrom(range.Clone());
    ASSERT_TRUE(clone);
    EXPECT_TRUE(clone->IsEqual(&range));
    // The clone equalled the range just before. Changing its location from 3 to 0 must break the
    // equality without touching the original.
    clone->m_location = 0;
    EXPECT_FALSE(clone->IsEqual(&range));
}
