// Table cells: the text cell's redraws and drawing, the cell host that relays only its control's
// action event, and the tree node with its lazily made disclosure button.

#include <gtest/gtest.h>

#include "foundation/core/VClass.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/tables/CtrlCell.h"
#include "gui/controls/tables/CtrlCellHost.h"
#include "gui/controls/tables/CtrlCellNode.h"
#include "gui/controls/text/CtrlSearchBox.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/core/styles/ClassDefaultStyles.h"
#include "tests/gui/controls/ControlsTestSupport.h"

using namespace VCtrl;
using namespace ControlsTest;
using VFoundation::SString;

namespace {

// Checks three kinds of table cell headlessly, by driving controls directly and reading back what
// they recorded. Repaints are counted by a root, drawing calls are captured by a measuring
// context, and raised events are collected in a log attached to the cell host. Node tests create
// their nodes by registered class name, then supply an item or delegate before setting bounds,
// because the layout decides whether the disclosure button shows. The framework environment
// registered here is shared by all the tests.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

using StringNode = CtrlCellNode<VString>;

// A control with an integer value of its own, to show that the host does not forward it.
class Counter : public CtrlButton {
public:
    // Differs from the 0 that the host itself answers, so forwarding would be noticed.
    int GetIntValue() override { return 7; }
};

// Stands in for the owner of the nodes: it answers the children question from a flag the test can
// flip, and appends each notification to one string, so order and repetition are checked together.
class Expander : public ICtrlCellNodeDelegate {
public:
    void NodeExpanded(VObjectRef<Ctrl> node) override { heard += "open "; }
    void NodeCollapsed(VObjectRef<Ctrl> node) override { heard += "closed "; }
    bool NodeHasChildren(VObjectRef<Ctrl> node) override { return hasChildren; }
    bool hasChildren = true;
    std::string heard;
};

class Item : public ICtrlCellNodeItem {
public:
    explicit Item(int children) : m_children(children) {}
    int GetChildEntryCount() const override { return m_children; }

private:
    int m_children;
};

// Goes through the class registry instead of calling a constructor, so the node tests also depend
// on the name being registered. The created object arrives as a plain VObject and has to be cast
// to the node type.
VObjectRef<StringNode> MakeNode()
{
    VObjectRef<VObject> object;
    VClass::CreateInstance(object, VClass::FindClass("CtrlCellNode_7VString"));
    return VObjectRef<StringNode>::CastFrom(object);
}

} // namespace

TEST(Cell, RedrawsOnlyWhenItsTextChanges)
{
    VObjectRef<CountingRoot> root(new CountingRoot());
    VObjectRef<CtrlCell> cell = CtrlCell::Create();
    cell->Setup(1, TRect<int>(10, 10, 80, 20), root, nullptr);
    cell->SetText("Name");
    // Counted after Setup and the first SetText, so repaints from those steps do not blur the
    // comparison.
    const int before = root->repaints;
    cell->SetText("Name");
    EXPECT_EQ(root->repaints, before) << "an equal text leaves the cell undamaged";
    cell->SetText("Other");
    EXPECT_EQ(root->repaints, before + 1);
    // The damaged area is the whole cell at its place in the root, not just the extent of the
    // text.
    EXPECT_EQ(root->last, TRect<int>(10, 10, 80, 20));
}

TEST(Cell, DrawsOnlyItsTextCentredInTheStandardTextColour)
{
    VObjectRef<CtrlCell> cell = CtrlCell::Create();
    cell->SetBounds(0, 0, 80, 20);
    cell->SetText("Name");
    MeasuringContext gc;
    cell->Draw(gc);
    // Comparing the complete list of names also proves that no background or border is drawn. It
    // is an ASSERT because the first call is read next.
    ASSERT_EQ(gc.Names(), "DrawLayoutString");
    const auto& call = gc.Calls()[0];
    EXPECT_EQ(call.text, "Name");
    // The colour is read from recorded value 4 onwards; the two alignments follow at 8 and 9.
    EXPECT_EQ(ColourText(call, 4), ColourText(StandardColourValue(&VColour::StandardControlText)));
    EXPECT_EQ(call.values.at(8), 1.0f) << "centred across";
    EXPECT_EQ(call.values.at(9), 1.0f) << "centred down";
}

