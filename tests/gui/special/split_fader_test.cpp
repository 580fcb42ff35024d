// CtrlSplitFader: the skin attributes, the layout of strips, handles and middle block for both
// orientations, the press before any layout, handle and middle drags (pinned at the ends, the
// middle's values running on beyond them), a fader without travel, hover, the swallowed wheel and
// the drawing of the middle block.

#include <gtest/gtest.h>

#include "gui/special/sliders/CtrlSplitFader.h"
#include "tests/gui/special/SpecialTestSupport.h"

using namespace VCtrl;
using namespace SpecialTest;
using VFoundation::SerializationNode;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

class SplitFaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = VObjectRef<CountingRoot>(new CountingRoot());
        fader = VObjectRef<CtrlSplitFader>(new CtrlSplitFader());
        fader->SetParent(root);
        log.Attach(*fader);
    }

    VObjectRef<CountingRoot> root;
    VObjectRef<CtrlSplitFader> fader;
    EventLog log;
};

} // namespace

TEST_F(SplitFaderTest, SkinAttributesRoundTripAndLayOutAfterALoad)
{
    struct Row {
        const char* zone;
        const char* independent;
        int expectZone;
        bool expectIndependent;
    };
    const Row rows[] = {{"12", "true", 12, true}, {nullptr, nullptr, 8, false}};
    for (const Row& row : rows) {
        VObjectRef<CtrlSplitFader> loaded(new CtrlSplitFader());
        SerializationNode node("CtrlSplitFader", "", 1);
        node.SetAttribute("rect", "0, 0, 200, 40");
        if (row.zone) {
            node.SetAttribute("intClickZone", row.zone);
            node.SetAttribute("optValIndependent", row.independent);
        }
        loaded->Serialize(&node, VFoundation::kSerializeLoad);
        EXPECT_EQ(loaded->GetClickZone(), row.expectZone);
        EXPECT_EQ(loaded->GetValIndependent(), row.expectIndependent);
        EXPECT_EQ(loaded->GetTrackB(), TRect<int>(0, 40 - row.expectZone, 200, row.expectZone)) << "laid out";
        VObjectRef<CtrlSplitFader> again(new CtrlSplitFader());
        again->Serialize(Save(*loaded).get(), VFoundation::kSerializeLoad);
        EXPECT_EQ(again->GetClickZone(), row.expectZone);
        EXPECT_EQ(again->GetValIndependent(), row.expectIndependent);
    }
}

TEST_F(SplitFaderTest, APressBeforeTheFirstLayoutHitsNothingButTheReleaseStillRaises)
{
    fader->OnMouseLButtonDown(TPoint<int>(5, 5), 0);
    EXPECT_EQ(fader->GetDragPart(), CtrlSplitFader::kNoPart);
    EXPECT_TRUE(fader->HasMouseCapture());
    fader->OnMouseLButtonUp(TPoint<int>(5, 5), 0);
    EXPECT_FALSE(fader->HasMouseCapture());
    EXPECT_EQ(log.Joined(), "2 4 8000000");
}

TEST_F(SplitFaderTest, TheLayoutOfBothOrientations)
{
    // 200 x 40, zone 8: handles 8 x 8 on the top and bottom strips; 0.5 puts one at x 96.
    fader->SetBounds(0, 0, 200, 40);
    fader->SetValues(0.5f, 0.25f);
    EXPECT_EQ(fader->GetTrackA(), TRect<int>(0, 0, 200, 8));
    EXPECT_EQ(fader->GetHandleA(), TRect<int>(96, 0, 8, 8));
    EXPECT_EQ(fader->GetHandleB(), TRect<int>(48, 32, 8, 8));
    EXPECT_EQ(fader->GetMiddle(), TRect<int>(52, 8, 48, 24)) << "between the handles' centres, y 8 to 32";

    // 40 x 200: strips on the left and right, value 1 at the top.
    fader->SetBounds(0, 0, 40, 200);
    fader->SetValues(1.0f, 0.0f);
    EXPECT_EQ(fader->GetHandleA(), TRect<int>(0, 0, 8, 8));
    EXPECT_EQ(fader->GetHandleB(), TRect<int>(32, 192, 8, 8));
    EXPECT_EQ(fader->GetMiddle(), TRect<int>(8, 4, 24, 192));
}

