// The modulation controls: QuellanBase's rules (detent, mode notices, position, range, cursors
// from skins), the modulation knob (hit modes, drags of both and of one part, wheel, layers and
// cache keys) and the modulation slider (geometry, hit modes, drags, cache keys), with their
// skin attributes and load defaults.

#include <gtest/gtest.h>

#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/gtk/VMouseCursor.h"
#include "gui/special/knobs/CtrlQuellanKnob.h"
#include "gui/special/modulation/CtrlQuellanStyle.h"
#include "gui/special/sliders/CtrlQuellanSlider.h"
#include "tests/gui/special/SpecialTestSupport.h"

using namespace VCtrl;
using namespace SpecialTest;
using VFoundation::SerializationNode;

namespace {

// Checks the modulation controls from three sides: the rules in QuellanBase on a bare subclass,
// then the knob and the slider driven by direct mouse calls. A test sets the value first and then
// the depth, which counts from the value, makes a press, move or wheel step, and reads back the
// value, the depth end and the logged events. In those events 668 goes with a drag of both parts,
// 666 with the value alone and 667 with the depth end alone. Expected numbers follow from the
// bounds and mod dims set in the fixture, so changing those shifts pixel positions, rectangles and
// cache keys throughout. The environment is registered by a static initialiser because GoogleTest
// needs it before the tests start, and GoogleTest owns the object afterwards.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

// A bare QuellanBase that counts its mode notices.
class Modulated : public QuellanBase {
public:
    // The parameter index is ignored, so value and depth are not told apart here; tests that need
    // a depth end write it through Set.
    void SetParameterValue(int, float value) override { m_value = value; }
    float GetParameterValue(int) override { return m_value; }
    void ModulationModeChanged() override { ++notices; }
    // Writes both members directly, past any setter, so a test can start from values outside 0 to
    // 1, such as 1.2 and 1.5.
    void Set(float value, float depthEnd)
    {
        m_value = value;
        m_depthEnd = depthEnd;
    }
    int notices = 0;
};

// Keeps the order of GetCacheEntries, so comparing the result checks the order of the layers as
// well as their names.
std::vector<std::string> Keys(Ctrl& control)
{
    std::vector<std::string> keys;
    for (const Ctrl::CacheEntry& entry : control.GetCacheEntries())
        keys.push_back(entry.key.c_str());
    return keys;
}

class ModulationTest : public ::testing::Test {
protected:
    // The slider's mod dim is set explicitly, while the knob keeps the 0.3 it has when made in
    // code. On these bounds that gives an 18-pixel margin around the knob's ring (60 * 0.3) and a
    // 10-pixel band on the slider (40 * 0.25).
    void SetUp() override
    {
        root = VObjectRef<CountingRoot>(new CountingRoot());
        knob = VObjectRef<CtrlQuellanKnob>(new CtrlQuellanKnob());
        knob->SetBounds(0, 0, 60, 60);
        knob->SetParent(root);
        slider = VObjectRef<CtrlQuellanSlider>(new CtrlQuellanSlider());
        slider->SetBounds(100, 0, 40, 200);
        slider->SetModDim(0.25f);
        slider->SetParent(root);
    }

    VObjectRef<CountingRoot> root;
    VObjectRef<CtrlQuellanKnob> knob;
    VObjectRef<CtrlQuellanSlider> slider;
    EventLog log;
};

} // namespace