TEST(CellHost, RelaysExactlyOneActionEventAndNothingElse)
{
    VObjectRef<CtrlRoot> root(new CtrlRoot(nullptr, TRect<int>(0, 0, 200, 100)));
    VObjectRef<CtrlCellHost> host = CtrlCellHost::New();
    host->Setup(1, TRect<int>(0, 0, 100, 20), root, nullptr);
    EventLog log;
    log.Attach(*host);
    VObjectRef<CtrlButton> button(new CtrlButton());
    host->SetControl(button);
    EXPECT_EQ(button->GetRect(), TRect<int>(0, 0, 100, 20)) << "fills the cell";

    // A click through the root: the button's presses and releases stay with it.
    root->OnMouseLButtonDown(TPoint<int>(50, 10), 0);
    // Sent to the root, so the click has to find the button through the host; (50, 10) is the
    // middle of the 100 x 20 cell.
    root->OnMouseLButtonUp(TPoint<int>(50, 10), 0);
    // The log writes eAction as "8000000". The count catches a doubled relay, the joined text any
    // other event.
    EXPECT_EQ(log.Count("8000000"), 1);
    EXPECT_EQ(log.Joined(), "8000000") << "only the action event reaches the host's listeners";

    // The cell follows its host's size.
    host->SetBounds(0, 0, 140, 24);
    EXPECT_EQ(button->GetRect(), TRect<int>(0, 0, 140, 24));
}

TEST(CellHost, ASecondControlReplacesTheFirstAndOnlyItIsRelayed)
{
    VObjectRef<CtrlCellHost> host = CtrlCellHost::New();
    host->SetBounds(0, 0, 100, 20);
    EventLog log;
    log.Attach(*host);
    VObjectRef<CtrlButton> first(new CtrlButton());
    VObjectRef<CtrlButton> second(new CtrlButton());
    host->SetControl(first);
    host->SetControl(second);
    EXPECT_EQ(host->GetChildCount(), 1);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(host->GetControl().Get(), second.Get());
    // The test's own reference keeps the replaced button alive, so it can still raise an event; a
    // listener left on it by the host would show up here.
    first->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(log.Count("8000000"), 0);
    second->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(log.Count("8000000"), 1);
}

TEST(CellHost, ForwardsBooleanAndFloatValuesButNotIntegers)
{
    VObjectRef<CtrlCellHost> host = CtrlCellHost::New();
    EXPECT_FALSE(host->GetBoolValue()) << "no control: the base answer";
    host->SetValue(true); // nothing to forward to
    VObjectRef<Counter> counter(new Counter());
    // A button that is not momentary keeps the value it is given, so it can be read back below.
    counter->SetMomentary(false);
    host->SetControl(counter);
    host->SetValue(true);
    EXPECT_TRUE(counter->GetBoolValue());
    EXPECT_TRUE(host->GetBoolValue());
    EXPECT_EQ(host->GetIntValue(), 0) << "the hosted control's 7 is not forwarded";
    EXPECT_EQ(host->GetControlText(), SString()) << "not a text box";
}

TEST(CellHost, ReadsTheTextOfAHostedTextBoxOrDerivedOnly)
{
    VObjectRef<CtrlCellHost> host = CtrlCellHost::New();
    EXPECT_EQ(host->GetControlText(), SString()) << "no control";

    VObjectRef<CtrlTextBox> box = CtrlTextBox::New();
    box->SetText(VString(SString("Grand Piano")));
    host->SetControl(box);
    EXPECT_EQ(host->GetControlText(), SString("Grand Piano"));
    box->SetText(VString(SString("Upright")));
    EXPECT_EQ(host->GetControlText(), SString("Upright")) << "read when asked, not copied once";

    VObjectRef<CtrlSearchBox> search(new CtrlSearchBox());
    search->SetText(VString(SString("strings")));
    host->SetControl(search);
    EXPECT_EQ(host->GetControlText(), SString("strings")) << "a derived text box";

    host->SetControl(VObjectRef<CtrlButton>(new CtrlButton()));
    EXPECT_EQ(host->GetControlText(), SString()) << "a button has no text to give";
}

TEST(CellNode, IsRegisteredUnderItsFixedNameWithTheLeftAlignedDefaultStyle)
{
    EXPECT_STREQ(CellNodeOfStringClassName(), "CtrlCellNode_7VString");
    VClass* cls = StringNode::GetStaticClass();
    EXPECT_STREQ(cls->GetName(), "CtrlCellNode_7VString");
    EXPECT_EQ(VClass::FindClass("CtrlCellNode_7VString"), cls);
    // Being a kind of CtrlCell lets a node stand wherever a cell is expected.
    EXPECT_TRUE(cls->IsKindOf(CtrlCell::GetStaticClass()));
    VObjectRef<StringNode> node = MakeNode();
    ASSERT_TRUE(node);
    // 0 is left-aligned, where the plain cell draws with 1. Passing 1 means an answer that merely
    // echoed the argument would fail.
    EXPECT_EQ(node->GetTextHorizontalAlign(1), 0);
}

