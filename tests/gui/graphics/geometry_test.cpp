// Geometry values: rectangle operations, half-pixel alignment, the text forms of points and
// rectangles, and the object forms VPoint, VRect and VSize.

#include "foundation/serialization/SerializationNode.h"
#include "gui/graphics/Geometry.h"
#include "gui/graphics/GeometryObjects.h"
#include "gui/graphics/GeometryText.h"

#include <gtest/gtest.h>

#include <climits>

using namespace VCtrl;
using VFoundation::SerializationNode;
using VFoundation::SString;
using VFoundation::VClass;
using VFoundation::VObject;
using VFoundation::VObjectRef;

namespace {

// Checks the geometry value types in three layers: the arithmetic of rectangles, their text forms,
// and the objects that wrap them for serialization, cloning and run-time class lookup. Most tests
// walk a table of inputs and expected results, and attach the row's text to a failure so that the
// row can be found. Float rectangles are compared field by field through this helper, within 1e-4,
// because values such as 28.8 have no exact binary form. Integer rectangles are compared exactly.
void ExpectRectNear(const TRect<float>& actual, const TRect<float>& expected, const char* context)
{
    SCOPED_TRACE(context);
    EXPECT_NEAR(actual.x, expected.x, 1e-4);
    EXPECT_NEAR(actual.y, expected.y, 1e-4);
    EXPECT_NEAR(actual.w, expected.w, 1e-4);
    EXPECT_NEAR(actual.h, expected.h, 1e-4);
}

} // namespace

// Alignment moves a start to the centre of a pixel and shortens the size so that the far edge
// lands on a centre too. An integer rectangle with x 10 and width 30 ends at 40; afterwards it
// runs from 10.5 to 39.5, hence width 29. The axes are not independent: in the row where only the
// vertical axis is off, the width still shrinks from 30 to 29 although x was already at 10.5.
TEST(AlignToHalfPixels, PutsEdgesOnPixelCentres)
{
    const struct {
        const char* what;
        TRect<float> in;
        TRect<float> out;
    } cases[] = {
        {"integer rectangle: outline inside its pixels", TRect<int>(10, 20, 30, 40), {10.5f, 20.5f, 29, 39}},
        {"already aligned stays", {10.5f, 20.5f, 29, 39}, {10.5f, 20.5f, 29, 39}},
        {"only the vertical axis off", {10.5f, 20, 30, 40}, {10.5f, 20.5f, 29, 39}},
        {"aligned axis loses its end fraction", {10.5f, 20, 30.2f, 40}, {10.5f, 20.5f, 28.8f, 39}},
        {"fractional starts move to the centre of their pixel", {3.25f, 4.75f, 10, 10}, {3.5f, 4.5f, 9, 9}},
        {"negative integer start", TRect<int>(-3, -4, 5, 6), {-2.5f, -3.5f, 4, 5}},
        {"negative start -2.5 has the fraction -0.5 and counts as off", {-2.5f, 0.5f, 10, 10}, {-1.5f, 0.5f, 8, 9}},
    };
    for (const auto& c : cases) {
        // Alignment works in place, so each const table row is copied first.
        TRect<float> rect = c.in;
        rect.AlignToHalfPixels();
        ExpectRectNear(rect, c.out, c.what);
    }
}

// A second pass must change nothing, or a rectangle aligned repeatedly would shrink each time. The
// 1 by 1 case is the tightest: one pass leaves no width to give away.
TEST(AlignToHalfPixels, AlignedRectanglesStayAligned)
{
    for (const TRect<int> r : {TRect<int>(10, 20, 30, 40), TRect<int>(0, 0, 1, 1), TRect<int>(7, 3, 100, 2)}) {
        TRect<float> rect = r;
        rect.AlignToHalfPixels();
        const TRect<float> once = rect;
        rect.AlignToHalfPixels();
        ExpectRectNear(rect, once, "aligned twice");
    }
}

