// CtrlKnob: the skin attributes and their load defaults, values from code (kept, drawn clamped,
// ignored while dragging, small changes not repainted), the drag and the wheel with their
// divisors, the wheel that goes on to the parent without the focus, the drawing (value arcs,
// the pointer dot from 33 pixels) and the per-frame cache keys.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>

#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/special/knobs/CtrlKnob.h"
#include "tests/gui/special/SpecialTestSupport.h"

using namespace VCtrl;
using namespace SpecialTest;
using VFoundation::SerializationNode;
using ZpTest::RecordingContext;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

// A parent that writes down the wheel turns that reach it.
class WheelPanel : public Ctrl {
public:
    bool OnMouseWheel(const TPoint<int>& point, int modifiers, float delta) override
    {
        turns.push_back(delta);
        points.push_back(point);
        return true;
    }
    std::vector<float> turns;
    std::vector<TPoint<int>> points;
};

class KnobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = VObjectRef<CountingRoot>(new CountingRoot());
        panel = VObjectRef<WheelPanel>(new WheelPanel());
        panel->SetBounds(0, 0, 200, 200);
        panel->SetParent(root);
        knob = VObjectRef<CtrlKnob>(new CtrlKnob());
        knob->SetBounds(10, 20, 48, 48);
        knob->SetParent(panel);
        log.Attach(*knob);
    }

    // The calls named name that a draw makes.
    std::vector<ZpTest::RecordedCall> Drawn(const std::string& name)
    {
        RecordingContext gc;
        knob->Draw(gc);
        return CallsNamed(gc, name);
    }

    VObjectRef<CountingRoot> root;
    VObjectRef<WheelPanel> panel;
    VObjectRef<CtrlKnob> knob;
    EventLog log;
};

} // namespace

TEST_F(KnobTest, SkinAttributesRoundTripAndMissingOnesTakeTheirDefaults)
{
    struct Row {
        const char* frames;
        const char* thickness;
        const char* dim;
        const char* centred;
        unsigned expectFrames;
        float expectThickness, expectDim;
        bool expectCentred;
    };
    // Numbers beyond the geometry bound, the unsigned count's too, are kept at the bound.
    constexpr auto kFar = static_cast<float>(kMaxGeometry);
    const Row rows[] = {
        {"16", "0.25", "0.5", "true", 16, 0.25f, 0.5f, true},
        {nullptr, nullptr, nullptr, nullptr, 64, 0.2f, 1.0f, false},
        {"4294967295", "3.4028234e38", "-1e39", "true", kMaxGeometry, kFar, -kFar, true},
    };
    for (const Row& row : rows) {
        // Starts away from every default, so a missing attribute must reset it.
        VObjectRef<CtrlKnob> loaded(new CtrlKnob());
        loaded->SetNumberOfFrames(3);
        loaded->SetDialThickness(0.9f);
        loaded->SetCentred(true);
        SerializationNode node("CtrlKnob", "", 1);
        if (row.frames) {
            node.SetAttribute("intNumberOfFrames", row.frames);
            node.SetAttribute("realDialThickness", row.thickness);
            node.SetAttribute("realDialDim", row.dim);
            node.SetAttribute("optCentered", row.centred);
        }
        loaded->Serialize(&node, VFoundation::kSerializeLoad);
        VObjectRef<CtrlKnob> again(new CtrlKnob());
        again->Serialize(Save(*loaded).get(), VFoundation::kSerializeLoad);
        for (CtrlKnob* k : {loaded.Get(), again.Get()}) {
            EXPECT_EQ(k->GetNumberOfFrames(), row.expectFrames);
            EXPECT_FLOAT_EQ(k->GetDialThickness(), row.expectThickness);
            EXPECT_FLOAT_EQ(k->GetDialDim(), row.expectDim);
            EXPECT_EQ(k->IsCentred(), row.expectCentred);
        }
    }
}

