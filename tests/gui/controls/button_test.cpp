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

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

const TPoint<int> kInside(10, 5);
const TPoint<int> kOutside(90, 5);

// A button that counts how often it drops its cached layers.
class CountingButton : public CtrlButton {
public:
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
        button->cacheReleases = 0;
    }

    VObjectRef<CountingRoot> root;
    VObjectRef<CountingButton> button;
    EventLog log;
};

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
        button->SetValue(false);
        button->SetMomentary(row.momentary);
        button->SetSendOnMouseDown(row.sendOnMouseDown);
        log.events.clear();

        EXPECT_TRUE(button->OnMouseLButtonDown(kInside, 0));
        EXPECT_EQ(button->GetBoolValue(), row.onAfterPress);
        EXPECT_EQ(log.Count("8000000"), row.actionsAfterPress);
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
    EXPECT_TRUE(button->OnMouseLButtonDblClick(kInside, 0));
    EXPECT_FALSE(button->GetBoolValue());
    EXPECT_EQ(log.Joined(), "2 4 8000000 2 4 8000000 8");
}

TEST_F(ButtonTest, AReleaseWhileAnotherControlHoldsTheCaptureChangesNothing)
{
    VObjectRef<Ctrl> other(new Ctrl());
    other->Setup(1, TRect<int>(100, 100, 10, 10), root, nullptr);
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
    button->SetValue(false);
    EXPECT_EQ(root->repaints, repaints);
    button->SetValue(true);
    EXPECT_GT(root->repaints, repaints);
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
    EXPECT_EQ(root->repaints, repaints + 2);
}

TEST(ButtonSkin, TheAttributesRoundTripAndMissingOnesTakeTheirDefaults)
{
    VObjectRef<CtrlButton> source = CtrlButton::New();
    source->SetText("Sign in");
    source->SetMomentary(true);
    source->SetSendOnMouseDown(true);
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
    loaded->Serialize(&empty, VFoundation::kSerializeLoad);
    EXPECT_EQ(loaded->GetText(), SString());
    EXPECT_FALSE(loaded->IsMomentary());
    EXPECT_FALSE(loaded->GetSendOnMouseDown());
}

TEST(ButtonSkin, AnArrayOfButtonsTravelsByItsClassName)
{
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
    ASSERT_EQ(loaded->GetCount(), 2u);
    EXPECT_EQ(loaded->GetAt(1)->GetText(), SString("Two"));
}