TEST(TRect, IntersectUnionContains)
{
    // Covers 0 up to but not including 10 on both axes; the edge cases below depend on this
    // half-open range.
    const TRect<int> a(0, 0, 10, 10);
    EXPECT_EQ(a.Intersect({10, 0, 5, 5}), TRect<int>()) << "touching rectangles share nothing";
    EXPECT_EQ(a.Intersect({0, 10, 5, 5}), TRect<int>());
    EXPECT_EQ(a.Intersect({20, 20, 5, 5}), TRect<int>());
    // The overlap runs from the larger start to the smaller end: x from 5 to min(10, 15), y from 0
    // to min(10, 5).
    EXPECT_EQ(a.Intersect({5, -5, 10, 10}), TRect<int>(5, 0, 5, 5));
    EXPECT_EQ(a.Intersect({2, 3, 4, 5}), TRect<int>(2, 3, 4, 5));

    EXPECT_EQ(a.Union({20, 30, 5, 5}), TRect<int>(0, 0, 25, 35));
    // The left edge moves to -5 while the right edge stays at 10, so the width is 15.
    EXPECT_EQ(a.Union({-5, 2, 3, 3}), TRect<int>(-5, 0, 15, 10));
    // The right edges are -15 and -5, both left of the common start 5, so the plain difference
    // would be -10; the width is held at 0.
    EXPECT_EQ(TRect<int>(5, 5, -20, -20).Union({5, 5, -10, 0}), TRect<int>(5, 5, 0, 0)) << "never negative";

    EXPECT_TRUE(a.Contains({0, 0}));
    EXPECT_TRUE(a.Contains({9, 9}));
    EXPECT_FALSE(a.Contains({10, 5})) << "right edge is outside";
    EXPECT_FALSE(a.Contains({5, 10})) << "bottom edge is outside";
    EXPECT_FALSE(a.Contains({-1, 5}));
    // A rectangle without width does not contain even its own origin.
    EXPECT_FALSE(TRect<int>(3, 3, 0, 5).Contains({3, 3}));

    const TRect<float> f(0.5f, 0.5f, 1.0f, 1.0f);
    EXPECT_TRUE(f.Contains({1.49f, 0.5f}));
    EXPECT_FALSE(f.Contains({1.5f, 0.5f}));
}

TEST(TRect, HugeIntegerEdgesDoNotOverflow)
{
    // Values a skin may carry: x + w lies beyond the int range.
    const TRect<int> huge(INT_MAX - 5, INT_MAX - 5, INT_MAX, INT_MAX);
    // The second rectangle ends at INT_MAX + 10, and that end minus the start INT_MAX - 5 gives
    // 15. The result is right only if the ends are not computed in a plain int.
    EXPECT_EQ(huge.Intersect({INT_MAX - 10, INT_MAX - 10, 20, 20}), TRect<int>(INT_MAX - 5, INT_MAX - 5, 15, 15));
    EXPECT_EQ(huge.Right(), INT_MAX);
    EXPECT_TRUE(huge.Contains({INT_MAX - 1, INT_MAX - 1}));
    // The true width is far beyond an int, so it is limited to INT_MAX instead of wrapping to a
    // negative number.
    EXPECT_EQ(TRect<int>(INT_MIN, 0, 10, 10).Union(huge).w, INT_MAX);
}

