// CtrlButton: the press and release rules of momentary and toggle buttons, the action event,
// double-clicks, foreign captures, a handler that drops the button, text and value changes
// (cache release and repaints), and the skin attributes.

#include <gtest/gtest.h>

#include "foundation/serialization/SerializationNode.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "tests/gui/controls/ControlsTestSupport.h"

using namespace VCtrl;
using namespace ControlsTest;
using VFoundation::SerializationNode;
using VFoundation::SString;

namespace {

// Drives CtrlButton through its mouse handlers and compares its value, events, mouse capture,
// repaints, cache releases and drawing calls with what is expected. ButtonTest gives each test a
// fresh button in a counting root with an event log attached; the log holds event types in hex,
// where "8000000" is the action event. The ButtonSkin tests pass buttons through a
// SerializationNode, and the ButtonDrawing tests draw into a context that records calls and
// measures every byte as 10 pixels. Registering the environment during static initialization makes
// the framework start before the first test and stop after the last.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

// Both points are in the button's own coordinates, not the root's. The button is 60 wide, so x 10
// is inside and x 90 is 30 pixels past its right edge.
const TPoint<int> kInside(10, 5);
const TPoint<int> kOutside(90, 5);

// A button that counts how often it drops its cached layers.
class CountingButton : public CtrlButton {
public:
    // Counts the call and still passes it on, so the button behaves as it would without the
    // counter.
    void ReleaseDrawingCache() override
    {
        ++cacheReleases;
        CtrlButton::ReleaseDrawingCache();
    }
    int cacheReleases = 0;
};

class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = VObjectRef<CountingRoot>(new CountingRoot());
        button = VObjectRef<CountingButton>(new CountingButton());
        button->Setup(7, TRect<int>(20, 20, 60, 20), root, nullptr);
        log.Attach(*button);
        // Setup may already have released the cache, so the count restarts here and tests can
        // expect exact numbers.
        button->cacheReleases = 0;
    }

    VObjectRef<CountingRoot> root;
    VObjectRef<CountingButton> button;
    EventLog log;
};

// The first three fields are the input, the rest the expected state. The action counts are totals
// since the row began, not per step: a toggle that sends on mouse down shows 1 after the press and
// still 1 after the release.
struct ClickRow {
    bool momentary;
    bool sendOnMouseDown;
    bool releaseInside;
    bool onAfterPress;
    int actionsAfterPress;
    bool onAfterRelease;
    int actionsAfterRelease;
};

const ClickRow kClickRows[] = {
    // toggle: flips at the press, flips back when released outside
    {false, false, true, true, 0, true, 1},
    {false, false, false, true, 0, false, 0},
    {false, true, true, true, 1, true, 1},
    {false, true, false, true, 1, false, 1}, // the action was sent already
    // momentary: on while held
    {true, false, true, true, 0, false, 1},
    {true, false, false, true, 0, false, 0},
    {true, true, true, true, 1, false, 1},
    {true, true, false, true, 1, false, 1},
};

} // namespace

TEST_F(ButtonTest, PressAndReleaseFollowTheTable)
{
    for (const ClickRow& row : kClickRows) {
        SCOPED_TRACE(testing::Message() << "momentary " << row.momentary << ", send on down " << row.sendOnMouseDown
                                        << ", released inside " << row.releaseInside);
        // One button serves all rows, so its value, both options and the log are reset before each
        // press; a toggle left on by the previous row would otherwise start from the wrong state.
        button->SetValue(false);
        button->SetMomentary(row.momentary);
        button->SetSendOnMouseDown(row.sendOnMouseDown);
        log.events.clear();

        EXPECT_TRUE(button->OnMouseLButtonDown(kInside, 0));
        EXPECT_EQ(button->GetBoolValue(), row.onAfterPress);
        EXPECT_EQ(log.Count("8000000"), row.actionsAfterPress);
        // The capture lets a release outside the bounds still reach the button. It must be gone
        // after the release, or the next row would start with it held.
        EXPECT_EQ(root->GetMouseCapture(), button.Get()) << "the press captures the mouse";

        EXPECT_TRUE(button->OnMouseLButtonUp(row.releaseInside ? kInside : kOutside, 0));
        EXPECT_EQ(button->GetBoolValue(), row.onAfterRelease);
        EXPECT_EQ(log.Count("8000000"), row.actionsAfterRelease);
        EXPECT_EQ(root->GetMouseCapture(), nullptr);
    }
}

