// CtrlLabel and CtrlLabeller: the labeller's caption boxes for the four positions, the skin
// attributes of both, and the labeller's caption layouts as children come and go; and a text far
// longer than a line can show, on the label and the other controls that draw one line of text.

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "foundation/serialization/SerializationNode.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/labels/CtrlLabeller.h"
#include "gui/controls/tables/CtrlCell.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/text/TextFitting.h"
#include "gui/graphics/text/TextLayout.h"
#include "tests/gui/controls/ControlsTestSupport.h"
#include "tests/support/RowDeadline.h"
#include "tests/support/gui/VisualTest.h"

using namespace VCtrl;
using namespace ControlsTest;
using VFoundation::SerializationNode;
using VFoundation::SString;

namespace {

// Covers one-line text from placement to drawing. PlaceCaption is checked as plain arithmetic,
// skin loading and saving by passing nodes through Serialize, and drawing by a context that
// records its calls. The labeller makes a caption layout for a child while it draws and drops it
// when that child leaves, so those tests draw first and ask afterwards. The last test uses a real
// cairo context instead, to see how much of a huge text reaches Pango. Sizes in the recorded tests
// assume 10 pixels a letter.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

// One position and the placement expected for it. Alignments count 0, 1, 2 from left to right and
// from top to bottom, so 1 is the centre on both axes.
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
    // Above: x = 50 + 15 - 11 = 54 and y = 40 - 2 - 20 = 18. Below: y = 40 + 11 + 2 = 53. Left: x
    // = 50 - 2 - 22 = 26 and y = 40 + 5 - 10 = 35. Right: x = 50 + 30 + 2 = 82. In each of the
    // four the text is aligned towards the child. A position outside them, here 4, leaves the box
    // at the origin with centred text.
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
    // The child's half width is 20, so a box 33 wide above it starts at 20 - 16.5 = 3.5.
    // Whole-number halves would shift it by half a pixel.
    const TRect<int> child(0, 100, 40, 20);
    EXPECT_EQ(CtrlLabeller::PlaceCaption(1, child, 2, TSize<int>(30, 10), 0).box.h, 20.0f);
    // Twenty is a minimum, not a fixed height: a text 26 high keeps its 26.
    EXPECT_EQ(CtrlLabeller::PlaceCaption(1, child, 2, TSize<int>(30, 26), 0).box.h, 26.0f);
    // 31 + 2 wide: half is 16.5.
    EXPECT_EQ(CtrlLabeller::PlaceCaption(0, child, 2, TSize<int>(31, 26), 0).box,
              TRect<float>(3.5f, 100 - 26 - 2, 33, 26));
    // The style's alignment is used above and below only.
    EXPECT_EQ(CtrlLabeller::PlaceCaption(0, child, 2, TSize<int>(31, 26), 2).horizontalAlign, 2);
    // On the right the text has to begin next to the child, so it stays left-aligned although the
    // style asks for 2.
    EXPECT_EQ(CtrlLabeller::PlaceCaption(3, child, 2, TSize<int>(31, 26), 2).horizontalAlign, 0);
}

TEST(LabellerSkin, PositionNamesAndTheOffset)
{
    struct Row {
        const char* text; // null: no attribute
        int position;
    };
    // A missing attribute and an unknown name differ: the first falls back to Below, the second
    // gives 4, one past the named positions.
    const Row rows[] = {{"Above", 0}, {"Below", 1}, {"Left", 2}, {"Right", 3}, {nullptr, 1}, {"Sideways", 4}};
    for (const Row& row : rows) {
        SerializationNode node("CtrlLabeller", "", 1);
        if (row.text)
            node.SetAttribute("enumTextPosition", row.text);
        VObjectRef<CtrlLabeller> labeller = CtrlLabeller::Create();
        labeller->Serialize(&node, VFoundation::kSerializeLoad);
        EXPECT_EQ(labeller->GetTextPosition(), row.position) << (row.text ? row.text : "(missing)");
        // No node in this loop has an offset, so 2 is the default.
        EXPECT_EQ(labeller->GetTextOffset(), 2);
    }

    SerializationNode offset("CtrlLabeller", "", 1);
    offset.SetAttribute("intTextOffset", "7");
    VObjectRef<CtrlLabeller> labeller = CtrlLabeller::New();
    labeller->Serialize(&offset, VFoundation::kSerializeLoad);
    EXPECT_EQ(labeller->GetTextOffset(), 7);
}