TEST(QuellanBase, TheDetentHoldsAPartAtTheOtherForAWhile)
{
    // saved is the dragged part's position when the drag began and delta is the whole pointer
    // travel since then, not the last step. The hold can therefore be worked out without
    // remembering earlier moves.
    struct Row {
        float saved, other, delta, expected;
    };
    const Row rows[] = {
        // Far from the other part: follows the pointer.
        {0.2f, 0.8f, 0.1f, 0.3f},
        {0.8f, 0.2f, -0.1f, 0.7f},
        // Reaching the other part: held there for 0.1 of pointer travel, from either side...
        {0.5f, 0.6f, 0.1f, 0.6f},
        {0.5f, 0.6f, 0.13f, 0.6f},
        {0.5f, 0.6f, 0.17f, 0.6f},
        {0.5f, 0.6f, 0.2f, 0.6f},
        {0.7f, 0.6f, -0.13f, 0.6f},
        {0.7f, 0.6f, -0.17f, 0.6f},
        // ...then 0.1 behind the pointer.
        {0.5f, 0.6f, 0.25f, 0.65f},
        // From above, the same downwards.
        {0.7f, 0.6f, -0.15f, 0.6f},
        {0.7f, 0.6f, -0.25f, 0.55f},
        // Clamped to the range.
        {0.9f, 0.1f, 0.5f, 1.0f},
    };
    // The held rows follow from distance: from 0.5 to 0.6 takes 0.1 of travel, and the next 0.1 is
    // swallowed, so deltas 0.1 to 0.2 all give 0.6. At 0.25 the result is 0.5 + 0.25 - 0.1 = 0.65.
    // The move from 0.9 by 0.5 leads away from the other part, so nothing is subtracted before the
    // clamp to 1.
    for (const Row& row : rows)
        EXPECT_NEAR(QuellanBase::ApplyDetent(row.saved, row.other, row.delta), row.expected, 1e-6)
            << row.saved << " by " << row.delta << " against " << row.other;
}

TEST(QuellanBase, ModeNoticesPositionAndRange)
{
    Modulated m;
    m.SetModulationMode(1);
    // Setting the mode it already has must not send a second notice, which is why the count stays
    // at 1.
    m.SetModulationMode(1);
    EXPECT_EQ(m.notices, 1);
    m.SetModulationMode(0);
    EXPECT_EQ(m.notices, 2);

    m.SetModulationPosition(1.5f);
    EXPECT_FLOAT_EQ(m.GetModulationPosition(), 1.0f);
    m.SetModulationPosition(-2.0f);
    EXPECT_FLOAT_EQ(m.GetModulationPosition(), 0.0f);

    // has tells whether value and depth end differ. The mirror is the depth end reflected about
    // the value, 2 * value - depthEnd.
    struct Row {
        float value, depthEnd;
        bool has;
        float v, e, mirror;
    };
    // The mirror is computed from the unclamped pair and clamped last. For 0.9 and 1.05 it is 1.8
    // - 1.05 = 0.75, where the clamped end 1.0 would have given 0.8. For 1.2 and 1.5 it is 2.4 -
    // 1.5 = 0.9, although both ends clamp to 1.
    const Row rows[] = {
        {0.5f, 0.5f, false, 0.5f, 0.5f, 0.5f},
        {0.25f, 0.75f, true, 0.25f, 0.75f, 0.0f}, // the mirror clamped
        {0.9f, 1.05f, true, 0.9f, 1.0f, 0.75f},
        {1.2f, 1.5f, true, 1.0f, 1.0f, 0.9f}, // outside the range: clamped ends, the mirror inside
    };
    for (const Row& row : rows) {
        m.Set(row.value, row.depthEnd);
        float v, e, mirror;
        // The three outputs are filled in even when the result is false: with equal ends they all
        // come back as 0.5.
        const bool has = m.GetModulationRange(v, e, mirror);
        EXPECT_FLOAT_EQ(v, row.v) << row.value << "/" << row.depthEnd;
        EXPECT_FLOAT_EQ(e, row.e);
        EXPECT_NEAR(mirror, row.mirror, 1e-6);
        EXPECT_EQ(has, row.has) << row.value << "/" << row.depthEnd;
    }
}

