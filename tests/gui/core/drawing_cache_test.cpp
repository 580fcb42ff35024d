// The drawing cache's cost: the root's image store keeps within its byte budget however many
// looks a control runs through (a knob's frames, a tempo box's tempos), the least recently used
// images going first and a churning control's own before the rest of its window's, so a window's
// cached controls stay cached; a layer larger than the store keeps is drawn live, never painted
// into a bitmap of its whole size.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "gui/controls/StandardControls.h"
#include "gui/core/CImageStore.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/renderers/CachedGraphicsRenderer.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/cairo/OffscreenGraphicsContext.h"
#include "gui/graphics/images/VImage.h"
#include "gui/special/SpecialisedControls.h"
#include "gui/special/knobs/CtrlKnob.h"
#include "gui/special/knobs/CtrlQuellanKnob.h"
#include "gui/special/sliders/CtrlTempoBox.h"
#include "tests/support/RowDeadline.h"
#include "tests/support/gui/TestFonts.h"
#include "tests/support/gui/VisualTest.h"

using namespace VCtrl;
using ZpTest::PixelNear;
using ZpTest::Rgba;
using ZpTest::TestCanvas;

namespace {

class Framework : public testing::Environment {
public:
    void SetUp() override
    {
        ZpTest::UseTestFonts();
        RegisterStandardControlClasses();
        RegisterSpecialisedControlClasses();
        InitializeLibrary();
    }
    void TearDown() override { UninitializeLibrary(); }
};
const auto* const kFramework = testing::AddGlobalTestEnvironment(new Framework);

const SColour kPageFill(51, 102, 204, 255);

struct Window : CtrlRoot::IScalingFactorDelegate {
    VObjectRef<CtrlRoot> root;
    TestCanvas canvas;

    Window(int width, int height) : canvas(width, height)
    {
        root = VObjectRef<CtrlRoot>(new CtrlRoot(this, TRect<int>(0, 0, width, height)));
    }
    // The redraw of the rectangle that the native view asks for.
    void Redraw(const TRect<int>& dirty)
    {
        root->BeginDraw(canvas.GetCairo(), root->GetSize(), dirty);
        root->GetGraphicsContext()->SetDirtyRect(dirty);
        root->Draw(*root->GetGraphicsContext());
        root->EndDraw();
    }
    void RedrawAll() { Redraw(root->GetLocalRect()); }
};

// Counts the painting of a control's first layer (a panel's body, a knob's frame, a tempo
// box's body): the layer the cache keeps.
template <class Base>
class Counting : public Base {
public:
    int painted = 0;
    void DrawLayer(GraphicsContext& gc, int layer) override
    {
        if (layer == 0)
            ++painted;
        Base::DrawLayer(gc, layer);
    }
};

VObjectRef<Counting<CtrlPanel>> CachedPanel(const char* uid, const TRect<int>& bounds)
{
    VObjectRef<Counting<CtrlPanel>> panel(new Counting<CtrlPanel>());
    panel->SetBounds(bounds);
    panel->SetStyleColour(CtrlStyle::kColFill, kPageFill);
    panel->SetDrawingCacheUID(uid);
    return panel;
}

// The other cached controls of a window: three panels beside the control under test.
std::vector<VObjectRef<Counting<CtrlPanel>>> AddNeighbours(CtrlRoot& root, int left)
{
    std::vector<VObjectRef<Counting<CtrlPanel>>> neighbours;
    for (int i = 0; i < 3; ++i) {
        const std::string uid = "side" + std::to_string(i);
        neighbours.push_back(CachedPanel(uid.c_str(), TRect<int>(left, 10 + 110 * i, 150, 100)));
        root.AddChild(neighbours.back());
    }
    return neighbours;
}

// The store's bytes after each of the values: flat from the hundredth on, and within budget.
void ExpectFlatAfterAHundred(const std::vector<size_t>& bytes, size_t budget)
{
    ASSERT_GT(bytes.size(), 100u);
    const size_t atHundred = bytes[99];
    const size_t highest = *std::max_element(bytes.begin() + 100, bytes.end());
    EXPECT_LE(highest, atHundred) << "the store still grows after a hundred values";
    EXPECT_LE(*std::max_element(bytes.begin(), bytes.end()), budget) << "the store passes its budget";
}

} // namespace