TEST_F(KnobTest, ValuesFromCodeAreKeptDrawnClampedAndClampedByTheFirstDrag)
{
    knob->SetValue(1.5f);
    EXPECT_FLOAT_EQ(knob->GetFloatValue(), 1.5f);
    const auto arcs = Drawn("StrokeArc");
    ASSERT_EQ(arcs.size(), 2u);
    // Bounds, forward, colour, dash, start, sweep, width: the value arc is the whole ring.
    EXPECT_FLOAT_EQ(arcs[1].values.at(10), 110.0f);
    EXPECT_FLOAT_EQ(arcs[1].values.at(11), 320.0f);
    EXPECT_EQ(log.Joined(), "") << "SetValue raises nothing";

    // A change below 1e-6 neither stores nor repaints.
    knob->SetValue(0.5f);
    const int repaints = root->repaints;
    knob->SetValue(0.5000005f);
    EXPECT_EQ(root->repaints, repaints);
    EXPECT_FLOAT_EQ(knob->GetFloatValue(), 0.5f);

    knob->SetValue(1.5f);
    knob->OnMouseLButtonDown(TPoint<int>(20, 20), 0);
    knob->SetValue(0.1f);
    EXPECT_FLOAT_EQ(knob->GetFloatValue(), 1.5f) << "ignored while the user drags";
    knob->OnMouseMove(TPoint<int>(20, 20), 0);
    EXPECT_FLOAT_EQ(knob->GetFloatValue(), 1.0f) << "the first step clamps, even without a move";
    // From 1 upwards stays at 1 and still raises on every move.
    knob->OnMouseMove(TPoint<int>(20, 10), 0);
    EXPECT_FLOAT_EQ(knob->GetFloatValue(), 1.0f);
    knob->OnMouseLButtonUp(TPoint<int>(20, 10), 0);
    EXPECT_EQ(log.Joined(), "2 8000000 1 8000000 1 4");
}

TEST_F(KnobTest, TheDragDivisorIsFineOnlyWithShiftAlone)
{
    struct Row {
        int modifiers;
        int pixelsUp;
        float change;
    };
    const Row rows[] = {
        {0, 20, 0.1f},     // 200 pixels for the range
        {1, 200, 0.1f},    // Shift alone: 2000
        {1 | 8, 20, 0.1f}, // Shift with Ctrl: the normal divisor
        {1 | 4, 20, 0.1f}, // Shift with Alt
        {8, 20, 0.1f},
    };
    for (const Row& row : rows) {
        knob->SetValue(0.5f);
        knob->OnMouseLButtonDown(TPoint<int>(20, 300), row.modifiers);
        knob->OnMouseMove(TPoint<int>(25, 300 - row.pixelsUp), row.modifiers);
        EXPECT_NEAR(knob->GetFloatValue(), 0.5f + row.change, 1e-5) << "modifiers " << row.modifiers;
        knob->OnMouseLButtonUp(TPoint<int>(25, 300), 0);
    }
    // Without the capture a move changes nothing and raises nothing.
    log.Clear();
    knob->OnMouseMove(TPoint<int>(20, 0), 0);
    EXPECT_EQ(log.Joined(), "");
}

TEST_F(KnobTest, TheWheelTurnsAFocusedKnobAndScrollsTheParentOtherwise)
{
    knob->SetValue(0.5f);
    EXPECT_TRUE(knob->OnMouseWheel(TPoint<int>(5, 6), 0, 3.0f));
    EXPECT_FLOAT_EQ(knob->GetFloatValue(), 0.5f);
    EXPECT_EQ(panel->turns, std::vector<float>{3.0f});
    EXPECT_EQ(panel->points.at(0), TPoint<int>(15, 26)) << "in the parent's coordinates";
    EXPECT_EQ(log.Joined(), "");

    knob->TakeFocus();
    ASSERT_TRUE(knob->HasFocus());
    log.Clear();
    knob->OnMouseWheel(TPoint<int>(5, 6), 0, 20.0f);
    EXPECT_NEAR(knob->GetFloatValue(), 0.6f, 1e-6);
    knob->OnMouseWheel(TPoint<int>(5, 6), 1, 200.0f);
    EXPECT_NEAR(knob->GetFloatValue(), 0.7f, 1e-6) << "Shift alone: 2000";
    EXPECT_EQ(log.Joined(), "8000000 200 8000000 200");
    EXPECT_EQ(panel->turns.size(), 1u);
}

TEST_F(KnobTest, AKnobRightInTheRootLeavesAnUnfocusedTurnUnhandled)
{
    // The root hands a turn to the control under the pointer: handed back, it would come round
    // for ever.
    knob->SetParent(root);
    knob->SetValue(0.5f);
    EXPECT_FALSE(root->OnMouseWheel(TPoint<int>(15, 25), 0, 3.0f));
    EXPECT_FLOAT_EQ(knob->GetFloatValue(), 0.5f);
    EXPECT_EQ(log.Joined(), "200") << "the base handler's wheel event";
}

