// CtrlSearchBox: the icon squares and the text area, the recent list, the clear icon, where the
// edit's field lies, choosing a recent text, the icons' drawing and the cache keys.

#include <gtest/gtest.h>

#include "gui/controls/text/CtrlSearchBox.h"
#include "tests/gui/controls/ControlsTestSupport.h"
#include "tests/gui/controls/EditTestSupport.h"

using namespace VCtrl;
using namespace ControlsTest;
using VFoundation::SString;

namespace {

// Drives one search box, 200 by 20 at (50, 30) in a counting root, with a fake standing in for the
// native edit fields. The fixture builds the box anew for each test; a test then presses the mouse
// or starts an edit, ends it through the fake's Return, and reads the outcome from the box's text,
// its recent list and the event log. Mouse points and icon rectangles are in the box's own
// coordinates, the native field's rectangle in the root's.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

class SearchBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = VObjectRef<CountingRoot>(new CountingRoot());
        box = CtrlSearchBox::New();
        box->Setup(4, TRect<int>(50, 30, 200, 20), root, nullptr);
        log.Attach(*box);
    }

    std::string Recent() const
    {
        std::string joined;
        for (const SString& text : box->GetRecentItems())
            joined += (joined.empty() ? "" : " ") + text.Str();
        return joined;
    }

    // Declared first and so destroyed last: the fake outlives the box, which may still have an
    // edit open when a test ends.
    FakeEditBoxes native;
    VObjectRef<CountingRoot> root;
    VObjectRef<CtrlSearchBox> box;
    EventLog log;
};

TEST_F(SearchBoxTest, TheIconsAreSquaresAtTheEndsAndTheTextRunsBetween)
{
    EXPECT_EQ(box->GetSearchIconRect(), TRect<int>(0, 0, 20, 20));
    EXPECT_EQ(box->GetClearIconRect(), TRect<int>(180, 0, 20, 20));
    // 158 is 180 - 20 - 2: the text ends two pixels short of the clear icon.
    EXPECT_EQ(box->GetTextArea(), TRect<int>(20, 0, 158, 20));
    LoadFromXml(*box, "CtrlSearchBox", R"(<CtrlSearchBox placeholder="Search"/>)");
    box->Setup(4, TRect<int>(50, 30, 200, 20), root, nullptr);
    EXPECT_EQ(box->GetTextArea(), TRect<int>(20, 0, 180, 20)); // the placeholder runs to the edge
}

struct RecentRow {
    std::vector<const char*> commits;
    const char* expected;
};

TEST_F(SearchBoxTest, TheRecentListKeepsTheLastTenDistinctTextsNewestFirst)
{
    // In the first row the second A moves to the front instead of being listed twice. Eleven
    // distinct texts push out 1, the oldest; ten followed by 1 again lose nothing, because the
    // repeat replaces its earlier entry.
    const RecentRow rows[] = {
        {{"A", "B", "A"}, "A B"},
        {{"A", "B", "C", "B"}, "B C A"},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}, "11 10 9 8 7 6 5 4 3 2"},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "1"}, "1 10 9 8 7 6 5 4 3 2"},
    };
    for (const RecentRow& row : rows) {
        // A new box starts with an empty list, so no row sees the texts of the one before.
        box = CtrlSearchBox::New();
        box->Setup(4, TRect<int>(50, 30, 200, 20), root, nullptr);
        for (const char* text : row.commits) {
            box->StartEdit();
            native.Return(text);
        }
        EXPECT_EQ(Recent(), row.expected);
    }
}

TEST_F(SearchBoxTest, TheEditCoversTheTextAndTheClearIconButNotTheMagnifierAndSurvivesAResize)
{
    box->OnMouseLButtonDown(TPoint<int>(60, 10), 0);
    ASSERT_TRUE(native.Editing());
    // x is the box's 50 plus the magnifier's 20; the width 200 - 20 takes in the clear icon.
    EXPECT_EQ(native.Of(false)->rect, TRect<int>(70, 30, 180, 20));
    root->SetBounds(0, 0, 500, 400);
    EXPECT_TRUE(native.Editing());
    native.Return("term");
    EXPECT_EQ(SString(box->GetText()), "term");
    EXPECT_EQ(log.Count("8000000"), 1);
}