TEST(QuellanBase, CursorsComeFromSkinsByRegisteredName)
{
    CursorLog shown;
    // The names are registered before the skin is loaded, since loading looks them up. A name not
    // found then leaves an empty entry.
    VMouseCursor::RegisterNamedCursor("ValueGrab", VMouseCursor::GetStandardCursor(3));
    VMouseCursor::RegisterNamedCursor("BothGrab", VMouseCursor::GetStandardCursor(4));

    VObjectRef<CtrlQuellanKnob> knob(new CtrlQuellanKnob());
    knob->SetBounds(0, 0, 60, 60);
    auto saved = Save(*knob);
    for (const char* name : {"cursorPrimary", "cursorSecondary", "cursorBoth"})
        EXPECT_EQ(AttributeText(*saved, name), "") << "written empty without cursors";

    // Only "cursorBoth" named, and a name nobody registered: three entries, two of them empty.
    SerializationNode node("CtrlQuellanKnob", "", 1);
    node.SetAttribute("cursorBoth", "BothGrab");
    node.SetAttribute("cursorPrimary", "NoSuchCursor");
    knob->Serialize(&node, VFoundation::kSerializeLoad);
    // Entries stand in the order primary, secondary, both. The list keeps its three places even
    // when some are empty, so an index still means the same cursor.
    ASSERT_EQ(knob->GetCursors().size(), 3u);
    EXPECT_FALSE(knob->GetCursors()[0]);
    EXPECT_FALSE(knob->GetCursors()[1]);
    EXPECT_EQ(knob->GetCursors()[2].Get(), VMouseCursor::GetStandardCursor(4));
    for (int mode : {0, 1, 2})
        knob->SetCursorForDragMode(mode);
    EXPECT_TRUE(shown.shown.empty()) << "no cursor for those modes";
    knob->SetCursorForDragMode(3);
    EXPECT_TRUE(shown.shown.empty()) << "with modulation off, both is the primary cursor";
    // Drag mode 3 takes the third cursor only once modulation is on. Before that it falls back to
    // the primary one, which is empty here, so nothing was shown.
    knob->SetModulationMode(1);
    knob->SetCursorForDragMode(3);
    ASSERT_EQ(shown.shown.size(), 1u);
    EXPECT_EQ(shown.shown[0], VMouseCursor::GetStandardCursor(4)->GetNativeCursor()->GetName());
    EXPECT_EQ(AttributeText(*Save(*knob), "cursorBoth"), "BothGrab");
    // An unregistered name does not survive a load and save: it became an empty entry, and that is
    // written as empty text.
    EXPECT_EQ(AttributeText(*Save(*knob), "cursorPrimary"), "");
}

TEST_F(ModulationTest, SkinAttributesAndTheirLoadDefaults)
{
    EXPECT_FLOAT_EQ(knob->GetDialThickness(), 0.16f) << "made in code";
    EXPECT_FLOAT_EQ(knob->GetModDim(), 0.3f);
    // Loading a node without attributes is not the same as leaving the knob alone: missing
    // attributes are set to load defaults, which differ from the values a knob made in code has
    // (0.2 against 0.16, 0.25 against 0.3).
    SerializationNode empty("CtrlQuellanKnob", "", 1);
    knob->Serialize(&empty, VFoundation::kSerializeLoad);
    EXPECT_FLOAT_EQ(knob->GetDialThickness(), 0.2f);
    EXPECT_FLOAT_EQ(knob->GetModDim(), 0.25f);
    EXPECT_EQ(knob->GetNumberOfFrames(), 64u);

    // The values differ from both the code and the load defaults, so the second knob can only show
    // them if they were saved and read back. The rect goes along because the new knob has no
    // bounds of its own, and the ring is laid out from them: 60 * 0.4 = 24 off each side length.
    SerializationNode given("CtrlQuellanKnob", "", 1);
    given.SetAttribute("realModDim", "0.4");
    given.SetAttribute("realDialThickness", "0.1");
    given.SetAttribute("rect", "0, 0, 60, 60");
    knob->Serialize(&given, VFoundation::kSerializeLoad);
    VObjectRef<CtrlQuellanKnob> again(new CtrlQuellanKnob());
    again->Serialize(Save(*knob).get(), VFoundation::kSerializeLoad);
    EXPECT_FLOAT_EQ(again->GetModDim(), 0.4f);
    EXPECT_FLOAT_EQ(again->GetDialThickness(), 0.1f);
    // Laid out after the load: (60 - 24) centred.
    EXPECT_EQ(again->GetRingRect(), TRect<int>(12, 12, 36, 36));

    SerializationNode sliderEmpty("CtrlQuellanSlider", "", 1);
    slider->Serialize(&sliderEmpty, VFoundation::kSerializeLoad);
    EXPECT_FLOAT_EQ(slider->GetModDim(), 0.25f);
    EXPECT_FLOAT_EQ(slider->GetSliderPortion(), 1.0f);
    EXPECT_FLOAT_EQ(slider->GetTrackInset(), 0.0f);
    EXPECT_FLOAT_EQ(slider->GetWheelDelta(), 0.05f);
    // Again values apart from the load defaults, so an attribute lost in saving would show up as
    // its default in the second slider.
    SerializationNode sliderGiven("CtrlQuellanSlider", "", 1);
    sliderGiven.SetAttribute("realModDim", "0.5");
    sliderGiven.SetAttribute("realSliderPortion", "0.5");
    sliderGiven.SetAttribute("realTrackInset", "0.1");
    sliderGiven.SetAttribute("realWheelDelta", "0.2");
    slider->Serialize(&sliderGiven, VFoundation::kSerializeLoad);
    VObjectRef<CtrlQuellanSlider> sliderAgain(new CtrlQuellanSlider());
    sliderAgain->Serialize(Save(*slider).get(), VFoundation::kSerializeLoad);
    EXPECT_FLOAT_EQ(sliderAgain->GetModDim(), 0.5f);
    EXPECT_FLOAT_EQ(sliderAgain->GetSliderPortion(), 0.5f);
    EXPECT_FLOAT_EQ(sliderAgain->GetTrackInset(), 0.1f);
    EXPECT_FLOAT_EQ(sliderAgain->GetWheelDelta(), 0.2f);
}