TEST_F(SplitFaderTest, HandlesPinAtTheEndsAndTheMiddleMovesBoth)
{
    fader->SetBounds(0, 0, 200, 40);
    fader->SetValues(0.5f, 0.25f);
    log.Clear(); // the size change's event
    // Handle A grabbed 2 pixels into it, dragged far right: pinned with value 1.
    fader->OnMouseLButtonDown(TPoint<int>(98, 4), 0);
    EXPECT_EQ(fader->GetDragPart(), CtrlSplitFader::kHandleA);
    fader->OnMouseMove(TPoint<int>(500, 4), 0);
    EXPECT_EQ(fader->GetHandleA().x, 192);
    EXPECT_FLOAT_EQ(fader->GetValueA(), 1.0f);
    fader->OnMouseMove(TPoint<int>(-50, 4), 0);
    EXPECT_EQ(fader->GetHandleA().x, 0);
    EXPECT_FLOAT_EQ(fader->GetValueA(), 0.0f);
    fader->OnMouseLButtonUp(TPoint<int>(-50, 4), 0);
    EXPECT_EQ(log.Joined(), "2 8000000 1 8000000 1 4 8000000");

    // The middle, between 0.25 and 0.75, dragged 96 pixels right (0.5): both move by the same
    // distance; A pins at the end while its value runs on to 1.25.
    fader->SetValues(0.25f, 0.75f);
    const TRect<int> middle = fader->GetMiddle();
    fader->OnMouseLButtonDown(TPoint<int>(middle.x + 10, 20), 0);
    ASSERT_EQ(fader->GetDragPart(), CtrlSplitFader::kMiddle);
    fader->OnMouseMove(TPoint<int>(middle.x + 10 + 96, 20), 0);
    EXPECT_FLOAT_EQ(fader->GetValueA(), 0.75f);
    EXPECT_FLOAT_EQ(fader->GetValueB(), 1.25f);
    EXPECT_EQ(fader->GetHandleB().x, 192) << "drawn inside its strip";
    // Back as far: the offset is kept.
    fader->OnMouseMove(TPoint<int>(middle.x + 10, 20), 0);
    EXPECT_FLOAT_EQ(fader->GetValueA(), 0.25f);
    EXPECT_FLOAT_EQ(fader->GetValueB(), 0.75f);
    fader->OnMouseLButtonUp(TPoint<int>(middle.x + 10, 20), 0);
}

TEST_F(SplitFaderTest, AFaderWithoutTravelKeepsItsHandles)
{
    // No longer than the click zone: a span of 0 or less.
    fader->SetBounds(0, 0, 8, 6);
    fader->SetValues(0.5f, 0.5f);
    const TRect<int> handle = fader->GetHandleA();
    fader->OnMouseLButtonDown(TPoint<int>(handle.x, handle.y), 0);
    fader->OnMouseMove(TPoint<int>(handle.x + 3, handle.y), 0);
    EXPECT_FLOAT_EQ(fader->GetValueA(), 0.5f);
    EXPECT_EQ(fader->GetHandleA(), handle);
}

TEST_F(SplitFaderTest, HoverHighlightsAndTheWheelIsSwallowed)
{
    fader->SetBounds(0, 0, 200, 40);
    fader->SetValues(0.25f, 0.75f);
    fader->SetStyle(CtrlStyle::Create());
    fader->SetStyleColour(CtrlStyle::kColAltFill, SColour(52, 120, 198, 255));
    log.Clear(); // the size change's event
    auto middleAlpha = [&] {
        ZpTest::RecordingContext gc;
        fader->Draw(gc);
        // Background, centre band, then the middle block.
        const auto fills = CallsNamed(gc, "FillRect");
        return fills.back().values.at(7);
    };
    EXPECT_NEAR(middleAlpha(), 0.7f * 255, 1.0f);
    fader->OnMouseMove(TPoint<int>(100, 20), 0);
    EXPECT_EQ(fader->GetHoverPart(), CtrlSplitFader::kMiddle);
    EXPECT_FLOAT_EQ(middleAlpha(), 255.0f);
    fader->OnMouseLeave();
    EXPECT_EQ(fader->GetHoverPart(), CtrlSplitFader::kNoPart);
    EXPECT_EQ(log.Joined(), "") << "hovering raises nothing";
    EXPECT_TRUE(fader->OnMouseWheel(TPoint<int>(100, 20), 0, 1.0f));
    EXPECT_EQ(log.Joined(), "") << "no wheel event";
}