// Together with the loading rules this means that an unknown position does not survive a save: 4
// is written as "Below" and loads again as 1.
TEST(LabellerSkin, SavingWritesThePositionNameAndBelowForOneWithoutAName)
{
    VObjectRef<CtrlLabeller> labeller = CtrlLabeller::New();
    const std::pair<int, const char*> rows[] = {{0, "Above"}, {3, "Right"}, {4, "Below"}, {-1, "Below"}};
    for (const auto& [position, name] : rows) {
        labeller->SetTextPosition(position);
        // A fresh node for each row, so that a name left by the previous save cannot satisfy the
        // check.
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
    // Loading into the label that already holds "Status" and 90 shows that absent attributes reset
    // the fields and do not leave the old values standing.
    label->Serialize(&empty, VFoundation::kSerializeLoad);
    EXPECT_EQ(label->GetText(), VString(""));
    EXPECT_FALSE(label->IsRotated());
}

namespace {

// A label with a shortening algorithm that cuts at the end, loaded with a rotation.
VObjectRef<CtrlLabel> LabelWith(const char* text, const char* rotation, int w, int h)
{
    VObjectRef<CtrlLabel> label = CtrlLabel::New();
    SerializationNode node("CtrlLabel", "", 1);
    node.SetAttribute("text", text);
    // The rotation goes in as skin text, so a row can hold a value as small as "0.0000001" and
    // have it parsed as in a real load.
    node.SetAttribute("rotation", rotation);
    label->Serialize(&node, VFoundation::kSerializeLoad);
    label->SetBounds(0, 0, w, h);
    // Needed for the turned label, whose text is cut to what fits.
    label->SetStyleEnum(CtrlStyle::kEnumTextShortenAlgorithm, 3);
    return label;
}

// Counts how often the cache is dropped and passes the call on, so the label behaves as it does
// without the counter.
class CountingLabel : public CtrlLabel {
public:
    void ReleaseDrawingCache() override
    {
        ++cacheReleases;
        CtrlLabel::ReleaseDrawingCache();
    }
    int cacheReleases = 0;
};

} // namespace

TEST(LabelDrawing, ATurnedLabelShortensItsTextToItsHeight)
{
    // 80 wide in a box 100 x 30 (99 x 29 on half pixels).
    VObjectRef<CtrlLabel> flat = LabelWith("abcdefgh", "0", 100, 30);
    MeasuringContext flatGc;
    flat->Draw(flatGc);
    EXPECT_EQ(flatGc.Names(), "FillRect DrawLayoutString") << "no turn, no saved state";
    EXPECT_EQ(flatGc.CallsNamed("DrawLayoutString").at(0).text, "abcdefgh");

    VObjectRef<CtrlLabel> turned = LabelWith("abcdefgh", "90", 100, 30);
    MeasuringContext gc;
    // Layer 1 is the text alone, which is why no FillRect shows up here while the full Draw above
    // records one.
    turned->DrawLayer(gc, 1);
    // The saved state has to enclose the turn, or whatever is drawn next would be rotated too.
    EXPECT_EQ(gc.Names(), "SaveState Rotate DrawLayoutString RestoreState");
    const auto rotate = gc.CallsNamed("Rotate").at(0);
    // The turn is about the middle of the 100 x 30 box, (50, 15).
    EXPECT_EQ(rotate.values, (std::vector<float>{50, 15, 90}));
    const auto text = gc.CallsNamed("DrawLayoutString").at(0);
    // The text now runs along the height, 29 pixels: two letters take 20 and a third would need
    // 30. Unturned, the same eight letters take 80 of 99 and stay whole.
    EXPECT_EQ(text.text, "ab");
    EXPECT_EQ(RectOf(text), TRect<float>(0.5f, 0.5f, 99, 29)) << "the box is not swapped";
}

TEST(LabelDrawing, CacheKeysNameATurnOfAtLeastAMillionth)
{
    const TRect<int> whole(0, 0, 100, 30);
    struct Row {
        const char* rotation;
        const char* key;
    };
    // The angle in the key is rounded down, not towards zero: 45.7 gives 45 but -45.7 gives -46.
    // At 0.0000001 the turn is below a millionth and the key is that of a flat label.
    const Row rows[] = {
        {"0", "lbl_100x30"}, {"0.0000001", "lbl_100x30"}, {"45.7", "lbl_100x30_45"}, {"-45.7", "lbl_100x30_-46"}};
    for (const Row& row : rows) {
        VObjectRef<CtrlLabel> label = LabelWith("Hi", row.rotation, 100, 30);
        EXPECT_TRUE(label->GetCacheEntries().empty());
        label->SetDrawingCacheUID("lbl");
        const std::string key = row.key;
        // The body's entry comes first, then the text's, whose key is the body's key with the text
        // added. A new text therefore changes the second key and leaves the first.
        EXPECT_EQ(label->GetCacheEntries(),
                  (Ctrl::CacheEntries{{key.c_str(), whole}, {(key + "_text_Hi").c_str(), whole}}))
            << row.rotation;
    }
    VObjectRef<CtrlLabel> empty = LabelWith("", "0", 100, 30);
    empty->SetDrawingCacheUID("lbl");
    EXPECT_EQ(empty->GetCacheEntries().size(), 2u) << "the text entry stays for an empty text";
}

TEST(LabelDrawing, TheSameTextNeitherDropsTheCacheNorRepaints)
{
    VObjectRef<CountingRoot> root(new CountingRoot());
    VObjectRef<CountingLabel> label(new CountingLabel());
    label->Setup(1, TRect<int>(0, 0, 100, 30), root, nullptr);
    label->SetText("Ready");
    // The first SetText is a real change and may count, so the counter is cleared and the repaints
    // are noted after it.
    label->cacheReleases = 0;
    const int repaints = root->repaints;
    label->SetText("Ready");
    EXPECT_EQ(label->cacheReleases, 0);
    EXPECT_EQ(root->repaints, repaints);
    label->SetText("Busy");
    EXPECT_EQ(label->cacheReleases, 1);
    // The number of repaint requests for one change is left open; the cache must be dropped
    // exactly once.
    EXPECT_GT(root->repaints, repaints);
}

// Three children cover the cases: one named and visible, one named but hidden, one visible without
// a name. The hidden one must not get a layout either.
TEST(LabellerDrawing, OnlyVisibleChildrenWithANameGetACaption)
{
    VObjectRef<CtrlLabeller> labeller = CtrlLabeller::New();
    labeller->SetBounds(0, 0, 200, 100);
    VObjectRef<Ctrl> gain(new Ctrl()), pan(new Ctrl()), unnamed(new Ctrl());
    gain->Setup(1, TRect<int>(10, 10, 30, 20), labeller, nullptr);
    pan->Setup(2, TRect<int>(60, 10, 30, 20), labeller, nullptr);
    unnamed->Setup(3, TRect<int>(110, 10, 30, 20), labeller, nullptr);
    gain->SetDisplayName("Gain");
    pan->SetDisplayName("Pan");
    pan->SetVisible(false);

    MeasuringContext gc;
    labeller->DrawLayer(gc, 0);
    const auto captions = gc.CallsNamed("DrawLayoutString");
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0].text, "Gain");
    // "Gain" is 40 x 14: a box of 42 x 20 below the child, centred on it, 2 pixels down.
    EXPECT_EQ(RectOf(captions[0]), TRect<float>(4, 32, 42, 20));
    EXPECT_EQ(captions[0].values.at(9), 0.0f) << "below: top-aligned";
    EXPECT_TRUE(labeller->HasCaptionLayout(gain));
    EXPECT_FALSE(labeller->HasCaptionLayout(pan));
}