TEST_F(ModulationTest, KnobPressesCarryTheirParameterByHitMode)
{
    log.Attach(*knob);
    // Ring: (60 - 18) = 42 centred at 9, radius 21 about (30, 30).
    ASSERT_EQ(knob->GetRingRect(), TRect<int>(9, 9, 42, 42));
    struct Row {
        int mode;
        TPoint<int> at;
        int modifiers;
        const char* events;
    };
    // Inside or on the ring is decided by distance from the centre (30, 30). The point (2, 2) is
    // about 39.6 away, beyond the radius of 21, so with modulation on it takes the depth end.
    const Row rows[] = {
        {0, {2, 2}, 0, "2:668 2"},   // modulation off: always both
        {1, {30, 30}, 0, "2:668 2"}, // inside the dial
        {1, {30, 30}, 4, "2:666 2"}, // inside with Alt: the value alone
        {1, {2, 2}, 0, "2:667 2"},   // on the ring: the depth end
    };
    for (const Row& row : rows) {
        knob->SetModulationMode(row.mode);
        // Cleared after the mode change and just before the press, so the log holds the events of
        // this press alone. The release below ends the drag before the next row changes the mode.
        log.Clear();
        knob->OnMouseLButtonDown(row.at, row.modifiers);
        EXPECT_EQ(log.Joined(), row.events) << row.at.x << "," << row.at.y << " mode " << row.mode;
        knob->OnMouseLButtonUp(row.at, 0);
    }
    // A ring that is not square makes every press a depth-end drag while modulation is on.
    knob->SetBounds(0, 0, 60, 80);
    knob->SetModulationMode(1);
    log.Clear();
    // This is the centre of the taller knob, where a square ring would have given a drag of both.
    // With modulation off the shape makes no difference, as the last press shows.
    knob->OnMouseLButtonDown(TPoint<int>(30, 40), 0);
    EXPECT_EQ(log.Joined(), "2:667 2");
    knob->OnMouseLButtonUp(TPoint<int>(30, 40), 0);
    knob->SetModulationMode(0);
    log.Clear();
    knob->OnMouseLButtonDown(TPoint<int>(30, 40), 0);
    EXPECT_EQ(log.Joined(), "2:668 2");
}

