// The root's drawing bracket and the cached renderer: page.skin drawn whole through its root
// against a reference image and probes; a cached panel's layer painted once into the root's
// image store and copied back with the pixels of an uncached draw; the bitmap's scale; live
// layers; the high-resolution bypass.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <string>

#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/backend/ScreenScaleProbe.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/renderers/CachedGraphicsRenderer.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/images/VImage.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/TestFonts.h"
#include "tests/support/gui/VisualTest.h"

using namespace VCtrl;
using ZpTest::PixelNear;
using ZpTest::Rgba;
using ZpTest::TestCanvas;

namespace {

// Registered with googletest, so SetUp runs before the first test and TearDown after the last. The
// tests below can therefore build controls without initialising the library themselves.
class Framework : public testing::Environment {
public:
    void SetUp() override
    {
        // The test fonts are selected before the library starts, so nothing it sets up can run
        // ahead of that choice.
        ZpTest::UseTestFonts();
        InitializeLibrary();
    }
    void TearDown() override { UninitializeLibrary(); }
};
// Googletest takes ownership of the environment, which is why it is never deleted here.
// Initialising this constant is what registers it, before main runs the tests.
const auto* const kFramework = testing::AddGlobalTestEnvironment(new Framework);

// A root together with the scaling delegate it was given. The root's reference is a member and the
// delegate a base, so the reference is released while the delegate still exists.
struct Window : CtrlRoot::IScalingFactorDelegate {
    VObjectRef<CtrlRoot> root;

    Window(int width, int height, float scale = 1.0f)
    {
        // The factor is set before the root receives this delegate, so a root that reads it in its
        // constructor already gets the scale of the test.
        SetScalingFactor(scale);
        // The root's bounds are in scaled pixels, cut to whole numbers: 320 × 220 at 1.5 becomes
        // 480 × 330. A canvas for it must be computed in the same way.
        root = VObjectRef<CtrlRoot>(
            new CtrlRoot(this, TRect<int>(0, 0, static_cast<int>(width * scale), static_cast<int>(height * scale))));
    }
    // One whole redraw of the root as the native view makes it.
    void DrawInto(TestCanvas& canvas)
    {
        const TRect<int> whole = root->GetLocalRect();
        root->BeginDraw(canvas.GetCairo(), root->GetSize(), whole);
        // The whole root is marked dirty on each call, so that a second DrawInto asks for the full
        // picture again. The layer counts in the tests rely on this.
        root->GetGraphicsContext()->SetDirtyRect(whole);
        root->Draw(*root->GetGraphicsContext());
        root->EndDraw();
    }
};

// A panel that counts the painting of each of its two layers.
class CountingPanel : public CtrlPanel {
public:
    // Index 0 is the layer that gets cached and index 1 the live one. A count rises when a layer
    // is really painted, so copying a stored bitmap leaves it as it was.
    int layers[2] = {0, 0};
    void DrawLayer(GraphicsContext& gc, int layer) override
    {
        // The test keeps the index inside the two-element array; another layer number would still
        // reach the base class, uncounted.
        if (layer == 0 || layer == 1)
            ++layers[layer];
        CtrlPanel::DrawLayer(gc, layer);
    }
};

// "Page": 300 × 200 at (10, 10), rounded, bordered, with one child panel in its live layer.
VObjectRef<CountingPanel> MakePage()
{
    VObjectRef<CountingPanel> page(new CountingPanel());
    page->SetName("Page");
    // Position and size, not two corners: the page reaches from (10, 10) to (310, 210) and leaves
    // a margin of 10 in a 320 × 220 window.
    page->SetBounds(TRect<int>(10, 10, 300, 200));
    page->SetStyleColour(CtrlStyle::kColFill, SColour(51, 102, 204, 255));
    page->SetStyleColour(CtrlStyle::kColBorder, SColour(20, 40, 80, 255));
    page->SetStyleBool(CtrlStyle::kOptDrawBorder, true);
    page->SetStyleReal(CtrlStyle::kRealCornerRounding, 12.0f);
    VObjectRef<CtrlPanel> child = CtrlPanel::New();
    // In root coordinates the child lies from (30, 30) to (130, 80), clear of the probe at (160,
    // 150) that looks for the page's own fill.
    child->SetBounds(TRect<int>(20, 20, 100, 50));
    child->SetStyleColour(CtrlStyle::kColFill, SColour(240, 240, 240, 255));
    page->AddChild(child);
    // The UID turns caching on for the page and begins the key of its bitmap: with a size of 300 ×
    // 200 the key is "Page_300x200".
    page->SetDrawingCacheUID("Page");
    return page;
}

std::vector<std::string> StoredKeys(CtrlRoot& root)
{
    // The paths are copied into strings of their own, so the list can be compared without holding
    // on to the images.
    std::vector<std::string> keys;
    for (const VObjectRef<VImage>& image : root.GetAllCachedImages())
        keys.push_back(image->GetPath().c_str());
    return keys;
}

// Every pixel of a within tolerance of b's.
testing::AssertionResult SamePixels(const TestCanvas& a, const TestCanvas& b, int tolerance)
{
    // The loops follow the size of a, so b must be at least as large. The first differing pixel
    // ends the scan and supplies the failure message.
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            const Rgba p = a.PixelAt(x, y);
            const Rgba q = b.PixelAt(x, y);
            // Each channel is compared alone and the limit is inclusive: with a tolerance of 2, 51
            // against 53 passes and 51 against 54 fails.
            if (std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance || std::abs(p.b - q.b) > tolerance ||
                std::abs(p.a - q.a) > tolerance)
                return testing::AssertionFailure() << "at " << x << ", " << y << ": " << p << " against " << q;
        }
    }
    return testing::AssertionSuccess();
}

