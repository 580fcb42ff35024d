// CtrlHistogram: the skin attributes (an edge without a name saved as the edge it draws like),
// the block for each edge and orientation, the click, the drag by the style in force, the wheel
// and the delta its event carries, the edge carried across a change of orientation, and the cache
// keys.

#include <gtest/gtest.h>

#include <vector>

#include "gui/special/plots/CtrlHistogram.h"
#include "tests/gui/special/SpecialTestSupport.h"

using namespace VCtrl;
using namespace SpecialTest;
using VFoundation::SerializationNode;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

class HistogramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = VObjectRef<CountingRoot>(new CountingRoot());
        bar = VObjectRef<CtrlHistogram>(new CtrlHistogram());
        bar->SetBounds(0, 0, 30, 100);
        bar->SetParent(root);
        log.Attach(*bar);
    }

    VObjectRef<CountingRoot> root;
    VObjectRef<CtrlHistogram> bar;
    EventLog log;
};

// The deltas the wheel events carry.
struct WheelDeltas : ICtrlListener {
    void HandleControlEvent(const CtrlEvent& event) override
    {
        if (event.GetType() == CtrlEvent::eMouseWheel)
            carried.push_back(event.GetValue().GetFloat());
    }
    std::vector<float> carried;
};

} // namespace

TEST_F(HistogramTest, SkinAttributesRoundTripAndAnEdgeWithoutANameIsSavedAsItDraws)
{
    struct Row {
        const char* lockEdge; // null: missing
        const char* wheel;
        int edge;
        float wheelDelta;
        int w, h;
        const char* saved;
    };
    const Row rows[] = {
        {"ARTop", "0.1", 0, 0.1f, 30, 100, "ARTop"},
        {"ARRight", "0.25", 3, 0.25f, 100, 30, "ARRight"},
        {nullptr, nullptr, 4, 0.05f, 30, 100, "ARBottom"}, // missing: 4, saved as it draws
        {"Sideways", nullptr, 4, 0.05f, 100, 30, "ARRight"},
    };
    for (const Row& row : rows) {
        VObjectRef<CtrlHistogram> loaded(new CtrlHistogram());
        loaded->SetBounds(0, 0, row.w, row.h);
        SerializationNode node("CtrlHistogram", "", 1);
        if (row.lockEdge)
            node.SetAttribute("LockEdge", row.lockEdge);
        if (row.wheel)
            node.SetAttribute("WheelDelta", row.wheel);
        loaded->Serialize(&node, VFoundation::kSerializeLoad);
        EXPECT_EQ(loaded->GetLockEdge(), row.edge);
        EXPECT_FLOAT_EQ(loaded->GetWheelDelta(), row.wheelDelta);
        const auto saved = Save(*loaded);
        EXPECT_EQ(AttributeText(*saved, "LockEdge"), row.saved);
        VObjectRef<CtrlHistogram> again(new CtrlHistogram());
        again->Serialize(saved.get(), VFoundation::kSerializeLoad);
        EXPECT_FLOAT_EQ(again->GetWheelDelta(), row.wheelDelta);
    }
}

TEST_F(HistogramTest, TheBlockSitsOnItsEdge)
{
    struct Row {
        int w, h, edge;
        TRect<float> fill;
    };
    const Row rows[] = {
        {30, 100, 2, TRect<float>(0, 75, 30, 25)},   // bottom: the lowest quarter
        {30, 100, 0, TRect<float>(0, 0, 30, 75)},    // top: the upper three quarters
        {30, 100, 4, TRect<float>(0, 75, 30, 25)},   // no edge: as the bottom
        {100, 30, 1, TRect<float>(0, 0, 25, 30)},    // left
        {100, 30, 3, TRect<float>(25, 0, 75, 30)},   // right
        {100, 100, 4, TRect<float>(25, 0, 75, 100)}, // square is horizontal; no edge as the right
    };
    for (const Row& row : rows) {
        bar->SetBounds(0, 0, row.w, row.h);
        bar->SetLockEdge(row.edge);
        bar->SetValue(0.25f);
        EXPECT_EQ(bar->GetFillRect(), row.fill) << row.w << "x" << row.h << " edge " << row.edge;
    }
    // Drawn: the block inset by 1 + border width and on half pixels.
    bar->SetBounds(0, 0, 30, 100);
    bar->SetLockEdge(2);
    ZpTest::RecordingContext gc;
    bar->DrawLayer(gc, 1);
    EXPECT_EQ(gc.Names(), "FillPath StrokePath");
    EXPECT_EQ(RectOf(CallsNamed(gc, "FillPath").at(0)), TRect<float>(2.5f, 77.5f, 25, 20));
}

TEST_F(HistogramTest, AClickSetsTheValueAndTheReleaseRaisesNothing)
{
    struct Row {
        int w, h;
        TPoint<int> at;
        float value;
    };
    const Row rows[] = {
        {30, 100, {10, 0}, 1.0f}, {30, 100, {10, 100}, 0.0f}, {30, 100, {10, 25}, 0.75f},
        {100, 30, {0, 10}, 0.0f}, {100, 30, {60, 10}, 0.6f},
    };
    for (const Row& row : rows) {
        bar->SetBounds(0, 0, row.w, row.h);
        log.Clear();
        bar->OnMouseLButtonDown(row.at, 8);
        EXPECT_FLOAT_EQ(bar->GetFloatValue(), row.value) << row.at.x << "," << row.at.y;
        bar->OnMouseLButtonUp(row.at, 0);
        EXPECT_EQ(log.Joined(), "8000000 2 4");
    }
    // A bar of no size has nowhere to put a click: the value stays.
    bar->SetBounds(0, 0, 0, 0);
    bar->SetValue(0.4f);
    bar->OnMouseLButtonDown(TPoint<int>(0, 0), 0);
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 0.4f);
}