TEST(GeometryText, ParseRectReadsEveryWrittenForm)
{
    // Fields count by position. In "abc, 7, , 9" the unreadable first field and the empty third
    // one become 0 but keep their places, so 9 is still the height. Negative numbers become 0,
    // missing fields are 0 and a fifth number is ignored.
    const struct {
        const char* text;
        TRect<int> expected;
    } cases[] = {
        {"10, 20, 300, 40", {10, 20, 300, 40}},
        {"[10,20,300,40]", {10, 20, 300, 40}},
        {"x10 y20 w300 h40", {10, 20, 300, 40}},
        {"{ 1, 2 }", {1, 2, 0, 0}},
        {"x10y20w300h40", {10, 20, 300, 40}},
        {"-5, 6", {0, 6, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"abc, 7, , 9", {0, 7, 0, 9}},
        {"1, 2, 3, 4, 5", {1, 2, 3, 4}},
        // Beyond the geometry bound: the bound, so the parent's offsets and the sums of layout
        // never overflow.
        {"99999999999, 1", {kMaxGeometry, 1, 0, 0}},
        {"0, 88888888888888888888888888888880, 50, 20", {0, kMaxGeometry, 50, 20}},
        {"4194305, 2147483647, 4194304, 1", {kMaxGeometry, kMaxGeometry, kMaxGeometry, 1}},
    };
    for (const auto& c : cases) {
        TRect<int> rect(111, 222, 333, 444); // replaced as a whole
        ParseRect(rect, c.text);
        EXPECT_EQ(rect, c.expected) << '"' << c.text << '"';
    }
}

TEST(GeometryText, ParsePointAndFormatsReadBack)
{
    const struct {
        const char* text;
        TPoint<int> expected;
    } cases[] = {
        {"(5, 7)", {5, 7}},
        {"5,7", {5, 7}},
        {"x5 y7", {5, 7}},
        {"[-1, 3]", {0, 3}},
        {"", {0, 0}},
        {"4", {4, 0}},
        {"x5 y9999999999", {5, kMaxGeometry}},
    };
    for (const auto& c : cases) {
        // Starting from 9 shows that "4" really writes a zero y rather than leaving the old value.
        TPoint<int> point(9, 9);
        ParsePoint(point, c.text);
        EXPECT_EQ(point, c.expected) << '"' << c.text << '"';
    }

    EXPECT_EQ(FormatRect({10, 20, 300, 40}), "10, 20, 300, 40");
    EXPECT_EQ(FormatPoint({50, 100}), "50, 100");
    // Reading back is exact only for values from 0 to kMaxGeometry, because parsing limits
    // everything else to that range.
    for (const TRect<int> rect :
         {TRect<int>(10, 20, 300, 40), TRect<int>(0, 0, 0, 0), TRect<int>(7, kMaxGeometry, 1, 2)}) {
        TRect<int> back;
        ParseRect(back, FormatRect(rect));
        EXPECT_EQ(back, rect);
    }
    TPoint<int> point;
    ParsePoint(point, FormatPoint({50, 100}));
    EXPECT_EQ(point, TPoint<int>(50, 100));
}

TEST(GeometryObjects, ClassRecordsAndFactories)
{
    const struct {
        const char* name;
        VClass* cls;
    } classes[] = {
        {"VPoint", VPoint::GetStaticClass()}, {"VRect", VRect::GetStaticClass()}, {"VSize", VSize::GetStaticClass()}};
    for (const auto& c : classes) {
        EXPECT_EQ(VClass::FindClass(c.name), c.cls) << c.name;
        EXPECT_EQ(c.cls->GetParent(), VObject::GetStaticClass()) << c.name;
        VObjectRef<VObject> made;
        VClass::CreateInstance(made, c.cls);
        ASSERT_TRUE(made) << c.name;
        EXPECT_EQ(made->GetClass(), c.cls);
        // The reference filled in by the factory is the sole owner; a higher count would keep the
        // object alive after it is released.
        EXPECT_EQ(made->GetReferenceCount(), 1);
    }
    auto rect = VObjectRef<VRect>::CastFrom(VObjectRef<VObject>(VRect::Create()));
    ASSERT_TRUE(rect);
    // The cast selects the value base, so the comparison is about coordinates and not object
    // identity.
    EXPECT_EQ(static_cast<TRect<int>&>(*rect), TRect<int>());
    EXPECT_FALSE(VObjectRef<VPoint>::CastFrom(VObjectRef<VObject>(rect.Get()))) << "a rect is no point";
}

TEST(GeometryObjects, SerializeRoundTripsAndLoadsPartialNodes)
{
    // Attributes keep the negative y of -20, which the text form read by ParseRect would turn into
    // 0.
    SerializationNode saved("VRect", "bounds", 1);
    VRect(10, -20, 300, 40).Serialize(&saved, VFoundation::kSerializeSave);
    VRect back(1, 1, 1, 1);
    back.Serialize(&saved, VFoundation::kSerializeLoad);
    EXPECT_EQ(static_cast<TRect<int>&>(back), TRect<int>(10, -20, 300, 40));

    SerializationNode onlyOrigin("VRect", "", 1);
    onlyOrigin.SetAttribute("x", "5");
    onlyOrigin.SetAttribute("y", "6");
    // The object still holds 300 by 40 from the load above, so the zeros show that absent
    // attributes reset the fields.
    back.Serialize(&onlyOrigin, VFoundation::kSerializeLoad);
    EXPECT_EQ(static_cast<TRect<int>&>(back), TRect<int>(5, 6, 0, 0)) << "a rect replaces all four fields";

    SerializationNode onlyX("VPoint", "", 1);
    onlyX.SetAttribute("x", "8");
    VPoint point(1, 2);
    point.Serialize(&onlyX, VFoundation::kSerializeLoad);
    EXPECT_EQ(static_cast<TPoint<int>&>(point), TPoint<int>(8, 2)) << "a point keeps a field it finds no attribute for";

    SerializationNode sizeNode("VSize", "", 1);
    VSize(640, 480).Serialize(&sizeNode, VFoundation::kSerializeSave);
    EXPECT_EQ(sizeNode.GetAttribute("width"), "640");
    EXPECT_EQ(sizeNode.GetAttribute("height"), "480");
    EXPECT_FALSE(sizeNode.HasAttribute("w"));
    // Leaves a node with a width only. Like a point and unlike a rect, the size then keeps its
    // previous height of 2.
    sizeNode.GetAttributes().erase("height");
    VSize size(1, 2);
    size.Serialize(&sizeNode, VFoundation::kSerializeLoad);
    EXPECT_EQ(static_cast<TSize<int>&>(size), TSize<int>(640, 2));
}

TEST(GeometryObjects, CloneIsIndependentAndAssignmentCopiesOnlyTheValue)
{
    VObjectRef<VRect> source(new VRect(1, 2, 3, 4));
    // Clone hands back a reference to the base class, so the cast is needed to reach the
    // rectangle's fields.
    auto clone = VObjectRef<VRect>::CastFrom(source->Clone());
    ASSERT_TRUE(clone);
    EXPECT_NE(clone.Get(), source.Get());
    EXPECT_EQ(clone->GetClass(), VRect::GetStaticClass());
    EXPECT_FALSE(source->IsEqual(clone.Get())) << "equal values, different objects";
    clone->w = 99;
    EXPECT_EQ(source->w, 3);

    VObjectRef<VPoint> target(new VPoint(0, 0));
    VObjectRef<VPoint> other(new VPoint(7, 8));
    VObjectRef<VPoint> extra = other; // other now holds two references
    *target = *other;
    EXPECT_EQ(static_cast<TPoint<int>&>(*target), TPoint<int>(7, 8));
    // The count belongs to the object and not to its value. Had assignment copied the 2 from the
    // source, the target would outlive its last reference.
    EXPECT_EQ(target->GetReferenceCount(), 1);

    const TSize<int> size(3, 4);
    VSize sizeObject(size);
    EXPECT_EQ(sizeObject.w, 3);
    auto sizeClone = VObjectRef<VSize>::CastFrom(sizeObject.Clone());
    ASSERT_TRUE(sizeClone);
    EXPECT_EQ(static_cast<TSize<int>&>(*sizeClone), size);
}
