// CtrlLabel and CtrlLabeller: the labeller's caption boxes for the four positions, the skin
// attributes of both, and the labeller's caption layouts as children come and go.

#include <gtest/gtest.h>

#include "foundation/serialization/SerializationNode.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/labels/CtrlLabeller.h"
#include "tests/gui/controls/ControlsTestSupport.h"

using namespace VCtrl;
using namespace ControlsTest;
using VFoundation::SerializationNode;
using VFoundation::SString;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

struct CaptionRow {
    int position;
    TRect<float> box;
    int horizontal;
    int vertical;
};

} // namespace

TEST(LabellerCaption, BoxesForEveryPosition)
{
    // A child at (50, 40) 30 x 11, offset 2, a text 20 x 10: the box is 22 x 20 (at least 20
    // high); the child's halves are whole pixels (15, 5), the box's exact (11, 10).
    const TRect<int> child(50, 40, 30, 11);
    const CaptionRow rows[] = {
        {CtrlLabeller::kAbove, TRect<float>(54, 18, 22, 20), 1, 2},
        {CtrlLabeller::kBelow, TRect<float>(54, 53, 22, 20), 1, 0},
        {CtrlLabeller::kLeft, TRect<float>(26, 35, 22, 20), 2, 1},
        {CtrlLabeller::kRight, TRect<float>(82, 35, 22, 20), 0, 1},
        {4, TRect<float>(0, 0, 22, 20), 1, 1},
    };
    for (const CaptionRow& row : rows) {
        const auto placement = CtrlLabeller::PlaceCaption(row.position, child, 2, TSize<int>(20, 10), 1);
        EXPECT_EQ(placement.box, row.box) << "position " << row.position;
        EXPECT_EQ(placement.horizontalAlign, row.horizontal) << "position " << row.position;
        EXPECT_EQ(placement.verticalAlign, row.vertical) << "position " << row.position;
    }
}

TEST(LabellerCaption, TheBoxIsAtLeastTwentyHighAndOddBoxesCentreExactly)
{
    const TRect<int> child(0, 100, 40, 20);
    EXPECT_EQ(CtrlLabeller::PlaceCaption(1, child, 2, TSize<int>(30, 10), 0).box.h, 20.0f);
    EXPECT_EQ(CtrlLabeller::PlaceCaption(1, child, 2, TSize<int>(30, 26), 0).box.h, 26.0f);
    // 31 + 2 wide: half is 16.5.
    EXPECT_EQ(CtrlLabeller::PlaceCaption(0, child, 2, TSize<int>(31, 26), 0).box,
              TRect<float>(3.5f, 100 - 26 - 2, 33, 26));
    // The style's alignment is used above and below only.
    EXPECT_EQ(CtrlLabeller::PlaceCaption(0, child, 2, TSize<int>(31, 26), 2).horizontalAlign, 2);
    EXPECT_EQ(CtrlLabeller::PlaceCaption(3, child, 2, TSize<int>(31, 26), 2).horizontalAlign, 0);
}

TEST(LabellerSkin, PositionNamesAndTheOffset)
{
    struct Row {
        const char* text; // null: no attribute
        int position;
    };
    const Row rows[] = {{"Above", 0}, {"Below", 1}, {"Left", 2}, {"Right", 3}, {nullptr, 1}, {"Sideways", 4}};
    for (const Row& row : rows) {
        SerializationNode node("CtrlLabeller", "", 1);
        if (row.text)
            node.SetAttribute("enumTextPosition", row.text);
        VObjectRef<CtrlLabeller> labeller = CtrlLabeller::Create();
        labeller->Serialize(&node, VFoundation::kSerializeLoad);
        EXPECT_EQ(labeller->GetTextPosition(), row.position) << (row.text ? row.text : "(missing)");
        EXPECT_EQ(labeller->GetTextOffset(), 2);
    }

    SerializationNode offset("CtrlLabeller", "", 1);
    offset.SetAttribute("intTextOffset", "7");
    VObjectRef<CtrlLabeller> labeller = CtrlLabeller::New();
    labeller->Serialize(&offset, VFoundation::kSerializeLoad);
    EXPECT_EQ(labeller->GetTextOffset(), 7);
}

TEST(LabellerSkin, SavingWritesThePositionNameAndBelowForOneWithoutAName)
{
    VObjectRef<CtrlLabeller> labeller = CtrlLabeller::New();
    const std::pair<int, const char*> rows[] = {{0, "Above"}, {3, "Right"}, {4, "Below"}, {-1, "Below"}};
    for (const auto& [position, name] : rows) {
        labeller->SetTextPosition(position);
        SerializationNode node("CtrlLabeller", "", 1);
        labeller->Serialize(&node, VFoundation::kSerializeSave);
        EXPECT_EQ(node.GetAttribute("enumTextPosition"), SString(name)) << position;
        EXPECT_EQ(node.GetAttribute("intTextOffset"), SString("2"));
    }
}

TEST(LabelSkin, TextAndRotation)
{
    SerializationNode node("CtrlLabel", "", 1);
    node.SetAttribute("text", "Status");
    node.SetAttribute("rotation", "90");
    VObjectRef<CtrlLabel> label = CtrlLabel::Create();
    label->Serialize(&node, VFoundation::kSerializeLoad);
    EXPECT_EQ(label->GetText(), VString("Status"));
    EXPECT_FLOAT_EQ(label->GetRotation(), 90.0f);
    EXPECT_TRUE(label->IsRotated());

    SerializationNode saved("CtrlLabel", "", 1);
    label->Serialize(&saved, VFoundation::kSerializeSave);
    EXPECT_EQ(saved.GetAttribute("text"), SString("Status"));
    EXPECT_EQ(saved.GetAttribute("rotation"), SString("90"));

    // Missing: no text, no rotation.
    SerializationNode empty("CtrlLabel", "", 1);
    label->Serialize(&empty, VFoundation::kSerializeLoad);
    EXPECT_EQ(label->GetText(), VString(""));
    EXPECT_FALSE(label->IsRotated());
}
