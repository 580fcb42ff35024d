// Stacking and grid containers on trees built in code: the arithmetic of the four layouts in both
// axes and both orders, what lays a container out (and what does not), the lock, and the skin
// form of the layout settings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/containers/CtrlAutoSizeBox.h"
#include "gui/core/containers/CtrlAutoStackBox.h"
#include "gui/core/containers/CtrlLayoutBox.h"
#include "gui/core/containers/CtrlMatrix.h"
#include "tests/gui/core/GeometryBound.h"
#include "tests/gui/core/RectText.h"

using namespace VCtrl;
using CtrlTest::RectsOutsideGeometryBound;
using CtrlTest::Text;
using VFoundation::SerializationNode;

namespace {

// The rectangles of the children in array order, joined by spaces.
std::string ChildRects(Ctrl& parent)
{
    // Positions are relative to the parent, and a parent without children gives an empty text.
    std::string text;
    for (int i = 0; i < parent.GetChildCount(); ++i)
        text += (i ? " " : "") + Text(parent.GetChildAt(i)->GetRect());
    return text;
}

// A rectangle of the vertical case seen with the axes swapped.
TRect<int> Swapped(const TRect<int>& r) { return TRect<int>(r.y, r.x, r.h, r.w); }

// A child of the given length along the axis, 7 across it (the layout replaces the 7).
VObjectRef<Ctrl> ChildOfLength(int length, bool vertical)
{
    VObjectRef<Ctrl> child = Ctrl::New();
    child->SetBounds(0, 0, vertical ? 7 : length, vertical ? length : 7);
    return child;
}

// A layout box that counts its layouts.
class CountingLayoutBox : public CtrlLayoutBox {
public:
    // Tests set this back to 0 to count from a chosen point.
    int layouts = 0; // those that found something to place
    void LayoutContents() override
    {
        // The question is asked before the base class runs, so a call that finds nothing to place
        // is passed on but not counted.
        if (CanLayOut())
            ++layouts;
        CtrlLayoutBox::LayoutContents();
    }
};

// One table serves both axes: rectangles are written for the vertical case only, and horizontal
// results are swapped back before they are compared.
struct StackCase {
    const char* what;
    bool fromTop;
    std::vector<int> lengths;
    // Vertical: the children's rectangles and the box's new height, for a box 100 wide at (5, 6)
    // with margins and gap 2.
    const char* children;
    // The margins, the gaps and the children's lengths added up; the box's height when vertical,
    // its width when horizontal.
    int boxLength;
};

TEST(CtrlAutoStackBox, StacksChildrenByTheirLengthsInBothAxesAndOrders)
{
    // For 20 and 30 the box is 2 + 20 + 2 + 30 + 2 = 56 long. From the bottom the first child
    // starts at 56 - 2 - 20 = 34 and the second at 34 - 2 - 30 = 2. In the zero-length case the
    // box is 58 long and the last child starts at 58 - 2 - 30 = 26, measured from the bottom
    // margin again. The length of -10 counts as 0, giving 2 + 0 + 2 + 20 + 2 = 26.
    const StackCase cases[] = {
        {"one child: the margins and its length, no gap", true, {30}, "2,2,96,30", 34},
        {"20 and 30 from the top", true, {20, 30}, "2,2,96,20 2,24,96,30", 56},
        {"20 and 30 from the bottom: the first against the bottom margin", false, {20, 30}, "2,34,96,20 2,2,96,30", 56},
        {"from the bottom, a zero-length child sends the next one back to the bottom margin",
         false,
         {20, 0, 30},
         "2,36,96,20 2,34,96,0 2,26,96,30",
         58},
        {"a negative child is placed 0 long and does not shrink the box", true, {-10, 20}, "2,2,96,0 2,4,96,20", 26},
    };
    for (const bool vertical : {true, false}) {
        for (const StackCase& c : cases) {
            VObjectRef<CtrlAutoStackBox> box(new CtrlAutoStackBox());
            // The box starts 10 long, which matches none of the expected lengths, so each case
            // proves that the box was resized.
            box->SetBounds(vertical ? TRect<int>(5, 6, 100, 10) : Swapped(TRect<int>(5, 6, 100, 10)));
            box->SetIsVertical(vertical);
            box->SetLayoutFromTop(c.fromTop);
            // Each added child lays the box out again; only the state after the last one is
            // checked.
            for (int length : c.lengths)
                box->AddChild(ChildOfLength(length, vertical));

            std::string expected = c.children;
            if (!vertical) {
                // The same layout with x and y (and widths and heights) exchanged.
                expected.clear();
                for (int i = 0; i < box->GetChildCount(); ++i) {
                    // Swapping twice gives the original rectangle, so a horizontal result turns
                    // into the vertical notation of the table.
                    TRect<int> r = Swapped(box->GetChildAt(i)->GetRect());
                    expected += (i ? " " : "") + Text(r);
                }
                EXPECT_EQ(expected, c.children) << c.what << " (horizontal)";
                EXPECT_EQ(Text(box->GetRect()), Text(Swapped(TRect<int>(5, 6, 100, c.boxLength)))) << c.what;
                continue;
            }
            EXPECT_EQ(ChildRects(*box), expected) << c.what;
            EXPECT_EQ(Text(box->GetRect()), Text(TRect<int>(5, 6, 100, c.boxLength))) << c.what;
        }
    }
}

// 600 children as long as the geometry bound: their lengths add up far past int, and the box
// (whose new length is that sum) stops at the bound instead of wrapping round to a short or
// empty box. The first and the last child in array order, for each axis and order.
TEST(CtrlAutoStackBox, ChildrenSummingPastIntGiveABoxAsLongAsTheBound)
{
    // 600 times 4194304 is 2516582400, more than the 2147483647 a 32-bit int holds. Positions stop
    // at the bound as well, so the child farthest from the start sits at 4194304 while the nearest
    // one sits at the margin, 2.
    const struct {
        bool vertical;
        bool fromTop;
        const char* first;
        const char* last;
    } cases[] = {
        {true, true, "2,2,96,4194304", "2,4194304,96,4194304"},
        {true, false, "2,4194304,96,4194304", "2,2,96,4194304"},
        {false, true, "2,2,4194304,96", "4194304,2,4194304,96"},
        {false, false, "4194304,2,4194304,96", "2,2,4194304,96"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.vertical ? "vertical" : "horizontal") +
                     (c.fromTop ? ", from the top" : ", from the bottom"));
        VObjectRef<CtrlAutoStackBox> box(new CtrlAutoStackBox());
        box->SetBounds(c.vertical ? TRect<int>(5, 6, 100, 10) : Swapped(TRect<int>(5, 6, 100, 10)));
        box->SetIsVertical(c.vertical);
        box->SetLayoutFromTop(c.fromTop);
        // The lock holds back the layout that each of the 600 additions would cause; releasing it
        // below lays the box out once with all of them.
        box->SetChildPositionsLocked(true);
        for (int i = 0; i < 600; ++i)
            box->AddChild(ChildOfLength(kMaxGeometry, c.vertical));
        box->SetChildPositionsLocked(false);
        const TRect<int> expected(5, 6, 100, kMaxGeometry);
        EXPECT_EQ(Text(box->GetRect()), Text(c.vertical ? expected : Swapped(expected)));
        EXPECT_EQ(Text(box->GetChildAt(0)->GetRect()), c.first);
        EXPECT_EQ(Text(box->GetChildAt(599)->GetRect()), c.last);
        EXPECT_EQ(RectsOutsideGeometryBound(*box), "");
    }
}