// Claims that a high-resolution screen is present whatever the machine has, and counts the
// questions so that a test can tell whether the answer was remembered.
struct HighResolutionProbe : IScreenScaleProbe {
    int asked = 0;
    bool AnyScreenAboveScaleOne() override
    {
        ++asked;
        return true;
    }
};

} // namespace

TEST(CachedRenderer, ALayerIsPaintedOnceAndCopiedWithTheUncachedPixels)
{
    Window window(320, 220);
    VObjectRef<CountingPanel> page = MakePage();
    window.root->AddChild(page);

    TestCanvas first(320, 220);
    window.DrawInto(first);
    EXPECT_EQ(StoredKeys(*window.root), std::vector<std::string>{"Page_300x200"});
    EXPECT_EQ(page->layers[0], 1);
    TestCanvas second(320, 220);
    window.DrawInto(second);
    EXPECT_EQ(page->layers[0], 1) << "the stored bitmap is copied";
    EXPECT_EQ(page->layers[1], 2) << "the layer with an empty key is drawn live every time";
    EXPECT_EQ(window.root->GetAllCachedImages().size(), 1u);

    // An empty UID takes the page out of caching. The third draw therefore paints layer 0
    // directly, raising its count from 1 to 2, and gives the picture that both cached draws are
    // held against.
    page->SetDrawingCacheUID("");
    TestCanvas uncached(320, 220);
    window.DrawInto(uncached);
    EXPECT_EQ(page->layers[0], 2);
    EXPECT_TRUE(SamePixels(first, uncached, 2));
    EXPECT_TRUE(SamePixels(second, uncached, 2));
    EXPECT_TRUE(PixelNear(first, 160, 150, Rgba{51, 102, 204, 255})) << "the page's fill, from the bitmap";
}

TEST(CachedRenderer, AFractionalScaleMakesBitmapsAtTheNextWholeScale)
{
    // The scales 1.0, 1.5 and 2.0 must give bitmaps of 1, 2 and 2 pixels per unit: a fraction is
    // rounded up, so a bitmap is shrunk when copied back and never enlarged.
    for (float scale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        Window window(320, 220, scale);
        VObjectRef<CountingPanel> page = MakePage();
        window.root->AddChild(page);
        TestCanvas canvas(static_cast<int>(320 * scale), static_cast<int>(220 * scale));
        window.DrawInto(canvas);
        // The key is the same at each scale because it holds the layer's size in units, not in
        // pixels. The result is indexed by the position of the requested key.
        const std::vector<VObjectRef<VImage>> images = window.root->GetCachedImages({"Page_300x200"});
        ASSERT_TRUE(images[0]);
        // At 1.5 the bitmap is 600 × 400 although the page covers 450 × 300 canvas pixels. The
        // probe below then reads pixel (450, 300), which is 10 units inside the page's far edges;
        // a copy drawn too small would leave the root's fill there.
        const int pixelsPerUnit = scale == 1.0f ? 1 : 2;
        EXPECT_EQ(images[0]->GetWidth(), 300 * pixelsPerUnit);
        EXPECT_EQ(images[0]->GetHeight(), 200 * pixelsPerUnit);
        // Drawn back at the layer's size: the fill reaches the page's far corner region.
        EXPECT_TRUE(PixelNear(canvas, static_cast<int>(300 * scale), static_cast<int>(200 * scale),
                              Rgba{51, 102, 204, 255}, 3));
    }
}

TEST(CachedRenderer, WithAHighResolutionScreenEveryLayerIsDrawnLive)
{
    HighResolutionProbe probe;
    SetScreenScaleProbe(&probe);
    Window window(320, 220);
    VObjectRef<CountingPanel> page = MakePage();
    window.root->AddChild(page);
    TestCanvas canvas(320, 220);
    window.DrawInto(canvas);
    // The second draw is what separates the cases: a cached layer would stay at a count of 1, a
    // live one reaches 2. It also shows that the probe's answer is kept between draws.
    window.DrawInto(canvas);
    EXPECT_TRUE(window.root->GetAllCachedImages().empty());
    EXPECT_EQ(page->layers[0], 2);
    EXPECT_EQ(probe.asked, 1) << "the screens are asked once";
    EXPECT_TRUE(PixelNear(canvas, 160, 150, Rgba{51, 102, 204, 255}));
    // The probe is a local variable, so its pointer is withdrawn before it goes out of scope. The
    // checks above are EXPECTs because an ASSERT would return before this line.
    SetScreenScaleProbe(nullptr);
}