TEST_F(ModulationTest, KnobDragsAndWheelSteps)
{
    // Both from 0.9 / 0.95, 40 pixels up (0.2): the value stops at 1, the depth end follows
    // by as much and is not clamped.
    knob->SetValue(0.9f);
    // The depth parameter is the distance from the value to the depth end, not a position: 0.9 +
    // 0.05 puts the depth end at 0.95.
    knob->SetParameterValue(QuellanBase::kDepthParameter, 0.05f);
    EXPECT_FLOAT_EQ(knob->GetModulationPosition(), 0.9f) << "SetValue moves the marker";
    log.Attach(*knob);
    knob->OnMouseLButtonDown(TPoint<int>(30, 30), 0);
    // The full range is 200 pixels, so 40 up asks for 0.2. The value can move only 0.1 before it
    // reaches 1, and the depth end moves by that same 0.1, from 0.95 to 1.05. This keeps the depth
    // of 0.05 intact.
    knob->OnMouseMove(TPoint<int>(30, -10), 0);
    EXPECT_FLOAT_EQ(knob->GetFloatValue(), 1.0f);
    EXPECT_NEAR(knob->GetDepthEnd(), 1.05f, 1e-6);
    EXPECT_NEAR(knob->GetParameterValue(QuellanBase::kDepthParameter), 0.05f, 1e-6);
    // Another 20 pixels up, with the value already at 1. Neither part changes, so 8000000:668
    // stands in the log once although the mouse moved twice.
    knob->OnMouseMove(TPoint<int>(30, -30), 0);
    EXPECT_EQ(log.Joined(), "2:668 2 8000000:668 1 1") << "no action for a step that changes nothing";
    knob->OnMouseLButtonUp(TPoint<int>(30, -30), 0);

    // A wheel step of 0.2 (30 / 150) in the same place clamps both, separately.
    knob->SetValue(0.9f);
    knob->SetParameterValue(QuellanBase::kDepthParameter, 0.05f);
    // Unlike the drag above, both parts take the full 0.2 and are clamped one by one: 1.1 and 1.15
    // both become 1, so the depth of 0.05 is lost.
    knob->OnMouseWheel(TPoint<int>(30, 30), 0, 30.0f);
    EXPECT_FLOAT_EQ(knob->GetFloatValue(), 1.0f);
    EXPECT_FLOAT_EQ(knob->GetDepthEnd(), 1.0f);

    // Wheel steps of delta / 150, delta / 300 with Shift (alone or not), moving what the
    // point's hit mode says, from value 0.4 and depth end 0.5.
    struct Row {
        int mode;
        TPoint<int> at;
        int modifiers;
        float delta;
        float value, depthEnd;
        const char* events;
    };
    // The wheel passes the other part without the hold a drag has. In the fourth row the depth end
    // goes from 0.5 by -0.2 straight past the value at 0.4 to 0.3. In the last row the value
    // passes the depth end at 0.5, which stays where it is.
    const Row rows[] = {
        {0, {30, 30}, 0, 15.0f, 0.5f, 0.6f, "8000000:668 200"},    // both
        {0, {30, 30}, 1, 15.0f, 0.45f, 0.55f, "8000000:668 200"},  // Shift alone
        {0, {30, 30}, 9, -15.0f, 0.35f, 0.45f, "8000000:668 200"}, // Shift with Ctrl
        {1, {2, 2}, 0, -30.0f, 0.4f, 0.3f, "8000000:667 200"},     // on the ring: the depth end
        {1, {30, 30}, 4, 30.0f, 0.6f, 0.5f, "8000000:666 200"},    // inside with Alt: the value
    };
    for (const Row& row : rows) {
        knob->SetModulationMode(row.mode);
        knob->SetValue(0.4f);
        // Set after the value so that every row starts with the depth end at 0.5, whatever the row
        // before left behind.
        knob->SetParameterValue(QuellanBase::kDepthParameter, 0.1f);
        log.Clear();
        knob->OnMouseWheel(row.at, row.modifiers, row.delta);
        EXPECT_NEAR(knob->GetFloatValue(), row.value, 1e-6) << row.delta << " with " << row.modifiers;
        EXPECT_NEAR(knob->GetDepthEnd(), row.depthEnd, 1e-6) << row.delta << " with " << row.modifiers;
        EXPECT_EQ(log.Joined(), row.events);
    }
    knob->SetModulationMode(0);
    log.Clear();

    // The depth end dragged onto the value holds there for 0.1, then follows 0.1 behind.
    knob->SetModulationMode(1);
    knob->SetValue(0.5f);
    knob->SetParameterValue(QuellanBase::kDepthParameter, 0.1f); // depth end 0.6
    knob->OnMouseLButtonDown(TPoint<int>(2, 2), 0);              // on the ring
    knob->OnMouseMove(TPoint<int>(2, 2 + 30), 0);                // 0.15 down: held at 0.5
    EXPECT_NEAR(knob->GetDepthEnd(), 0.5f, 1e-6);
    // Travel counts from the press: 0.6 - 0.25 = 0.35, plus the 0.1 swallowed by the hold, gives
    // 0.45.
    knob->OnMouseMove(TPoint<int>(2, 2 + 50), 0); // 0.25 down
    EXPECT_NEAR(knob->GetDepthEnd(), 0.45f, 1e-6);
    EXPECT_NEAR(knob->GetFloatValue(), 0.5f, 1e-6) << "the value stays";
    // Shift alone re-anchors and drags without a hold (2000 pixels for the range).
    knob->OnMouseMove(TPoint<int>(2, 52), 1);
    // 200 of 2000 pixels up is 0.1, so the depth end goes from 0.45 to 0.55, crossing the value at
    // 0.5 without stopping there.
    knob->OnMouseMove(TPoint<int>(2, 52 - 200), 1);
    EXPECT_NEAR(knob->GetDepthEnd(), 0.55f, 1e-5);
    knob->OnMouseLButtonUp(TPoint<int>(2, 2), 0);
}