TEST(CtrlAutoSizeBox, GivesEveryChildTheChildDimension)
{
    // The children's own length of 5 is replaced by 20, so the box becomes 2 + 3 * 20 + 2 * 2 + 2
    // = 68 high. From the bottom the first child starts at 68 - 2 - 20 = 46 and the others follow
    // upwards in steps of 22.
    for (const bool fromTop : {true, false}) {
        VObjectRef<CtrlAutoSizeBox> box(new CtrlAutoSizeBox());
        box->SetBounds(0, 0, 60, 10);
        box->SetLayoutFromTop(fromTop);
        box->SetChildDimension(20);
        for (int i = 0; i < 3; ++i)
            box->AddChild(ChildOfLength(5, true));
        EXPECT_EQ(Text(box->GetRect()), "0,0,60,68");
        EXPECT_EQ(ChildRects(*box), fromTop ? "2,2,56,20 2,24,56,20 2,46,56,20" : "2,46,56,20 2,24,56,20 2,2,56,20");
    }

    // Side by side, through the seven-argument SetLayout: dimension 10, gap 1, margins 3, 4, 5, 6.
    VObjectRef<CtrlAutoSizeBox> row(new CtrlAutoSizeBox());
    row->SetBounds(0, 0, 10, 30);
    row->SetIsVertical(false); // first, or the stores before the axis lay it out as a column
    row->AddChild(ChildOfLength(5, false));
    row->AddChild(ChildOfLength(5, false));
    // The margins come in the order top, bottom, left, right. The width becomes 5 + 10 + 1 + 10 +
    // 6 = 32, the children are 30 - 3 - 4 = 23 high, and the second starts at 5 + 10 + 1 = 16.
    row->SetLayout(10, 1, 3, 4, 5, 6, CtrlContainer::kHorizontal);
    EXPECT_EQ(Text(row->GetRect()), "0,0,32,30");
    EXPECT_EQ(ChildRects(*row), "5,3,10,23 16,3,10,23");
}