TEST_F(ButtonTest, TheActionEventCarriesThePointAndKeyFlags)
{
    CtrlEvent seen(nullptr, CtrlEvent::eMouseMove);
    button->SetEventHandler(CtrlEvent::eAction, [&](const CtrlEvent& event) { seen = event; });
    button->OnMouseLButtonDown(kInside, 8);
    // The point and flags differ from those of the press, (10, 5) and 8, so the checks show that
    // the event carries the release's data.
    button->OnMouseLButtonUp(TPoint<int>(12, 6), 9);
    EXPECT_EQ(seen.GetSource(), button.Get());
    EXPECT_EQ(seen.GetPoint(), TPoint<int>(12, 6));
    EXPECT_EQ(seen.GetModifiers(), 9);
}

TEST_F(ButtonTest, TheEdgesOfTheButtonCountAsOutside)
{
    // 60 x 20: x 59 and y 19 are the last pixels inside.
    const std::pair<TPoint<int>, bool> points[] = {{{0, 0}, true},   {{59, 19}, true}, {{60, 5}, false},
                                                   {{5, 20}, false}, {{-1, 5}, false}, {{5, -1}, false}};
    for (const auto& [point, inside] : points) {
        log.events.clear();
        // A click that ends inside leaves the toggle on, so each point starts from off again.
        button->SetValue(false);
        button->OnMouseLButtonDown(kInside, 0);
        button->OnMouseLButtonUp(point, 0);
        EXPECT_EQ(log.Count("8000000"), inside ? 1 : 0) << point.x << "," << point.y;
    }
}

TEST_F(ButtonTest, ADoubleClickOnAToggleCountsAsASecondClick)
{
    // As the window delivers it: press, release, then the double-click call.
    button->OnMouseLButtonDown(kInside, 0);
    button->OnMouseLButtonUp(kInside, 0);
    EXPECT_TRUE(button->GetBoolValue());
    // This one call runs a whole second click, with press, release and action, before it reports
    // the double-click. It adds "2 4 8000000 8" to the log and flips the value back to off.
    EXPECT_TRUE(button->OnMouseLButtonDblClick(kInside, 0));
    EXPECT_FALSE(button->GetBoolValue());
    EXPECT_EQ(log.Joined(), "2 4 8000000 2 4 8000000 8");
}

TEST_F(ButtonTest, AReleaseWhileAnotherControlHoldsTheCaptureChangesNothing)
{
    VObjectRef<Ctrl> other(new Ctrl());
    other->Setup(1, TRect<int>(100, 100, 10, 10), root, nullptr);
    // Starting from on makes an unwanted flip visible, since the value would fall to false.
    button->SetValue(true);
    other->CaptureMouse();
    log.events.clear();

    EXPECT_TRUE(button->OnMouseLButtonUp(kInside, 0));
    EXPECT_TRUE(button->GetBoolValue());
    EXPECT_EQ(log.Count("8000000"), 0);
    EXPECT_EQ(root->GetMouseCapture(), other.Get());
}