TEST_F(SearchBoxTest, TheClearIconEmptiesTheBoxOnceAndIsNotThereWithoutText)
{
    box->SetText("abc");
    EXPECT_TRUE(box->OnMouseLButtonDown(TPoint<int>(190, 10), 0));
    EXPECT_EQ(SString(box->GetText()), "");
    // The whole log is one event, so SetText above raised none.
    EXPECT_EQ(log.Joined(), "8000000");
    EXPECT_FALSE(native.Editing());

    // Empty: the click lands in the text and edits.
    log.events.clear();
    box->OnMouseLButtonDown(TPoint<int>(190, 10), 0);
    EXPECT_EQ(log.Count("8000000"), 0);
    EXPECT_TRUE(native.Editing());
}

TEST_F(SearchBoxTest, ChoosingARecentTextSetsItAndRaisesTheActionWithoutOpeningTheEditor)
{
    box->AddRecentItem("");
    EXPECT_TRUE(box->MakeRecentMenuItems().empty()); // empty texts are never offered
    box->AddRecentItem("older");
    box->AddRecentItem("newer");
    std::vector<CtrlSearchBox::RecentMenuItem> items = box->MakeRecentMenuItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "newer");
    items[1].choose();
    EXPECT_EQ(SString(box->GetText()), "older");
    EXPECT_EQ(log.Joined(), "8000000");
    EXPECT_EQ(native.Shows(), 0);
}

TEST_F(SearchBoxTest, TheClearDiscAndItsCrossAreInsetByAFifthAndASixthOfTheHeight)
{
    box->SetText("abc");
    MeasuringContext gc;
    box->DrawLayer(gc, 3);
    const std::vector<ZpTest::RecordedCall> discs = gc.CallsNamed("FillEllipse");
    ASSERT_EQ(discs.size(), 1u);
    // A fifth of 20 is 4: the disc starts at 180 + 4 and is 20 - 2 * 4 = 12 wide.
    EXPECT_EQ(RectOf(discs[0]), TRect<float>(184, 4, 12, 12));
    const std::vector<ZpTest::RecordedCall> lines = gc.CallsNamed("DrawLine");
    ASSERT_EQ(lines.size(), 2u);
    // A sixth of 20 is 3 in whole pixels, taken from the disc's edges: 184 + 3 = 187 and 196 - 3 =
    // 193, each plus half a pixel.
    EXPECT_EQ(RectOf(lines[0]), TRect<float>(187.5f, 7.5f, 193.5f, 13.5f)); // from, to, on pixel centres

    MeasuringContext empty;
    box->SetText("");
    box->DrawLayer(empty, 3);
    EXPECT_TRUE(empty.Calls().empty());
}

TEST_F(SearchBoxTest, TheIconsHaveCacheKeysOfTheirOwn)
{
    LoadFromXml(*box, "CtrlSearchBox", R"(<CtrlSearchBox drawingCacheUID="sb"/>)");
    box->Setup(4, TRect<int>(50, 30, 200, 20), root, nullptr);
    box->SetText("x");
    const Ctrl::CacheEntries entries = box->GetCacheEntries();
    ASSERT_EQ(entries.size(), 4u);
    // This key holds the text; the icon keys below leave it out, so they stay the same when the
    // text changes.
    EXPECT_EQ(entries[1].key.Str(), "sb_200x20_text_x");
    EXPECT_EQ(entries[2].key.Str(), "sb_200x20_serIcon");
    EXPECT_EQ(entries[2].rect, TRect<int>(0, 0, 20, 20));
    EXPECT_EQ(entries[3].key.Str(), "sb_200x20_clrIcon");
    EXPECT_EQ(entries[3].rect, TRect<int>(180, 0, 20, 20));
}

} // namespace