TEST(CtrlLayoutBox, DividesItsAreaEquallyAndFollowsItsOwnSize)
{
    // Unlike the stacking boxes, this one keeps its size and fits the children to it. Of the
    // height of 100, margins and gaps take 8, which leaves the 92 shared out below.
    VObjectRef<CtrlLayoutBox> box(new CtrlLayoutBox());
    box->SetBounds(0, 0, 50, 100);
    for (int i = 0; i < 3; ++i)
        box->AddChild(Ctrl::New());
    EXPECT_EQ(ChildRects(*box), "2,2,46,30 2,34,46,30 2,66,46,30") << "92 / 3, the 2 left over stay at the bottom";
    EXPECT_EQ(Text(box->GetRect()), "0,0,50,100") << "keeps its size";

    // Measured from the bottom margin, the first child starts at 100 - 2 - 30 = 68 and the last at
    // 4, two below the top margin.
    box->SetLayoutFromTop(false);
    EXPECT_EQ(ChildRects(*box), "2,68,46,30 2,36,46,30 2,4,46,30") << "the remainder moves to the top";

    box->SetLayoutFromTop(true);
    // 130 - 8 = 122 gives each child 40, again with 2 left over.
    box->SetBounds(0, 0, 50, 130);
    EXPECT_EQ(ChildRects(*box), "2,2,46,40 2,44,46,40 2,86,46,40") << "a resize lays out again";

    box->SetIsVertical(false);
    // Along the x axis the shares are (101 - 8) / 3 = 31 with nothing left over, and the height is
    // 20 - 4 = 16.
    box->SetBounds(0, 0, 101, 20);
    EXPECT_EQ(ChildRects(*box), "2,2,31,16 35,2,31,16 68,2,31,16");
}

TEST(CtrlMatrix, FillsCellsRowByRowAndContinuesPastTheGrid)
{
    VObjectRef<CtrlMatrix> matrix(new CtrlMatrix());
    matrix->SetBounds(0, 0, 100, 100);
    for (int i = 0; i < 5; ++i)
        matrix->AddChild(Ctrl::New());
    // The children were added while the grid still had one row and one column, so these two
    // setters must each place them anew.
    matrix->SetNumberOfRows(2);
    matrix->SetNumberOfCols(2);
    // A cell is (100 - 2 - 2 - 2) / 2 = 47 in size, so the next one starts 49 further on. The
    // fifth child opens a third row at 2 + 2 * 49 = 100, just below the matrix.
    EXPECT_EQ(ChildRects(*matrix), "2,2,47,47 51,2,47,47 2,51,47,47 51,51,47,47 2,100,47,47");
    matrix->SetLayoutFromTop(false);
    // Only the rows are reversed, the columns still run from the left. The first row is at 100 - 2
    // - 47 = 51, and the extra third row ends up above the matrix at -47.
    EXPECT_EQ(ChildRects(*matrix), "2,51,47,47 51,51,47,47 2,2,47,47 51,2,47,47 2,-47,47,47");

    // No rows: nothing is placed, not even on a resize.
    matrix->SetNumberOfRows(0);
    // A rectangle that no layout would produce here, so it shows whether the resize below touches
    // the child.
    matrix->GetChildAt(0)->SetBounds(1, 1, 1, 1);
    matrix->SetBounds(0, 0, 200, 200);
    EXPECT_EQ(Text(matrix->GetChildAt(0)->GetRect()), "1,1,1,1");
}