TEST_F(ButtonTest, AnActionHandlerMayDropTheLastReferenceToTheButton)
{
    // The root's array holds the only reference; the handler takes it out (run under ASan).
    Ctrl* raw = button.Get();
    // From here on only the root's child array keeps the button alive, and raw is an unowned
    // pointer. Once the handler has run, raw must not be used again, which is why the last check
    // asks the root.
    button.Reset();
    raw->SetEventHandler(CtrlEvent::eAction, [this, raw](const CtrlEvent&) { root->RemoveChild(raw); });
    raw->OnMouseLButtonDown(kInside, 0);
    raw->OnMouseLButtonUp(kInside, 0);
    EXPECT_EQ(root->GetChildCount(), 0);
}

TEST_F(ButtonTest, TheSameTextNeitherDropsTheCacheNorRepaints)
{
    button->SetText("Download");
    EXPECT_EQ(button->cacheReleases, 1);
    // Taken after the first SetText, so setting the same text again must leave this number exactly
    // as it is.
    const int repaints = root->repaints;

    button->SetText("Download");
    EXPECT_EQ(button->cacheReleases, 1);
    EXPECT_EQ(root->repaints, repaints);

    button->SetText("Cancel");
    EXPECT_EQ(button->cacheReleases, 2);
    EXPECT_GT(root->repaints, repaints);
    EXPECT_EQ(button->GetText(), SString("Cancel"));
}

TEST_F(ButtonTest, SetValueRepaintsOnlyOnAChangeAndRaisesNothing)
{
    const int repaints = root->repaints;
    // A new button is off, so this sets the value it already has.
    button->SetValue(false);
    EXPECT_EQ(root->repaints, repaints);
    button->SetValue(true);
    EXPECT_GT(root->repaints, repaints);
    // Only clicks send events; a value set from code stays silent, so a handler that calls
    // SetValue does not trigger itself.
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(button->cacheReleases, 0) << "the cache keys carry the state";
}

TEST_F(ButtonTest, HoverFollowsEnterAndLeave)
{
    const int repaints = root->repaints;
    EXPECT_TRUE(button->OnMouseEnter());
    EXPECT_TRUE(button->IsHovered());
    EXPECT_TRUE(button->OnMouseLeave());
    EXPECT_FALSE(button->IsHovered());
    EXPECT_EQ(log.Joined(), "80 100");
    // Exactly one repaint for the enter and one for the leave.
    EXPECT_EQ(root->repaints, repaints + 2);
}

TEST(ButtonSkin, TheAttributesRoundTripAndMissingOnesTakeTheirDefaults)
{
    VObjectRef<CtrlButton> source = CtrlButton::New();
    source->SetText("Sign in");
    source->SetMomentary(true);
    source->SetSendOnMouseDown(true);
    // Set only to show that it is not saved: the loaded button comes out off.
    source->SetValue(true);
    SerializationNode node("CtrlButton", "", 1);
    source->Serialize(&node, VFoundation::kSerializeSave);
    EXPECT_EQ(node.GetAttribute("text"), SString("Sign in"));
    EXPECT_EQ(node.GetAttribute("optIsMomentary"), SString("true"));
    EXPECT_EQ(node.GetAttribute("optSendOnMouseDown"), SString("true"));

    VObjectRef<CtrlButton> loaded = CtrlButton::Create();
    ASSERT_TRUE(loaded);
    loaded->Serialize(&node, VFoundation::kSerializeLoad);
    EXPECT_EQ(loaded->GetText(), SString("Sign in"));
    EXPECT_TRUE(loaded->IsMomentary());
    EXPECT_TRUE(loaded->GetSendOnMouseDown());
    EXPECT_FALSE(loaded->GetBoolValue()) << "the on state is not stored";

    SerializationNode empty("CtrlButton", "", 1);
    // Loads into a button that already has text and both options set, so the missing attributes
    // must overwrite those values with defaults rather than leave them.
    loaded->Serialize(&empty, VFoundation::kSerializeLoad);
    EXPECT_EQ(loaded->GetText(), SString());
    EXPECT_FALSE(loaded->IsMomentary());
    EXPECT_FALSE(loaded->GetSendOnMouseDown());
}