TEST(CachedRenderer, AControlWithoutEntriesOrRootIsDrawnAsThePlainRendererDraws)
{
    auto* cached = static_cast<GraphicsRenderer*>(VClass::GetSharedInstance(CachedGraphicsRenderer::GetStaticClass()));
    ASSERT_NE(cached, nullptr);
    VObjectRef<CountingPanel> plain(new CountingPanel());
    plain->SetBounds(TRect<int>(0, 0, 10, 10));
    plain->SetRenderer(cached); // no UID: no entries
    GraphicsContextCairo gc;
    TestCanvas canvas(10, 10);
    // Both controls are rendered straight through the renderer, without a root to open the
    // bracket, so the context is opened here and must stay open until the last Render.
    gc.BeginDraw(canvas.GetCairo(), TSize<int>(10, 10), 1.0f);
    cached->Render(gc, plain);
    EXPECT_EQ(plain->layers[0], 1);

    VObjectRef<CountingPanel> loose = MakePage(); // entries, but no root to keep a bitmap
    cached->Render(gc, loose);
    cached->Render(gc, loose);
    // Two renders, two paintings: without a root nothing is kept from the first. The canvas is far
    // smaller than the page, but here just the counts matter.
    EXPECT_EQ(loose->layers[0], 2);
    gc.EndDraw();
}

// --- The page of page.skin, drawn whole through its root ---

TEST(RootDrawing, PageSkinMatchesItsReferenceAndProbes)
{
    Window window(400, 260);
    VObjectRef<CtrlPanel> page = CtrlPanel::New();
    // The remaining checks are meaningless without the skin, so a failed load ends the test here.
    ASSERT_TRUE(page->LoadSkinFile((ZpTest::SourceDir() / "tests/gui/core/fixtures/skins/page.skin").c_str(),
                                   Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin,
                                   Ctrl::kSkinDescribesSelf));
    window.root->AddChild(page);
    TestCanvas canvas(400, 260);
    window.DrawInto(canvas);
    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/gui/core/golden/page-root.png",
                                         ZpTest::ImageTolerance{6, 0.0}));

    // These two colours are read from the styles in force and not written as numbers, so the
    // probes agree with whatever the root and the panels really use.
    const SColour background = window.root->GetStyleColour(CtrlStyle::kColFill, VColour::StandardControlBackground());
    const SColour panelFill = CtrlStyle::GetApplicationStyle()->GetColour(CtrlStyle::kColFill);
    const SColour accent(51, 102, 204, 255); // PageAccent of the skin
    // Expected colour of a translucent fill on an opaque one, channel by channel. For (10, 20, 30)
    // over (51, 102, 204) at 0.7, red is 10 × 0.7 + 51 × 0.3 = 22.3, and the result is (22, 45,
    // 82).
    auto mix = [](const SColour& over, const SColour& under, float alpha) {
        auto channel = [alpha](int a, int b) { return static_cast<int>(std::lround(a * alpha + b * (1.0f - alpha))); };
        return Rgba{channel(over.GetRed(), under.GetRed()), channel(over.GetGreen(), under.GetGreen()),
                    channel(over.GetBlue(), under.GetBlue()), 255};
    };
    EXPECT_TRUE(PixelNear(canvas, 350, 240, ZpTest::ToRgba(background))) << "outside the page: the root's fill";
    EXPECT_TRUE(PixelNear(canvas, 5, 5, ZpTest::ToRgba(accent))) << "the page, left of its header";
    EXPECT_TRUE(PixelNear(canvas, 295, 195, ZpTest::ToRgba(accent))) << "the page's far corner";
    EXPECT_TRUE(PixelNear(canvas, 150, 25, ZpTest::ToRgba(panelFill))) << "the header";
    EXPECT_TRUE(PixelNear(canvas, 100, 120, mix(panelFill, accent, 0.7f))) << "the body at alpha 0.7 on the page";
    // ok at page (0, 0) + body (10, 50) + (200, 100): the page's fill in the body's layer.
    EXPECT_TRUE(PixelNear(canvas, 240, 162, ZpTest::ToRgba(accent)));
    // x = 210 is the body's 10 plus 200, the first column of ok, so the probe meets the border;
    // the check before it reads 30 pixels further in and meets the fill.
    EXPECT_TRUE(PixelNear(canvas, 210, 162, mix(SColour(10, 20, 30, 255), accent, 0.7f)))
        << "ok's left border in the redefined StandardControlHighlight";
}