TEST_F(KnobTest, TheValueArcStartsAtTheRingOrAtTheTop)
{
    struct Row {
        bool centred;
        float value;
        float start, sweep;
        bool forward;
    };
    const Row rows[] = {
        {false, 0.25f, 110, 80, true},
        {true, 0.5f, 270, 0, true},    // no arc
        {true, 0.0f, 270, 160, false}, // from the top anticlockwise to the ring's start
        {true, 0.75f, 270, 80, true},
    };
    for (const Row& row : rows) {
        const CtrlKnob::Arc arc = CtrlKnob::ValueArc(row.value, row.centred);
        EXPECT_FLOAT_EQ(arc.start, row.start) << row.value;
        EXPECT_FLOAT_EQ(arc.sweep, row.sweep) << row.value;
        EXPECT_EQ(arc.forward, row.forward) << row.value;
    }
}

TEST_F(KnobTest, ThePointerDotAppearsFrom33Pixels)
{
    // Drawn for real: 32 x 32 has ring and value arc only; 33 x 33 a dot at the computed centre.
    knob->SetStyle(CtrlStyle::Create());
    knob->SetStyleColour(CtrlStyle::kColFill, SColour(70, 76, 84, 255));
    knob->SetStyleColour(CtrlStyle::kColFillHighlight, SColour(52, 120, 198, 255));
    knob->SetStyleColour(CtrlStyle::kColAltBorder, SColour(255, 255, 255, 255));
    knob->SetStyleColour(CtrlStyle::kColAltFill, SColour(200, 40, 60, 255));
    knob->SetValue(0.25f);
    for (int size : {32, 33}) {
        knob->SetBounds(0, 0, size, size);
        EXPECT_EQ(Drawn("FillEllipse").size(), size > 32 ? 2u : 0u) << size;
        ZpTest::TestCanvas canvas(size, size);
        GraphicsContextCairo gc;
        gc.BeginDraw(canvas.GetCairo(), TSize<int>(size, size), 1.0f);
        knob->Draw(gc);
        gc.EndDraw();
        // The pointer at 110 + 320 x 0.25 = 190 degrees, on the circle through the line's middle.
        const float w = static_cast<float>(size);
        const float half = 0.2f * w / 2.0f;
        const float a = 190.0f * std::numbers::pi_v<float> / 180.0f;
        const int cx = static_cast<int>(std::floor(w / 2 + (w / 2 - half) * std::cos(a)));
        const int cy = static_cast<int>(std::floor(w / 2 + (w / 2 - half) * std::sin(a)));
        if (size > 32)
            EXPECT_TRUE(ZpTest::PixelNear(canvas, cx, cy, ZpTest::Rgba{200, 40, 60, 255}, 40));
        else
            EXPECT_TRUE(ZpTest::PixelNotNear(canvas, cx, cy, ZpTest::Rgba{200, 40, 60, 255}, 60));
    }
}

TEST_F(KnobTest, EachValueStepHasItsOwnCacheKeyUnlessThereAreNoFrames)
{
    EXPECT_TRUE(knob->GetCacheEntries().empty()) << "no UID, no cache";
    knob->SetDrawingCacheUID("kn");
    EXPECT_EQ(std::string(knob->GetDrawingCacheKey().c_str()), "kn_48x48_frame");
    struct Row {
        float value;
        const char* key;
    };
    const Row rows[] = {{0.0f, "kn_48x48_frame_0"},
                        {0.5f, "kn_48x48_frame_32"},
                        {0.51f, "kn_48x48_frame_32"},
                        {1.0f, "kn_48x48_frame_64"},
                        {1.5f, "kn_48x48_frame_64"}};
    for (const Row& row : rows) {
        knob->SetValue(row.value);
        const Ctrl::CacheEntries entries = knob->GetCacheEntries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(std::string(entries[0].key.c_str()), row.key);
        EXPECT_EQ(entries[0].rect, TRect<int>(0, 0, 48, 48));
    }
    // A count set in code past what a float holds exactly: the value's end is still the count.
    knob->SetNumberOfFrames(UINT_MAX);
    knob->SetValue(1.0f);
    ASSERT_EQ(knob->GetCacheEntries().size(), 1u);
    EXPECT_EQ(std::string(knob->GetCacheEntries()[0].key.c_str()), "kn_48x48_frame_4294967295");
    // Without frames one key would stand for every value: the knob is drawn live instead.
    knob->SetNumberOfFrames(0);
    EXPECT_TRUE(knob->GetCacheEntries().empty());
}