TEST_F(HistogramTest, TheDragDivisorComesFromTheStyleInForce)
{
    // Without a style of its own the application style's: 200 pixels for the range, 2000 with
    // Shift alone (not the bar's length).
    bar->SetValue(0.0f);
    bar->OnMouseLButtonDown(TPoint<int>(10, 100), 0);
    bar->SetValue(0.0f);
    bar->OnMouseMove(TPoint<int>(10, 100 - 20), 0);
    EXPECT_NEAR(bar->GetFloatValue(), 0.1f, 1e-6);
    bar->OnMouseMove(TPoint<int>(10, 100 - 20 - 200), 1);
    EXPECT_NEAR(bar->GetFloatValue(), 0.2f, 1e-6);
    bar->OnMouseLButtonUp(TPoint<int>(10, 0), 0);

    // A style of its own with a scalar of 50: a quarter of the distance.
    VObjectRef<CtrlStyle> quick = CtrlStyle::Create();
    quick->SetReal(CtrlStyle::kRealMacroValueScalar, 50.0f);
    bar->SetStyle(quick);
    bar->SetValue(0.0f);
    bar->OnMouseLButtonDown(TPoint<int>(10, 100), 0);
    bar->OnMouseMove(TPoint<int>(10, 100 - 5), 0);
    EXPECT_NEAR(bar->GetFloatValue(), 0.1f, 1e-6);
    bar->OnMouseLButtonUp(TPoint<int>(10, 0), 0);

    // With a style that leaves the scalars at their defaults: 200 pixels up raise by 1.
    bar->SetStyle(CtrlStyle::Create());
    bar->OnMouseLButtonDown(TPoint<int>(10, 100), 0); // value 0
    bar->OnMouseMove(TPoint<int>(10, 100 - 100), 0);
    EXPECT_NEAR(bar->GetFloatValue(), 0.5f, 1e-6);
    bar->OnMouseMove(TPoint<int>(10, -100), 0);
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 1.0f);
    bar->OnMouseMove(TPoint<int>(10, -100 + 200), 1); // 200 down with Shift alone: 2000 for the range
    EXPECT_NEAR(bar->GetFloatValue(), 0.9f, 1e-6);
    bar->OnMouseLButtonUp(TPoint<int>(10, 0), 0);
    // Horizontal: moving right raises.
    bar->SetBounds(0, 0, 100, 30);
    bar->OnMouseLButtonDown(TPoint<int>(50, 10), 0);
    bar->OnMouseMove(TPoint<int>(70, 10), 0);
    EXPECT_NEAR(bar->GetFloatValue(), 0.6f, 1e-6);
}

TEST_F(HistogramTest, TheWheelStepsByItsDeltaWithinTheRange)
{
    bar->SetValue(0.5f);
    EXPECT_TRUE(bar->OnMouseWheel(TPoint<int>(5, 5), 0, 1.0f));
    EXPECT_NEAR(bar->GetFloatValue(), 0.55f, 1e-6);
    bar->OnMouseWheel(TPoint<int>(5, 5), 0, 100.0f);
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 1.0f);
    bar->OnMouseWheel(TPoint<int>(5, 5), 0, -100.0f);
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 0.0f);
    EXPECT_EQ(log.Joined(), "8000000 200 8000000 200 8000000 200");
}

TEST_F(HistogramTest, AVerticalBarsWheelEventCarriesTheNegatedDelta)
{
    struct Row {
        TSize<int> size;
        float delta;
        float value;
        float carried;
    };
    // Either way the wheel raises the value; the vertical bar's event 512 carries -delta.
    const Row rows[] = {{{30, 100}, 2.0f, 0.6f, -2.0f}, {{100, 30}, 2.0f, 0.6f, 2.0f}};
    for (const Row& row : rows) {
        bar->SetBounds(0, 0, row.size.w, row.size.h);
        bar->SetValue(0.5f);
        WheelDeltas wheel;
        bar->AddListener(&wheel, 0xFFFFFFFFu);
        bar->OnMouseWheel(TPoint<int>(5, 5), 0, row.delta);
        bar->RemoveListener(&wheel);
        EXPECT_NEAR(bar->GetFloatValue(), row.value, 1e-6) << row.size.w << "x" << row.size.h;
        EXPECT_EQ(wheel.carried, std::vector<float>{row.carried}) << row.size.w << "x" << row.size.h;
    }
}

TEST_F(HistogramTest, TheEdgeIsCarriedAcrossAChangeOfOrientation)
{
    struct Row {
        int edge;
        int horizontalEdge;
        int backEdge;
    };
    const Row rows[] = {{2, 1, 2}, {0, 3, 0}, {4, 1, 2}};
    for (const Row& row : rows) {
        bar->SetBounds(0, 0, 30, 100);
        bar->SetLockEdge(row.edge);
        bar->SetBounds(0, 0, 100, 30);
        EXPECT_EQ(bar->GetLockEdge(), row.horizontalEdge) << row.edge;
        bar->SetBounds(0, 0, 30, 100);
        EXPECT_EQ(bar->GetLockEdge(), row.backEdge) << row.edge;
    }
}

TEST_F(HistogramTest, TheBlockIsCachedPerValue)
{
    EXPECT_TRUE(bar->GetCacheEntries().empty());
    bar->SetDrawingCacheUID("hg");
    bar->SetValue(0.25f);
    const Ctrl::CacheEntries entries = bar->GetCacheEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(std::string(entries[0].key.c_str()), "hg_30x100");
    EXPECT_EQ(std::string(entries[1].key.c_str()), "hg_30x100_0.250");
}