TEST(CellNode, ShowsItsButtonOnlyWhenItCanBeOpened)
{
    Expander expander;
    Item parent(2);
    Item leaf(0);
    struct Case {
        const char* what;
        const ICtrlCellNodeItem* item;
        ICtrlCellNodeDelegate* delegate;
        bool delegateSays;
        bool shown;
    } cases[] = {
        {"neither item nor delegate", nullptr, nullptr, false, false},
        {"an item with children", &parent, nullptr, false, true},
        {"a leaf item, no delegate", &leaf, nullptr, false, false},
        {"the delegate says yes", nullptr, &expander, true, true},
        {"a leaf item, the delegate says no", &leaf, &expander, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the bounds, since one expander serves several cases and the node consults it
        // for its layout.
        expander.hasChildren = c.delegateSays;
        VObjectRef<StringNode> node = MakeNode();
        node->SetItem(c.item);
        node->SetNodeDelegate(c.delegate);
        EXPECT_FALSE(node->GetDisclosureButton()) << "made at the first layout";
        node->SetBounds(0, 0, 120, 20);
        // The button exists even in the cases where it stays hidden; only its visibility and
        // enabled state vary.
        ASSERT_TRUE(node->GetDisclosureButton());
        EXPECT_EQ(node->GetDisclosureButton()->IsVisible(), c.shown);
        EXPECT_EQ(node->GetDisclosureButton()->IsEnabled(), c.shown);
    }
}

TEST(CellNode, ATwentyPixelNodePlacesItsButtonAndTextBesideIt)
{
    Item parent(1);
    VObjectRef<StringNode> node = MakeNode();
    node->SetItem(&parent);
    node->SetText("Folder");
    node->SetBounds(0, 0, 120, 20);
    const auto& button = node->GetDisclosureButton();
    // An inset of 2 on each side of the height of 20 leaves a 16 x 16 square.
    EXPECT_EQ(button->GetRect(), TRect<int>(2, 2, 16, 16));
    EXPECT_EQ(button->GetParent(), node.Get());
    EXPECT_FLOAT_EQ(button->GetScaling(), 0.4f);
    EXPECT_TRUE(button->IsTransient());
    MeasuringContext gc;
    node->Draw(gc);
    const auto texts = gc.CallsNamed("DrawLayoutString");
    ASSERT_EQ(texts.size(), 1u);
    // The button ends at 2 + 16 = 18, and the half pixel makes 18.5.
    EXPECT_FLOAT_EQ(texts[0].values.at(0), 18.5f) << "from the button's right edge, pixel-aligned";
    // The full text width is 120 - 1 = 119; taking off the button's 16 leaves 103.
    EXPECT_FLOAT_EQ(texts[0].values.at(2), 119.0f - 16.0f) << "narrowed by the button";
    EXPECT_EQ(texts[0].values.at(8), 0.0f) << "left-aligned";
    EXPECT_GT(gc.Calls().size(), 1u) << "the button drawn over the text";

    // Without anything to open the text starts at the left edge.
    VObjectRef<StringNode> plain = MakeNode();
    plain->SetText("File");
    plain->SetBounds(0, 0, 120, 20);
    MeasuringContext plainGc;
    plain->Draw(plainGc);
    EXPECT_EQ(plainGc.Names(), "DrawLayoutString");
    // With no button the offset is 0, leaving just the half pixel.
    EXPECT_FLOAT_EQ(plainGc.Calls()[0].values.at(0), 0.5f);
}

TEST(CellNode, ReportsOpeningAndClosingToItsDelegateOnly)
{
    Expander expander;
    VObjectRef<StringNode> node = MakeNode();
    node->SetNodeDelegate(&expander);
    node->SetBounds(0, 0, 120, 20);
    const auto& button = node->GetDisclosureButton();
    // Sent straight to the button, so the point is in its own coordinates: the centre of 16 x 16.
    // The first click opens, the second closes.
    button->OnMouseLButtonDown(TPoint<int>(8, 8), 0);
    button->OnMouseLButtonUp(TPoint<int>(8, 8), 0);
    button->OnMouseLButtonDown(TPoint<int>(8, 8), 0);
    button->OnMouseLButtonUp(TPoint<int>(8, 8), 0);
    EXPECT_EQ(expander.heard, "open closed ");

    // Without a delegate the button still turns, and nobody hears of it.
    Item parent(1);
    VObjectRef<StringNode> lone = MakeNode();
    lone->SetItem(&parent);
    lone->SetBounds(0, 0, 120, 20);
    // A press without a release is enough to turn the button.
    lone->GetDisclosureButton()->OnMouseLButtonDown(TPoint<int>(8, 8), 0);
    EXPECT_TRUE(lone->GetDisclosureButton()->GetBoolValue());
}

TEST(CellNode, TheClosedArrowTakesTheNodesTextColour)
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetColour(CtrlStyle::kColText, SColour(200, 10, 10, 255));
    VObjectRef<StringNode> node = MakeNode();
    // No bounds are set in this test: applying a style also makes the button, which then has to
    // pick up the node's colour.
    node->SetStyle(style);
    ASSERT_TRUE(node->GetDisclosureButton());
    EXPECT_EQ(ColourText(node->GetDisclosureButton()->GetStyleColour(CtrlStyle::kColText, SColour())), "200,10,10,255");
}