TEST_F(ModulationTest, KnobCacheKeysDescribeEachLayer)
{
    // Without a cache UID the knob offers no entries, so the UID has to be set before any key can
    // be compared.
    EXPECT_TRUE(knob->GetCacheEntries().empty());
    knob->SetDrawingCacheUID("qk");
    knob->SetValue(0.25f);
    knob->SetParameterValue(QuellanBase::kDepthParameter, 0.5f);
    // Must follow SetValue, which moves the marker to the value. In the other order the marker's
    // key would say 25 instead of 40.
    knob->SetModulationPosition(0.4f);
    // Keys carry the size and then the percentages a layer depends on. 25_75_0 is value, depth end
    // and mirror: 0.25, 0.25 + 0.5, and 0.5 - 0.75 clamped to 0. A drawn state missing from its
    // key would let an old image be reused.
    EXPECT_EQ(Keys(*knob),
              (std::vector<std::string>{"qk_60x60outernsecen", "qk_60x60track25", "qk_60x6025_75_0_ui_has",
                                        "qk_60x60mpos_40_en", "qk_60x6025_75_0_ui_ndsec_lrg", "qk_60x60hdle_25"}));
    // The entry keeps its place and key with an empty rectangle, so the positions of the later
    // entries do not shift.
    EXPECT_EQ(knob->GetCacheEntries()[2].rect, TRect<int>()) << "no depth arc while modulation is off";
    knob->SetModulationMode(1);
    knob->SetEnabled(false);
    const Ctrl::CacheEntries disabled = knob->GetCacheEntries();
    // Disabled, the list ends after five entries: the hdle one is gone, and the track's key no
    // longer carries the value.
    EXPECT_EQ(Keys(*knob),
              (std::vector<std::string>{"qk_60x60outersecnen", "qk_60x60track200", "qk_60x6025_75_0_ui_has",
                                        "qk_60x60mpos_40_nen", "qk_60x6025_75_0_ui_dsce_lrg"}));
    EXPECT_EQ(disabled[2].rect, TRect<int>(0, 0, 60, 60));
    EXPECT_EQ(disabled[4].rect, TRect<int>()) << "no handle while disabled";
    knob->SetEnabled(true);
    knob->SetBounds(0, 0, 32, 32);
    EXPECT_EQ(Keys(*knob).size(), 5u) << "a small knob has no pointer entry";
    // The size in the key follows the new bounds, and the ending changes from lrg to sm, while the
    // three percentages stay.
    EXPECT_EQ(Keys(*knob).back(), "qk_32x3225_75_0_ui_dsce_sm");
}