TEST(ButtonSkin, AnArrayOfButtonsTravelsByItsClassName)
{
    // The array's class is found by a name that contains the element class's name, and the same
    // name is given to the node below.
    VFoundation::VClass* cls = VFoundation::VClass::FindClass("VObjectArray_CtrlButton");
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(cls->GetParent()->GetName(), "VObjectArrayBase");

    VObjectRef<CtrlButtonArray> buttons = CtrlButtonArray::Create();
    for (const char* text : {"One", "Two"}) {
        VObjectRef<CtrlButton> button = CtrlButton::New();
        button->SetText(text);
        buttons->Append(button);
    }
    SerializationNode node(cls->GetName(), "", 1);
    buttons->Serialize(&node, VFoundation::kSerializeSave);
    // A label among the buttons is not made when the array is read.
    node.AddChild("CtrlLabel", "", 1);

    VObjectRef<CtrlButtonArray> loaded = CtrlButtonArray::Create();
    loaded->Serialize(&node, VFoundation::kSerializeLoad);
    // The node has three children, but only the two buttons become elements.
    ASSERT_EQ(loaded->GetCount(), 2u);
    EXPECT_EQ(loaded->GetAt(1)->GetText(), SString("Two"));
}

namespace {

// A 60 x 20 button in a root with its own colours and a border.
VObjectRef<CtrlButton> PaintedButton(Ctrl* parent)
{
    VObjectRef<CtrlButton> button = CtrlButton::New();
    button->Setup(1, TRect<int>(20, 20, 60, 20), parent, nullptr);
    // Normal and alternate colours differ in every role, so a swapped pair shows up. This fill
    // alone is translucent, which makes the change of alpha under the pointer visible.
    button->SetStyleColour(CtrlStyle::kColFill, SColour(100, 100, 100, 128));
    button->SetStyleColour(CtrlStyle::kColAltFill, SColour(0, 0, 255, 255));
    button->SetStyleColour(CtrlStyle::kColBorder, SColour(200, 100, 50, 255));
    button->SetStyleColour(CtrlStyle::kColAltBorder, SColour(10, 20, 30, 255));
    button->SetStyleColour(CtrlStyle::kColText, SColour(1, 2, 3, 255));
    button->SetStyleColour(CtrlStyle::kColAltText, SColour(4, 5, 6, 255));
    button->SetStyleBool(CtrlStyle::kOptDrawBorder, true);
    button->SetStyleReal(CtrlStyle::kRealBorderWidth, 1.0f);
    return button;
}

} // namespace

TEST(ButtonDrawing, TheBodyTakesTheStatesColoursAndLightensWhileHovered)
{
    VObjectRef<CountingRoot> root(new CountingRoot());
    VObjectRef<CtrlButton> button = PaintedButton(root);
    // Results are cut to whole numbers, not rounded: 100 becomes 255 - 155 / 1.7 = 163.8, so 163,
    // and a border channel of 200 becomes 200 / 1.4 = 142.9, so 142. An alpha of 255 stays at 255
    // instead of growing by 1.2.
    struct Row {
        bool on;
        bool hover;
        std::string fill;
        std::string border;
    };
    // Hovered: each channel 255 - (255 - c) / 1.7, alpha 128 / 255 x 1.2 of 255 (153), the
    // border c / 1.4.
    const Row rows[] = {
        {false, false, "100,100,100,128", "200,100,50,255"},
        {true, false, "0,0,255,255", "10,20,30,255"},
        {false, true, "163,163,163,153", "142,71,35,255"},
        {true, true, "105,105,255,255", "7,14,21,255"},
    };
    for (const Row& row : rows) {
        button->SetValue(row.on);
        // The hover state outlasts a row, so each row sets it explicitly, by a leave as well as by
        // an enter.
        row.hover ? button->OnMouseEnter() : button->OnMouseLeave();
        // A new context for each row, so the counts below cover this one drawing.
        MeasuringContext gc;
        button->DrawLayer(gc, 0);
        const auto fills = gc.CallsNamed("FillRect");
        const auto borders = gc.CallsNamed("StrokeRect");
        ASSERT_EQ(fills.size(), 1u);
        ASSERT_EQ(borders.size(), 1u);
        // Drawing uses the button's own origin: the rectangle starts at (0, 0) although the button
        // sits at (20, 20) in the root.
        EXPECT_EQ(RectOf(fills[0]), TRect<float>(0, 0, 60, 20));
        EXPECT_EQ(ColourText(fills[0], 4), row.fill) << "on " << row.on << ", hover " << row.hover;
        EXPECT_EQ(ColourText(borders[0], 4), row.border) << "on " << row.on << ", hover " << row.hover;
        EXPECT_TRUE(gc.CallsNamed("DrawLayoutString").empty()) << "layer 0 has no text";
    }
}