TEST(ImageStoreBudget, AKnobTurnedThroughManyFramesKeepsTheStoreFlatAndItsNeighboursCached)
{
    Window window(800, 640);
    VObjectRef<Counting<CtrlKnob>> knob(new Counting<CtrlKnob>());
    knob->SetBounds(TRect<int>(10, 10, 600, 600));
    knob->SetNumberOfFrames(4194304);
    knob->SetDrawingCacheUID("dial");
    window.root->AddChild(knob);
    const std::vector<VObjectRef<Counting<CtrlPanel>>> neighbours = AddNeighbours(*window.root, 630);
    window.RedrawAll();

    std::vector<size_t> bytes;
    for (int step = 1; step <= 200; ++step) {
        knob->SetValue(static_cast<float>(step) / 200.0f);
        window.Redraw(knob->GetRect());
        bytes.push_back(window.root->GetCachedImageBytes());
    }
    ExpectFlatAfterAHundred(bytes, window.root->GetImageStoreBudget());

    const int knobPaints = knob->painted;
    window.RedrawAll();
    window.RedrawAll();
    EXPECT_EQ(knob->painted, knobPaints) << "the frame shown stays cached";
    for (const auto& neighbour : neighbours)
        EXPECT_EQ(neighbour->painted, 1) << "a neighbour was painted again: its image was dropped";
    EXPECT_TRUE(PixelNear(window.canvas, 700, 60, ZpTest::ToRgba(kPageFill)));
}

TEST(ImageStoreBudget, ATempoBoxMovedThroughManyTemposKeepsTheStoreFlatAndItsBodyCached)
{
    Window window(640, 480);
    VObjectRef<Counting<CtrlTempoBox>> box(new Counting<CtrlTempoBox>());
    box->SetBounds(TRect<int>(10, 10, 400, 400));
    box->SetDrawingCacheUID("tempo");
    window.root->AddChild(box);
    const std::vector<VObjectRef<Counting<CtrlPanel>>> neighbours = AddNeighbours(*window.root, 440);
    window.RedrawAll();
    const VObjectRef<VImage> body = window.root->GetCachedImages({"tempo_400x400"})[0];
    ASSERT_TRUE(body);

    std::vector<size_t> bytes;
    for (int step = 0; step < 200; ++step) {
        box->SetTempo(60.0f + static_cast<float>(step) * 0.37f);
        window.Redraw(box->GetRect());
        bytes.push_back(window.root->GetCachedImageBytes());
    }
    ExpectFlatAfterAHundred(bytes, window.root->GetImageStoreBudget());
    EXPECT_EQ(window.root->GetCachedImages({"tempo_400x400"})[0], body) << "the body is never made again";

    window.RedrawAll();
    for (const auto& neighbour : neighbours)
        EXPECT_EQ(neighbour->painted, 1) << "a neighbour was painted again: its image was dropped";
}

TEST(ImageStoreBudget, AWindowFullOfCachedControlsStaysCachedOnOrdinaryRedraws)
{
    // 1150 x 600, the application's first window, tiled with cached panels two deep: a page per
    // column, and on each page cached blocks.
    Window window(1150, 600);
    std::vector<VObjectRef<Counting<CtrlPanel>>> cached;
    for (int column = 0; column < 5; ++column) {
        const std::string page = "page" + std::to_string(column);
        cached.push_back(CachedPanel(page.c_str(), TRect<int>(column * 230, 0, 230, 600)));
        window.root->AddChild(cached.back());
        for (int row = 0; row < 6; ++row) {
            const std::string block = page + "_block" + std::to_string(row);
            cached.push_back(CachedPanel(block.c_str(), TRect<int>(5, row * 100 + 5, 220, 90)));
            cached[column * 7]->AddChild(cached.back());
        }
    }
    window.RedrawAll();
    const size_t stored = window.root->GetAllCachedImages().size();
    EXPECT_EQ(stored, cached.size());
    for (int redraw = 0; redraw < 3; ++redraw) {
        window.RedrawAll();
        window.Redraw(TRect<int>(100, 100, 400, 300));
    }
    for (const auto& control : cached)
        EXPECT_EQ(control->painted, 1) << "painted again on an ordinary redraw";
    EXPECT_EQ(window.root->GetAllCachedImages().size(), stored);
}