TEST(CtrlContainers, MarginsLargerThanTheBoxGiveEmptySizesNeverNegativeOnes)
{
    VObjectRef<CtrlMatrix> matrix(new CtrlMatrix());
    matrix->SetBounds(0, 0, 10, 10);
    matrix->AddChild(Ctrl::New());
    // Two margins of 8 exceed the size of 10, leaving -6, which must become 0. The position still
    // follows the margins.
    matrix->SetLayout(2, 8, 8, 8, 8, CtrlContainer::kVertical);
    EXPECT_EQ(ChildRects(*matrix), "8,8,0,0");

    VObjectRef<CtrlLayoutBox> box(new CtrlLayoutBox());
    box->SetBounds(0, 0, 10, 10);
    box->AddChild(Ctrl::New());
    box->SetLayout(2, 8, 8, 8, 8, CtrlContainer::kVertical);
    EXPECT_EQ(ChildRects(*box), "8,8,0,0");

    VObjectRef<CtrlAutoStackBox> stack(new CtrlAutoStackBox());
    stack->SetBounds(0, 0, 10, 10);
    stack->AddChild(ChildOfLength(4, true));
    stack->SetLayout(2, 8, 8, 8, 8, CtrlContainer::kVertical);
    // Only the width across the stack is cut to 0. The length of 4 is the child's own, and the box
    // grows along that axis to hold it.
    EXPECT_EQ(ChildRects(*stack), "8,8,0,4");
}

TEST(CtrlContainers, TreeChangesAndSettersLayOutButTheLockAndRemoveAllDoNot)
{
    VObjectRef<CountingLayoutBox> box(new CountingLayoutBox());
    box->SetBounds(0, 0, 40, 100);
    // Cleared after the bounds are set, so the counts below begin with the lock.
    box->layouts = 0;

    box->SetChildPositionsLocked(true);
    for (int i = 0; i < 10; ++i)
        box->AddChild(Ctrl::New());
    EXPECT_EQ(box->layouts, 0) << "locking never lays out";
    box->SetChildPositionsLocked(false);
    EXPECT_EQ(box->layouts, 1) << "unlocking lays out once";
    // The height to share is 100 - 4 - 9 * 2 = 78, so each child gets 7. The last one starts at 2
    // + 9 * 9 = 83.
    EXPECT_EQ(Text(box->GetChildAt(9)->GetRect()), "2,83,36,7");
    box->SetChildPositionsLocked(false);
    EXPECT_EQ(box->layouts, 1) << "unlocking an unlocked container does nothing";

    box->layouts = 0;
    VObjectRef<Ctrl> first(box->GetChildAt(0));
    box->RemoveChild(first);
    EXPECT_EQ(box->layouts, 1);
    VObjectRef<Ctrl> other = Ctrl::New();
    // After the removal above, index 0 is the child that used to be second.
    box->GetChildAt(0)->SetParent(other); // moving a child out reaches DetachChild
    EXPECT_EQ(box->layouts, 2);
    // The gap, the four margins and the axis are stored one after another, each with a layout of
    // its own: 2 + 6 = 8.
    box->SetLayout(0, 0, 0, 0, 0, CtrlContainer::kHorizontal);
    EXPECT_EQ(box->layouts, 8) << "six stores, six layouts";
    box->Setup(3, TRect<int>(0, 0, 80, 10), nullptr, nullptr);
    EXPECT_EQ(box->layouts, 10) << "the resize and Setup itself";

    box->layouts = 0;
    // A layout after the last child had gone would not be counted, so 0 here means that none ran
    // while children were still left to place.
    box->RemoveAllChildren();
    EXPECT_EQ(box->layouts, 0);
}

TEST(CtrlContainers, AnEmptyOrLockedAutoBoxKeepsItsSize)
{
    VObjectRef<CtrlAutoStackBox> box(new CtrlAutoStackBox());
    box->SetBounds(0, 0, 30, 30);
    // Margins of 1 would shrink an empty box to almost nothing if it were sized without children.
    box->SetLayout(1, 1, 1, 1, 1, CtrlContainer::kVertical);
    EXPECT_EQ(Text(box->GetRect()), "0,0,30,30");
    box->SetChildPositionsLocked(true);
    // Unlocked, this child would make the box 1 + 5 + 1 = 7 high, so the unchanged 30 shows the
    // lock at work.
    box->AddChild(ChildOfLength(5, true));
    EXPECT_EQ(Text(box->GetRect()), "0,0,30,30");
}