// Tries three ways out: RemoveChild, SetParent(nullptr) on the child itself, and
// RemoveAllChildren. A layout that stayed behind would belong to a child the labeller no longer
// has.
TEST(LabellerDrawing, AChildThatLeavesTakesItsCaptionLayoutWithIt)
{
    VObjectRef<CtrlLabeller> labeller = CtrlLabeller::New();
    labeller->SetBounds(0, 0, 200, 100);
    // These references keep the children alive after they leave, so they can still be passed to
    // HasCaptionLayout.
    VObjectRef<Ctrl> a(new Ctrl()), b(new Ctrl());
    for (Ctrl* child : {a.Get(), b.Get()}) {
        // Both children get the same id, box and name, so the layouts can be told apart only by
        // the child object.
        child->Setup(1, TRect<int>(10, 10, 30, 20), labeller, nullptr);
        child->SetDisplayName("Name");
    }
    MeasuringContext gc;
    labeller->Draw(gc);
    ASSERT_TRUE(labeller->HasCaptionLayout(a));
    labeller->RemoveChild(a);
    EXPECT_FALSE(labeller->HasCaptionLayout(a));
    EXPECT_TRUE(labeller->HasCaptionLayout(b));
    b->SetParent(nullptr);
    EXPECT_FALSE(labeller->HasCaptionLayout(b));

    labeller->AddChild(a);
    // Drawn again so that the child put back has a layout to lose; without this the last check
    // would hold even if nothing were released.
    labeller->Draw(gc);
    labeller->RemoveAllChildren();
    EXPECT_FALSE(labeller->HasCaptionLayout(a));
}

TEST(LabellerDrawing, TheCaptionsAreCachedAndTheChildrenDrawnLive)
{
    VObjectRef<CtrlLabeller> labeller = CtrlLabeller::New();
    labeller->SetBounds(0, 0, 200, 100);
    labeller->SetDrawingCacheUID("lab");
    EXPECT_TRUE(labeller->GetCacheEntries().empty()) << "no children array yet";
    VObjectRef<Ctrl> child(new Ctrl());
    // Setting the parent from the child's side is enough to add it to the labeller, and with it
    // the cache entries appear.
    child->SetParent(labeller);
    const TRect<int> whole(0, 0, 200, 100);
    EXPECT_EQ(labeller->GetCacheEntries(), (Ctrl::CacheEntries{{"lab_200x100", whole}, {"", whole}}));
}