TEST_F(ModulationTest, ADisabledKnobDrawsTheOutlineRingLast)
{
    knob->SetEnabled(false);
    // Records the drawing calls instead of painting, so the order of the layers can be compared as
    // text.
    ZpTest::RecordingContext gc;
    knob->Draw(gc);
    EXPECT_EQ(gc.Names(), "StrokeArc StrokeArc StrokeEllipse") << "track, dial, outline";
    const auto outline = CallsNamed(gc, "StrokeEllipse").at(0);
    EXPECT_EQ(RectOf(outline), TRect<float>(1.5f, 1.5f, 57, 57)) << "(1, 1, 58, 58) on half pixels";
}

TEST_F(ModulationTest, SliderGeometryFortyByTwoHundred)
{
    // Mod dim 0.25: a 30-pixel column with a 30 x 30 handle, a 10-pixel band.
    slider->SetValue(0.5f);
    // The handle is square, as wide as the 30-pixel column, which leaves 200 - 30 = 170 pixels of
    // travel. At 0.5 its top is at 85 and its centre at 100, where the track part ends and the
    // value part begins.
    EXPECT_EQ(slider->GetHandleRect(), TRect<int>(0, 85, 30, 30));
    const CtrlQuellanSlider::TrackRects rects = slider->GetTrackRects();
    EXPECT_EQ(rects.track, TRect<int>(0, 0, 30, 100));
    EXPECT_EQ(rects.value, TRect<int>(0, 100, 30, 100));
    EXPECT_EQ(rects.band, TRect<int>(30, 0, 10, 200));
    EXPECT_EQ(rects.k8, 5);

    // Drawn for real: column, band and handle where the numbers say.
    slider->SetStyle(CtrlQuellanStyle::Create());
    // The parts get clearly different colours so that a probe tells which one covers a pixel. The
    // position marker is made fully transparent to keep it out of the probed pixels.
    slider->SetStyleColour(CtrlStyle::kColFill, SColour(70, 76, 84, 255));
    slider->SetStyleColour(CtrlStyle::kColAltFill, SColour(52, 120, 198, 255));
    slider->SetStyleColour(CtrlQuellanStyle::kColModTrackFill, SColour(214, 218, 224, 255));
    slider->SetStyleColour(CtrlQuellanStyle::kColHandleBorder, SColour(255, 255, 255, 255));
    slider->SetStyleColour(CtrlQuellanStyle::kColHandleFill, SColour(30, 33, 38, 255));
    slider->SetStyleColour(CtrlQuellanStyle::kColModulationPos, SColour(0, 0, 0, 0));
    ZpTest::TestCanvas canvas(40, 200);
    GraphicsContextCairo gc;
    gc.BeginDraw(canvas.GetCairo(), TSize<int>(40, 200), 1.0f);
    // The slider stands at x 100 in its root, yet the probes count from the canvas corner, because
    // Draw works in the control's own coordinates.
    slider->Draw(gc);
    gc.EndDraw();
    // Rows 40 and 160 lie clear of the handle, which covers 85 to 114. Columns 29 and 30 are the
    // two sides of the border between column and band.
    EXPECT_TRUE(ZpTest::PixelNear(canvas, 15, 40, ZpTest::Rgba{70, 76, 84, 255})) << "the track above";
    EXPECT_TRUE(ZpTest::PixelNear(canvas, 15, 160, ZpTest::Rgba{52, 120, 198, 255})) << "the value part";
    EXPECT_TRUE(ZpTest::PixelNear(canvas, 29, 160, ZpTest::Rgba{52, 120, 198, 255})) << "the column's last pixel";
    EXPECT_TRUE(ZpTest::PixelNear(canvas, 30, 160, ZpTest::Rgba{214, 218, 224, 255})) << "the band's first";
    EXPECT_TRUE(ZpTest::PixelNear(canvas, 15, 100, ZpTest::Rgba{30, 33, 38, 255})) << "the handle's centre";
    EXPECT_TRUE(ZpTest::PixelNear(canvas, 15, 87, ZpTest::Rgba{255, 255, 255, 255})) << "its ring, 5 wide";
}