TEST(ImageStoreBudget, AControlWhoseLayersTogetherPassItsShareKeepsThemAll)
{
    // Six layers of 1000 x 1000 pixels, each within what the store keeps, together 24 MB: more
    // than one control's share of a small window's budget.
    Window window(320, 240);
    VObjectRef<Counting<CtrlQuellanKnob>> knob(new Counting<CtrlQuellanKnob>());
    knob->SetBounds(TRect<int>(0, 0, 1000, 1000));
    knob->SetDrawingCacheUID("quellan");
    window.root->AddChild(knob);
    window.RedrawAll();
    ASSERT_EQ(knob->painted, 1);
    const size_t kept = window.root->GetAllCachedImages().size();
    EXPECT_GE(kept, 5u);
    window.RedrawAll();
    window.RedrawAll();
    EXPECT_EQ(knob->painted, 1) << "its layers pushed each other out";

    // Turned, it makes its new looks and drops its old ones, beyond what one draw uses.
    for (int step = 1; step <= 20; ++step) {
        knob->SetValue(static_cast<float>(step) / 20.0f);
        window.RedrawAll();
    }
    EXPECT_LE(window.root->GetCachedImageBytes(), window.root->GetImageStoreBudget());
    const int painted = knob->painted;
    window.RedrawAll();
    EXPECT_EQ(knob->painted, painted);
}

TEST(ImageStoreBudget, TheLeastRecentlyUsedGoFirstAndExportSeesWhatIsKept)
{
    Window window(320, 240);
    const size_t budget = window.root->GetImageStoreBudget();
    // Bitmaps of an eighth of the budget each, under owners of their own.
    auto bitmap = [](const char* key) {
        OffscreenGraphicsContext offscreen;
        EXPECT_TRUE(offscreen.Begin(1024, 512, 0, 0, 1.0f));
        offscreen.End();
        VObjectRef<VImage> image = offscreen.GetImage();
        image->SetPath(key);
        return image;
    };
    const size_t each = static_cast<size_t>(1024) * 512 * 4;
    ASSERT_LE(each * 8, budget);
    const size_t fits = budget / each;
    for (size_t i = 0; i < fits; ++i) {
        const std::string key = "k" + std::to_string(100 + i);
        window.root->SetCachedImage(key.c_str(), bitmap(key.c_str()));
    }
    EXPECT_EQ(window.root->GetCachedImageBytes(), fits * each);
    (void)window.root->GetCachedImages({"k100"}); // used again: now the most recent
    window.root->SetCachedImage("new", bitmap("new"));
    EXPECT_TRUE(window.root->GetCachedImages({"k100"})[0]) << "a recently used image stays";
    EXPECT_FALSE(window.root->GetCachedImages({"k101"})[0]) << "the least recently used goes";
    EXPECT_LE(window.root->GetCachedImageBytes(), budget);
    EXPECT_EQ(window.root->GetAllCachedImages().size(), fits) << "what \"Export cache\" writes is what is kept";

    window.root->RemoveCachedImagesWithPrefix("k");
    EXPECT_EQ(window.root->GetCachedImageBytes(), each);
    window.root->RemoveCachedImage("new");
    EXPECT_EQ(window.root->GetCachedImageBytes(), 0u);
}