// --- Text far longer than a line can show ---

namespace {

// The real context, writing down the longest line it lays out and the longest text it measures.
class LongestTextContext : public GraphicsContextCairo {
public:
    size_t longestLine = 0;
    size_t longestMeasured = 0;
    int lines = 0;

    TSize<int> MeasureString(const SString& text, VFont* font) override
    {
        // Noted before the call is passed on, so the full length handed in counts, however little
        // of it is used.
        longestMeasured = std::max<size_t>(longestMeasured, text.Length());
        return GraphicsContextCairo::MeasureString(text, font);
    }

protected:
    bool LayOutLine(const LayoutString& request, TextLayout& layout) override
    {
        // The base has to run first: the layout holds its text only afterwards, and a line that
        // could not be made is not counted.
        const bool made = GraphicsContextCairo::LayOutLine(request, layout);
        if (made) {
            ++lines;
            // Asks Pango for the text it was given, after any cut, and strlen counts its UTF-8
            // bytes, the unit of the limits below.
            longestLine = std::max<size_t>(longestLine, std::strlen(pango_layout_get_text(layout.GetLine())));
        }
        return made;
    }
};

} // namespace

TEST(LongText, EveryOneLineTextOfTheControlsLaysOutOnlyWhatItsBoxShows)
{
    const ZpTest::RowDeadline deadline(std::chrono::seconds(10));
    std::string text;
    // The phrase is 45 bytes, so the loop stops at 88,889 copies, 4,000,005 bytes.
    while (text.size() < 4000000)
        text += "The quick brown fox jumps over the lazy dog. ";
    const SString longText(text);

    // make is a function, so each row builds its own control and nothing kept by one row can help
    // the next.
    struct Row {
        const char* name;
        int shortening; // the style's shortening algorithm; -1: none set
        std::function<VObjectRef<Ctrl>()> make;
    };
    auto label = [&] {
        VObjectRef<CtrlLabel> made = CtrlLabel::New();
        made->SetText(longText);
        return VObjectRef<Ctrl>(made);
    };
    // The label is tried with no shortening and with three algorithms, since each may look at the
    // text in its own way; the other controls get one setting each.
    const Row rows[] = {
        {"label", -1, label},
        {"label, shortened at the end", kShortenEnd, label},
        {"label, shortened in the middle", kShortenMiddle, label},
        {"label, less used letters", kShortenLessUsed, label},
        {"button", -1,
         [&] {
             VObjectRef<CtrlButton> made = CtrlButton::New();
             made->SetText(longText);
             return VObjectRef<Ctrl>(made);
         }},
        {"text box", kShortenEnd,
         [&] {
             VObjectRef<CtrlTextBox> made = CtrlTextBox::New();
             made->SetText(longText);
             return VObjectRef<Ctrl>(made);
         }},
        {"table cell", kShortenMiddle,
         [&] {
             VObjectRef<CtrlCell> made(new CtrlCell());
             made->SetText(longText);
             return VObjectRef<Ctrl>(made);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VObjectRef<Ctrl> control = row.make();
        control->SetBounds(TRect<int>(0, 0, 200, 24));
        // -1 leaves the control's own style untouched, and 0 still counts as a setting.
        if (row.shortening >= 0)
            control->SetStyleEnum(CtrlStyle::kEnumTextShortenAlgorithm, row.shortening);
        // Declared before the context, so the surface outlives the context that draws on it.
        ZpTest::TestCanvas canvas(200, 24);
        LongestTextContext gc;
        gc.BeginDraw(canvas.GetCairo(), TSize<int>(200, 24), 1.0f);
        // Marks the whole control as dirty, so that no drawing is left out for lying outside the
        // area to repaint.
        gc.SetDirtyRect(control->GetLocalRect());
        gc.SetLocalDirtyRect(control->GetLocalRect());
        control->Draw(gc);
        // The second draw meets whatever the control kept from the first, and it must stay within
        // the same limits.
        control->Draw(gc);
        gc.EndDraw();
        // Without this a control that drew nothing would pass, as both maxima would still be 0.
        EXPECT_GE(gc.lines, 1) << "the text is drawn";
        EXPECT_LE(gc.longestLine, 2000u) << "bytes laid out in one line";
        // Shortening has to measure in order to find the cut, so a short final line alone would
        // not show that the whole text was never measured.
        EXPECT_LE(gc.longestMeasured, 2000u) << "bytes measured in one go";
    }
}