TEST(CtrlContainers, TheSkinFormWritesEveryLayoutSettingWithItsDefault)
{
    VObjectRef<CtrlMatrix> matrix(new CtrlMatrix());
    matrix->SetBounds(0, 0, 60, 20);
    // The five distances all differ, so an attribute written from the wrong setting would show up
    // in the table below.
    matrix->SetLayout(3, 4, 5, 6, 7, CtrlContainer::kHorizontal);
    matrix->SetLayoutFromTop(false);
    matrix->SetNumberOfCols(4);
    SerializationNode node("CtrlMatrix", "", 1);
    matrix->Serialize(&node, VFoundation::kSerializeSave);
    // The lock and the row count were left at their defaults and must be written all the same.
    const struct {
        const char* name;
        const char* value;
        const char* defaultText;
    } expected[] = {
        {"optIsVertical", "false", "true"}, {"optLayoutFromTop", "false", "true"},
        {"intIntraSpacing", "3", "2"},      {"intTopSpacing", "4", "2"},
        {"intBottomSpacing", "5", "2"},     {"intLeftSpacing", "6", "2"},
        {"intRightSpacing", "7", "2"},      {"optChildPositionsAreLocked", "false", "false"},
        {"intNumberOfRows", "1", "1"},      {"intNumberOfCols", "4", "1"},
    };
    for (const auto& e : expected) {
        // A missing attribute ends the test here, before the lookup below depends on it; the
        // default text is checked the same way before it is read.
        ASSERT_TRUE(node.HasAttribute(e.name)) << e.name;
        const auto& attribute = node.GetAttributes().at(e.name);
        EXPECT_EQ(attribute.value, e.value) << e.name;
        ASSERT_TRUE(attribute.defaultText) << e.name;
        EXPECT_EQ(*attribute.defaultText, e.defaultText) << e.name;
    }

    // Read back into a fresh matrix with children: the settings come back and it lays out.
    VObjectRef<CtrlMatrix> copy(new CtrlMatrix());
    // Locked only while the children are added. The element holds false for the lock, so reading
    // it releases the children for layout.
    copy->SetChildPositionsLocked(true);
    copy->AddChild(Ctrl::New());
    copy->AddChild(Ctrl::New());
    copy->Serialize(&node, VFoundation::kSerializeLoad);
    EXPECT_FALSE(copy->IsVertical());
    EXPECT_FALSE(copy->IsLayoutFromTop());
    EXPECT_EQ(copy->GetRightSpacing(), 7);
    EXPECT_EQ(copy->GetNumberOfCols(), 4);
    // The copy was given no bounds, so the 60 x 20 used here was read from the element. The width
    // is 38 / 4 = 9 after rounding down, the second child starts at 6 + 9 + 3 = 18, and the row's
    // top is 20 - 5 - 11 = 4.
    EXPECT_EQ(ChildRects(*copy), "6,4,9,11 18,4,9,11") << "(60 - 13 - 9) / 4 wide, 20 - 9 high, from the bottom";

    // An element without layout attributes reads the defaults.
    SerializationNode bare("CtrlMatrix", "", 1);
    // The copy still holds the settings read before, so this shows that a missing attribute resets
    // its setting instead of leaving it alone.
    copy->Serialize(&bare, VFoundation::kSerializeLoad);
    EXPECT_TRUE(copy->IsVertical());
    EXPECT_TRUE(copy->IsLayoutFromTop());
    EXPECT_EQ(copy->GetIntraSpacing(), 2);
    EXPECT_EQ(copy->GetLeftSpacing(), 2);
    EXPECT_EQ(copy->GetNumberOfCols(), 1);
    EXPECT_FALSE(copy->AreChildPositionsLocked());
}

TEST(CtrlAutoSizeBox, ReadingAChildDimensionWaitsForTheNextLayout)
{
    VObjectRef<CtrlAutoSizeBox> box(new CtrlAutoSizeBox());
    box->SetBounds(0, 0, 20, 10);
    box->AddChild(Ctrl::New());
    // The 50 is the child dimension of a box on which none has been set; the width is 20 - 2 - 2 =
    // 16.
    EXPECT_EQ(ChildRects(*box), "2,2,16,50");
    SerializationNode node("CtrlAutoSizeBox", "", 1);
    node.SetAttribute("intChildDimension", "12");
    box->Serialize(&node, VFoundation::kSerializeLoad);
    EXPECT_EQ(box->GetChildDimension(), 12);
    EXPECT_EQ(ChildRects(*box), "2,2,16,50") << "laid out by the container's read, before the dimension";
    // Any change that causes a layout would do. The new dimension then reaches both children, with
    // the second at 2 + 12 + 2 = 16.
    box->AddChild(Ctrl::New());
    EXPECT_EQ(ChildRects(*box), "2,2,16,12 2,16,16,12");
}

} // namespace