TEST_F(ModulationTest, SliderPressesDragsAndKeys)
{
    log.Attach(*slider);
    struct Row {
        int mode;
        TPoint<int> at;
        int modifiers;
        const char* events;
    };
    // The band starts at x 30, so 35 is in it and 10 is in the column. With modulation off the
    // band loses its meaning, and the first press drags both.
    const Row rows[] = {
        {0, {35, 10}, 0, "2:668 2"},
        {1, {35, 10}, 0, "2:667 2"}, // in the band
        {1, {10, 10}, 0, "2:668 2"}, // in the column
        {1, {10, 10}, 4, "2:666 2"}, // in the column with Alt
    };
    for (const Row& row : rows) {
        slider->SetModulationMode(row.mode);
        log.Clear();
        slider->OnMouseLButtonDown(row.at, row.modifiers);
        EXPECT_EQ(log.Joined(), row.events) << row.at.x << " mode " << row.mode;
        slider->OnMouseLButtonUp(row.at, 0);
    }

    // Both, pushed past 1: the value stops there and the depth end moves only as far.
    slider->SetValue(0.9f);
    slider->SetParameterValue(QuellanBase::kDepthParameter, -0.2f); // depth end 0.7
    slider->OnMouseLButtonDown(TPoint<int>(10, 100), 0);
    // 85 of 170 pixels asks for 0.5, but the value stops after 0.1. The depth end takes the same
    // 0.1, from 0.7 to 0.8, and the distance of -0.2 is kept.
    slider->OnMouseMove(TPoint<int>(10, 100 - 85), 0); // travel 170: 0.5 up
    EXPECT_FLOAT_EQ(slider->GetFloatValue(), 1.0f);
    EXPECT_NEAR(slider->GetDepthEnd(), 0.8f, 1e-6);
    // Shift mid-drag re-anchors; then 20 times slower.
    slider->OnMouseMove(TPoint<int>(10, 15), 1);
    slider->OnMouseMove(TPoint<int>(10, 15 + 340), 1); // 340 / 20 / 170 = 0.1 down
    EXPECT_NEAR(slider->GetFloatValue(), 0.9f, 1e-5);
    slider->OnMouseLButtonUp(TPoint<int>(10, 15), 0);
    EXPECT_EQ(slider->GetDragMode(), 0);
    EXPECT_FALSE(slider->OnMouseWheel(TPoint<int>(10, 10), 0, 1.0f));

    slider->SetDrawingCacheUID("qs");
    slider->SetValue(0.5f);
    slider->SetParameterValue(QuellanBase::kDepthParameter, 0.25f);
    // Modulation is still on from the last press row, hence the sec in the first and third keys.
    // 50_75_25 is value, depth end and mirror: 0.5, 0.5 + 0.25 and 1.0 - 0.75.
    EXPECT_EQ(Keys(*slider), (std::vector<std::string>{"qs_40x200backsec_50", "qs_40x20050_75_25_ui_has",
                                                       "qs_40x200mpos_50_sec", "qs_40x200handle"}));
    EXPECT_EQ(slider->GetCacheEntries()[3].rect, slider->GetHandleRect());
    slider->SetModulationMode(0);
    EXPECT_EQ(Keys(*slider)[0], "qs_40x200back_50");
    EXPECT_EQ(slider->GetCacheEntries()[1].rect, TRect<int>());
    slider->SetEnabled(false);
    // A disabled slider is one layer whose key carries no value, so moving the value does not call
    // for another image.
    EXPECT_EQ(Keys(*slider), std::vector<std::string>{"qs_40x200backdis"});
}

TEST_F(ModulationTest, ASliderWithoutTravelKeepsItsValues)
{
    // A handle as tall as the control.
    slider->SetBounds(100, 0, 40, 30);
    slider->SetValue(0.4f);
    slider->OnMouseLButtonDown(TPoint<int>(10, 10), 0);
    slider->OnMouseMove(TPoint<int>(10, 0), 0);
    EXPECT_FLOAT_EQ(slider->GetFloatValue(), 0.4f);
}