TEST(ButtonDrawing, TheCaptionIsShortenedToTheWidthInTheStatesTextColour)
{
    VObjectRef<CountingRoot> root(new CountingRoot());
    VObjectRef<CtrlButton> button = PaintedButton(root);
    button->SetStyleEnum(CtrlStyle::kEnumTextShortenAlgorithm, 3); // cut at the end
    // Twelve characters of 10 pixels each need 120, and the 60 available hold six of them, which
    // leaves "Downlo" with no ellipsis.
    button->SetText("Download all");                               // 120 wide in 60
    for (bool on : {false, true}) {
        button->SetValue(on);
        MeasuringContext gc;
        button->Draw(gc);
        const auto texts = gc.CallsNamed("DrawLayoutString");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "Downlo");
        // Position, box, colour, then centred both ways by default.
        EXPECT_EQ(RectOf(texts[0]), TRect<float>(0, 0, 60, 20));
        EXPECT_EQ(ColourText(texts[0], 4), on ? "4,5,6,255" : "1,2,3,255");
        EXPECT_EQ(texts[0].values.at(8), 1.0f);
        EXPECT_EQ(texts[0].values.at(9), 1.0f);
        // Position 0 means the first recorded call fills the body, so the caption is painted over
        // it and not hidden beneath.
        EXPECT_EQ(gc.Names().find("FillRect"), 0u) << "the body first";
    }
    button->SetText("");
    MeasuringContext empty;
    button->Draw(empty);
    EXPECT_TRUE(empty.CallsNamed("DrawLayoutString").empty());
}

TEST(ButtonDrawing, CacheKeysCarryTheStateTheHoverAndTheText)
{
    VObjectRef<CtrlButton> button = CtrlButton::New();
    button->SetBounds(0, 0, 60, 20);
    EXPECT_TRUE(button->GetCacheEntries().empty()) << "no drawing-cache UID";

    // Until this identifier is set the button offers no cache entries; afterwards it starts every
    // key, followed by the size and the state.
    button->SetDrawingCacheUID("btn");
    const TRect<int> whole(0, 0, 60, 20);
    EXPECT_EQ(button->GetCacheEntries(), (Ctrl::CacheEntries{{"btn_60x20_off", whole}})) << "empty text: one entry";
    button->SetText("Go");
    EXPECT_EQ(button->GetCacheEntries(),
              (Ctrl::CacheEntries{{"btn_60x20_off", whole}, {"btn_60x20_off_text_Go", whole}}));
    button->SetValue(true);
    // Hovering adds "_inside" to the body's key but not to the caption's, so the caption's layer
    // is shared by both hover states. The on state changes both keys, because both colours depend
    // on it.
    button->OnMouseEnter();
    EXPECT_EQ(button->GetCacheEntries(),
              (Ctrl::CacheEntries{{"btn_60x20_on_inside", whole}, {"btn_60x20_on_text_Go", whole}}));
}