// --- A layer as large as the bound ---

TEST(ImageStoreBudget, ALayerLargerThanTheStoreKeepsIsDrawnLive)
{
    const ZpTest::RowDeadline deadline(std::chrono::seconds(20));
    struct Row {
        int side;
        bool cached;
    };
    // A 320 x 240 window keeps layers up to 1024 x 1024 pixels (an eighth of its 32 MiB budget).
    const Row rows[] = {{1000, true}, {2000, false}, {32767, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.side);
        Window window(320, 240);
        VObjectRef<Counting<CtrlPanel>> big = CachedPanel("big", TRect<int>(0, 0, row.side, row.side));
        window.root->AddChild(big);
        const uint64_t before = OffscreenGraphicsContext::GetBitmapBytesMade();
        window.RedrawAll();
        window.RedrawAll();
        const uint64_t made = OffscreenGraphicsContext::GetBitmapBytesMade() - before;
        EXPECT_LE(made, uint64_t{16} << 20) << "bytes of bitmaps made for one panel";
        EXPECT_LE(window.root->GetCachedImageBytes(), window.root->GetImageStoreBudget());
        EXPECT_EQ(window.root->GetAllCachedImages().size(), row.cached ? 1u : 0u);
        EXPECT_EQ(big->painted, row.cached ? 1 : 2) << "cached once, or drawn live on each redraw";
        EXPECT_TRUE(PixelNear(window.canvas, 160, 120, ZpTest::ToRgba(kPageFill)));
        EXPECT_TRUE(PixelNear(window.canvas, 319, 239, ZpTest::ToRgba(kPageFill)));
    }

    // Without a root to keep it, the layer is bounded the same way.
    auto* cached = static_cast<GraphicsRenderer*>(VClass::GetSharedInstance(CachedGraphicsRenderer::GetStaticClass()));
    VObjectRef<Counting<CtrlPanel>> loose = CachedPanel("loose", TRect<int>(0, 0, 32767, 32767));
    TestCanvas canvas(64, 64);
    GraphicsContextCairo gc;
    gc.BeginDraw(canvas.GetCairo(), TSize<int>(64, 64), 1.0f);
    const uint64_t before = OffscreenGraphicsContext::GetBitmapBytesMade();
    cached->Render(gc, loose);
    gc.EndDraw();
    EXPECT_LE(OffscreenGraphicsContext::GetBitmapBytesMade() - before, uint64_t{16} << 20);
    EXPECT_TRUE(PixelNear(canvas, 32, 32, ZpTest::ToRgba(kPageFill)));
}

// --- One key stored again and again ---

// A control redrawn in place stores its layer under the same key each time: the store counts the
// image it holds now, never the ones it let go, so its count stays the bytes of what it keeps and
// the other images stay however often the key is stored again.
TEST(ImageStoreBudget, AKeyStoredAgainCountsOnlyItsLatestImage)
{
    auto bitmap = [](int side) {
        VObjectRef<VImage> image(new VImage());
        image->SetImage(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side));
        return image;
    };
    const size_t small = bitmap(8)->GetPixelBytes(), large = bitmap(16)->GetPixelBytes();
    ASSERT_GT(small, 0u);
    ASSERT_GT(large, small);
    const size_t budget = 2 * small + 2 * large; // the three images, with room for no fourth
    CImageStore store;
    store.Set("a", bitmap(8), "", budget, budget);
    store.Set("c", bitmap(8), "", budget, budget);
    for (int i = 0; i < 100; ++i) {
        const bool even = i % 2 == 0;
        store.Set("b", bitmap(even ? 16 : 8), "", budget, budget);
        ASSERT_EQ(store.GetBytes(), 2 * small + (even ? large : small)) << "after storing b " << i + 1 << " times";
    }
    EXPECT_EQ(store.GetAll().size(), 3u) << "the other images were pushed out";
    for (const char* key : {"a", "b", "c"})
        EXPECT_TRUE(store.Find(key)) << key;
}
