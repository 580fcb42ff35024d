// Text on the Cairo context. With injected line metrics: where a line lands in its box, when it
// is laid out again, how its shadow is drawn, and what the text boxes forward. With real DejaVu
// text: measuring, cutting at the box, the font metrics, scale independence and a reference
// image of labels in every alignment.

#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/text/LayoutString.h"
#include "gui/graphics/text/MeasureText.h"
#include "gui/graphics/text/TextFitting.h"
#include "gui/graphics/text/TextLayout.h"
#include "gui/graphics/text/VFont.h"
#include "tests/support/RowDeadline.h"
#include "tests/support/gui/RecordingContext.h"
#include "tests/support/gui/TestFonts.h"
#include "tests/support/gui/VisualTest.h"

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

using namespace VCtrl;
using VFoundation::SString;
using VFoundation::VObjectRef;
using ZpTest::RecordingContext;
using ZpTest::Rgba;
using ZpTest::TestCanvas;

namespace {

const SColour kBlack(0, 0, 0, 255);
const SColour kRed(255, 0, 0, 255);
const SColour kBlue(0, 0, 255, 255);
const Rgba kWhitePixel{255, 255, 255, 255};

// A shadow with chosen copies (the scatter of a real map would hide how many there are).
class PlacedShadow : public ShadowMap {
public:
    PlacedShadow(std::vector<TPoint<float>> offsets, int style, float size)
    {
        m_offsets = std::move(offsets);
        m_style = style;
        m_opacity = 1.0f;
        m_size = size;
        Finish();
    }
};

// One drawn line: where its baseline starts on the target, and its colour.
struct ShownLine {
    float x = 0;
    float y = 0;
    SColour colour;
};

// The Cairo context with the platform half of text replaced: every line measures 37 × 15 with
// ascent 11.7 and descent 3.2, and drawing records where it would land on the target.
class InjectedTextContext : public GraphicsContextCairo {
public:
    int layouts = 0;
    std::vector<ShownLine> shown;

protected:
    bool LayOutLine(const LayoutString& request, TextLayout& layout) override
    {
        ++layouts;
        layout.SetLineMetrics(11.7, 3.2);
        layout.SetSize(TSize<int>(37, 15));
        return true;
    }

    void ShowLine(const TextLayout& layout, const TPoint<float>& baselineStart) override
    {
        double x = baselineStart.x;
        double y = baselineStart.y;
        cairo_user_to_device(GetTarget(), &x, &y);
        shown.push_back(ShownLine{static_cast<float>(x), static_cast<float>(y), layout.GetColour()});
    }
};

class TextDrawingTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ZpTest::UseTestFonts(); }

    void SetUp() override { m_gc.BeginDraw(m_canvas.GetCairo(), TSize<int>(200, 100), 1.0f); }
    void TearDown() override { m_gc.EndDraw(); }

    ShownLine DrawnAt(const LayoutString& request, const TPoint<float>& position)
    {
        m_gc.shown.clear();
        m_gc.DrawLayoutString(request, position);
        EXPECT_EQ(m_gc.shown.size(), 1u);
        return m_gc.shown.empty() ? ShownLine() : m_gc.shown.back();
    }

    VObjectRef<VFont> m_font = VFont::MakeFont("DejaVu Sans", 12);
    TestCanvas m_canvas{200, 100};
    InjectedTextContext m_gc;
};

// The box of every pixel that differs from the background, or an empty rectangle.
TRect<int> InkBounds(const TestCanvas& canvas, const TRect<int>& area, const Rgba& background = kWhitePixel)
{
    int left = area.x + area.w;
    int top = area.y + area.h;
    int right = area.x - 1;
    int bottom = area.y - 1;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            if (canvas.PixelAt(x, y) == background)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < left ? TRect<int>() : TRect<int>(left, top, right - left + 1, bottom - top + 1);
}

TRect<int> WholeCanvas(const TestCanvas& canvas) { return TRect<int>(0, 0, canvas.Width(), canvas.Height()); }

// A frame drawn just outside the box.
TRect<int> Framed(const TRect<int>& box) { return TRect<int>(box.x - 1, box.y - 1, box.w + 2, box.h + 2); }

} // namespace

// --- Injected metrics ---

TEST_F(TextDrawingTest, TheLineIsPlacedInItsBoxByTheAlignments)
{
    // DejaVu Sans 12 has an x-height of 1120/2048 em, 6.5625: round(8.0625) = 8.
    ASSERT_NEAR(m_font->GetXHeight(), 6.5625, 0.001);
    const struct {
        uint8_t horizontal;
        uint8_t vertical;
        float x;
        float y;
    } cases[] = {
        {0, 0, 0, 11},    // the ascent 11.7 hangs from the top, rounded down
        {1, 0, 31, 11},   // width 37 stored as 38: 50 - 19
        {2, 0, 61, 11},   // 100 - (38 + 1)
        {0, 1, 0, 14},    // (8 + 20) / 2
        {0, 2, 0, 16.8f}, // the descent 3.2 rests on the bottom of 20
        {7, 7, 0, 0},     // other values keep the box's corner
    };
    for (const auto& c : cases) {
        LayoutString request("text", m_font, TSize<float>(100, 20), kBlack, c.horizontal, c.vertical);
        const ShownLine line = DrawnAt(request, TPoint<float>(0, 0));
        EXPECT_FLOAT_EQ(line.x, c.x) << int(c.horizontal) << "/" << int(c.vertical);
        EXPECT_FLOAT_EQ(line.y, c.y) << int(c.horizontal) << "/" << int(c.vertical);
        EXPECT_EQ(request.GetLayout()->GetSize(), TSize<int>(38, 15));
    }

    // The origin is added; the integer position moves to the pixel centre.
    LayoutString request("text", m_font, TSize<float>(100, 20), kBlack, 1, 0);
    m_gc.SetOrigin(10, 20);
    ShownLine line = DrawnAt(request, TPoint<float>(5, 5));
    EXPECT_FLOAT_EQ(line.x, 10 + 5 + 31);
    EXPECT_FLOAT_EQ(line.y, 20 + 5 + 11);
    m_gc.SetOrigin(0, 0);
    m_gc.DrawLayoutString(request, TPoint<int>(0, 0));
    EXPECT_FLOAT_EQ(m_gc.shown.back().x, 31.5f);
    EXPECT_FLOAT_EQ(m_gc.shown.back().y, 11.5f);
}

TEST_F(TextDrawingTest, ARequestIsLaidOutOnceUntilItOrItsFontChanges)
{
    auto request = std::make_unique<LayoutString>("text", m_font, TSize<float>(100, 20), kBlack, 0, 0);
    m_gc.DrawLayoutString(*request, TPoint<float>(0, 0));
    m_gc.DrawLayoutString(*request, TPoint<float>(0, 0));
    request->SetColour(kBlack); // no change
    m_gc.DrawLayoutString(*request, TPoint<float>(0, 0));
    EXPECT_EQ(m_gc.layouts, 1);

    request->SetColour(kRed);
    EXPECT_EQ(ZpTest::ToRgba(DrawnAt(*request, TPoint<float>(0, 0)).colour), ZpTest::ToRgba(kRed));
    EXPECT_EQ(m_gc.layouts, 2);

    // The layout survives from one drawing to the next while the request lives.
    m_gc.EndDraw();
    m_gc.BeginDraw(m_canvas.GetCairo(), TSize<int>(200, 100), 1.0f);
    m_gc.DrawLayoutString(*request, TPoint<float>(0, 0));
    EXPECT_EQ(m_gc.layouts, 2);

    // A font changed in place (a registry or an editor) changes the line made in it.
    *m_font = VFont("DejaVu Serif", 20, false);
    m_gc.DrawLayoutString(*request, TPoint<float>(0, 0));
    EXPECT_EQ(m_gc.layouts, 3);

    // The end of the request lets its layout go at the next end of a drawing.
    EXPECT_EQ(m_gc.GetCachedPrimitiveCounts().textLayouts, 1u);
    request.reset();
    EXPECT_EQ(m_gc.GetCachedPrimitiveCounts().textLayouts, 1u);
    m_gc.EndDraw();
    EXPECT_EQ(m_gc.GetCachedPrimitiveCounts().textLayouts, 0u);
    m_gc.BeginDraw(m_canvas.GetCairo(), TSize<int>(200, 100), 1.0f);

    // A text box is a request of its own each time, let go as soon as it is drawn.
    m_gc.DrawText(TRect<int>(0, 0, 100, 20), "box", kBlack, m_font, 0, 0);
    m_gc.DrawText(TRect<int>(0, 0, 100, 20), "box", kBlack, m_font, 0, 0);
    EXPECT_EQ(m_gc.layouts, 5);
    m_gc.EndDraw();
    EXPECT_EQ(m_gc.GetCachedPrimitiveCounts().textLayouts, 0u);
}

TEST_F(TextDrawingTest, AShadowIsDrawnFirstAsCopiesInItsColour)
{
    const std::vector<TPoint<float>> offsets = {{1, 1}, {2, 2}, {3, 1}, {-1, 2}};
    const PlacedShadow shadow(offsets, 0, 0.0f);
    LayoutString request("text", m_font, TSize<float>(100, 20), kBlue, 0, 0);

    m_gc.SetShadow(shadow);
    m_gc.DrawLayoutString(request, TPoint<float>(0, 0));
    ASSERT_EQ(m_gc.shown.size(), 5u); // style 0: one copy per offset, then the text
    for (size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_EQ(ZpTest::ToRgba(m_gc.shown[i].colour), ZpTest::ToRgba(m_gc.GetShadow().GetColour())) << i;
        EXPECT_FLOAT_EQ(m_gc.shown[i].x, offsets[i].x) << i;
        EXPECT_FLOAT_EQ(m_gc.shown[i].y, 11 + offsets[i].y) << i;
    }
    EXPECT_EQ(ZpTest::ToRgba(m_gc.shown[4].colour), ZpTest::ToRgba(kBlue));
    EXPECT_FLOAT_EQ(m_gc.shown[4].x, 0);
    EXPECT_TRUE(m_gc.IsShadowOn());

    // Another style draws one copy, at the first offset, scaled by 1 + 40 × 0.005 = 1.2 about
    // the centre (50, 10) of the box.
    m_gc.SetShadow(PlacedShadow({{0, 0}, {5, 5}}, 1, 40.0f));
    m_gc.shown.clear();
    m_gc.DrawLayoutString(request, TPoint<float>(0, 0));
    ASSERT_EQ(m_gc.shown.size(), 2u);
    EXPECT_NEAR(m_gc.shown[0].x, 50 + 1.2 * (0 - 50), 1e-4);
    EXPECT_NEAR(m_gc.shown[0].y, 10 + 1.2 * (11 - 10), 1e-4);
    EXPECT_FLOAT_EQ(m_gc.shown[1].x, 0);
    m_gc.ClearShadow();
}

TEST(TextBoxes, TheBoxesForwardOneRequestEachIntegerBoxesAligned)
{
    const VObjectRef<VFont> font = VFont::MakeFont("Tahoma", 12);
    RecordingContext gc;
    gc.BeginDraw(nullptr, TSize<int>(100, 100), 1.0f);
    gc.Clear();
    gc.DrawText(TRect<int>(10, 20, 30, 40), "a", kRed, font, 1, 2);
    gc.DrawText(TPoint<int>(10, 20), TSize<int>(30, 40), "b", kRed, font, 2, 1);
    gc.DrawText(10, 20, 30, 40, "c", kRed, font, 0, 0);
    gc.DrawText(TRect<float>(10.25f, 20, 30, 40), "d", kRed, font, 1, 1);
    gc.DrawLayoutString(LayoutString("e", font, TSize<float>(5, 6), kBlue, 0, 1), TPoint<int>(3, 4));
    const std::vector<std::pair<std::string, std::vector<float>>> expected = {
        {"a", {10.5f, 20.5f, 29, 39, 255, 0, 0, 255, 1, 2}}, {"b", {10.5f, 20.5f, 29, 39, 255, 0, 0, 255, 2, 1}},
        {"c", {10.5f, 20.5f, 29, 39, 255, 0, 0, 255, 0, 0}}, {"d", {10.25f, 20, 30, 40, 255, 0, 0, 255, 1, 1}},
        {"e", {3.5f, 4.5f, 5, 6, 0, 0, 255, 255, 0, 1}},
    };
    ASSERT_EQ(gc.Calls().size(), expected.size()) << gc.Names();
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(gc.Calls()[i].name, "DrawLayoutString");
        EXPECT_EQ(gc.Calls()[i].text, expected[i].first);
        EXPECT_EQ(gc.Calls()[i].values, expected[i].second) << gc.Calls()[i];
    }
}

// --- Real DejaVu text ---

class RealTextTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ZpTest::UseTestFonts(); }

    VObjectRef<VFont> m_font = VFont::MakeFont("Tahoma", 12);
};

TEST_F(RealTextTest, MeasuringCountsTrailingSpaceOnceAndNothingForNoText)
{
    const TSize<int> ab = MeasureText("ab", m_font.Get());
    const TSize<int> abSpace = MeasureText("ab ", m_font.Get());
    const TSize<int> space = MeasureText(" ", m_font.Get());
    EXPECT_GT(ab.w, 0);
    EXPECT_EQ(ab.h, 14); // DejaVu Sans: ascent and descent 1.164 em, at 12 units
    EXPECT_GT(abSpace.w, ab.w);
    EXPECT_LE(abSpace.w, ab.w + space.w); // the space is counted once, not twice
    EXPECT_EQ(MeasureText("", m_font.Get()), TSize<int>(0, 0));
    EXPECT_EQ(MeasureText("\xC3", m_font.Get()), TSize<int>(0, 0)); // cut inside a character
    EXPECT_EQ(MeasureText("ab", nullptr), TSize<int>(0, 0));

    // Every context measures alike, drawing or not.
    GraphicsContextCairo gc;
    EXPECT_EQ(gc.MeasureString("Quick brown fox", m_font.Get()), MeasureText("Quick brown fox", m_font.Get()));
    // A larger font is wider; a newline stays in the one line.
    EXPECT_GT(MeasureText("ab", VFont::MakeFont("Tahoma", 24).Get()).w, ab.w);
    EXPECT_EQ(MeasureText("a\nb", m_font.Get()).h, ab.h);
}

TEST_F(RealTextTest, FontMetricsComeFromTheFace)
{
    // DejaVu Sans: x-height 1120 and cap height 1493 of 2048 units per em.
    EXPECT_NEAR(m_font->GetXHeight(), 12 * 1120 / 2048.0, 0.01);
    EXPECT_NEAR(m_font->GetCapHeight(), 12 * 1493 / 2048.0, 0.01);
    m_font->SetFont("DejaVu Sans", 24, false);
    EXPECT_NEAR(m_font->GetXHeight(), 24 * 1120 / 2048.0, 0.01);
}

TEST_F(RealTextTest, ATextWiderThanItsBoxIsCutAtTheBoxEdge)
{
    TestCanvas canvas(200, 40);
    GraphicsContextCairo gc;
    gc.BeginDraw(canvas.GetCairo(), TSize<int>(200, 40), 1.0f);
    const TRect<float> box(10, 10, 60, 20);
    gc.DrawText(box, "The quick brown fox jumps over the lazy dog", kBlack, m_font, 0, 1);
    gc.EndDraw();
    const TRect<int> ink = InkBounds(canvas, WholeCanvas(canvas));
    EXPECT_GE(ink.x, 10);
    EXPECT_GE(ink.y, 10);
    EXPECT_LE(ink.x + ink.w, 70);
    EXPECT_LE(ink.y + ink.h, 30);
    EXPECT_GE(ink.x + ink.w, 68) << "the text reaches the right edge of its box";
}

TEST_F(RealTextTest, ATextThatCannotBeLaidOutDrawsNothingAndIsTriedAgain)
{
    TestCanvas canvas(100, 30);
    GraphicsContextCairo gc;
    gc.BeginDraw(canvas.GetCairo(), TSize<int>(100, 30), 1.0f);
    LayoutString request("\xC3", m_font, TSize<float>(100, 30), kBlack, 0, 0);
    gc.DrawLayoutString(request, TPoint<float>(0, 0));
    ASSERT_TRUE(request.GetLayout());
    EXPECT_TRUE(request.GetLayout()->IsDirty());
    EXPECT_TRUE(ZpTest::AllPixels(canvas, kWhitePixel));

    request.SetText("ok");
    gc.DrawLayoutString(request, TPoint<float>(0, 0));
    EXPECT_FALSE(request.GetLayout()->IsDirty());
    EXPECT_GT(InkBounds(canvas, WholeCanvas(canvas)).w, 0);
    gc.EndDraw();
}

TEST_F(RealTextTest, TextAtScaleTwoCoversTwiceTheArea)
{
    auto inkAt = [&](float scale) {
        const int size = static_cast<int>(100 * scale);
        TestCanvas canvas(size, size);
        GraphicsContextCairo gc;
        gc.BeginDraw(canvas.GetCairo(), TSize<int>(size, size), scale);
        gc.DrawText(TRect<int>(10, 10, 80, 30), "Hamburg", kBlack, m_font, 1, 1);
        gc.EndDraw();
        return InkBounds(canvas, WholeCanvas(canvas));
    };
    const TRect<int> one = inkAt(1.0f);
    const TRect<int> two = inkAt(2.0f);
    EXPECT_NEAR(two.x, 2 * one.x, 2);
    EXPECT_NEAR(two.y, 2 * one.y, 2);
    EXPECT_NEAR(two.w, 2 * one.w, 2);
    EXPECT_NEAR(two.h, 2 * one.h, 2);
}

// Labels in every alignment in 70 × 30 boxes (framed just outside), a shadowed bold label and a
// label cut by its box.
TEST_F(RealTextTest, LabelsMatchTheirReference)
{
    TestCanvas canvas(240, 160);
    GraphicsContextCairo gc;
    gc.BeginDraw(canvas.GetCairo(), TSize<int>(240, 160), 1.0f);
    const SColour frame(200, 200, 200, 255);
    auto boxAt = [](int column, int row) { return TRect<int>(10 + column * 75, 10 + row * 35, 70, 30); };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const TRect<int> box = boxAt(column, row);
            gc.StrokeRect(Framed(box), frame, GraphicsContext::kDashSolid, 1.0f);
            gc.DrawText(box, "Ag", kBlack, m_font, static_cast<uint8_t>(column), static_cast<uint8_t>(row));
        }
    }
    const VObjectRef<VFont> bold(new VFont("Tahoma", 14, true));
    ShadowAttributes attributes;
    attributes.drawShadow = true;
    attributes.opacity = 0.6f;
    ShadowMap shadow;
    shadow.UpdateFromStyle(attributes);
    gc.SetShadow(shadow);
    gc.DrawText(TRect<int>(10, 115, 145, 35), "Shadowed bold", SColour(30, 60, 160, 255), bold, 1, 1);
    gc.ClearShadow();
    gc.StrokeRect(Framed(TRect<int>(160, 115, 70, 35)), frame, GraphicsContext::kDashSolid, 1.0f);
    gc.DrawText(TRect<int>(160, 115, 70, 35), "cut at the edge", kRed, m_font, 0, 1);
    gc.EndDraw();

    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/gui/graphics/golden/text-labels.png",
                                         ZpTest::ImageTolerance{8, 0.002}));

    // Probes from the geometry: the ink of each label lies inside its frame, in its place.
    TRect<int> ink[3][3];
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const TRect<int> box = boxAt(column, row);
            ink[row][column] = InkBounds(canvas, box);
            ASSERT_GT(ink[row][column].w, 0) << row << "/" << column;
        }
    }
    for (int row = 0; row < 3; ++row) {
        const TRect<int> box = boxAt(0, row);
        EXPECT_LE(ink[row][0].x - box.x, 3) << "left-aligned, row " << row;
        const TRect<int>& right = ink[row][2];
        EXPECT_LE(boxAt(2, row).x + 70 - (right.x + right.w), 4) << "right-aligned, row " << row;
        const TRect<int>& centred = ink[row][1];
        const int leftSpace = centred.x - boxAt(1, row).x;
        const int rightSpace = boxAt(1, row).x + 70 - (centred.x + centred.w);
        EXPECT_LE(std::abs(leftSpace - rightSpace), 2) << "centred, row " << row;
    }
    for (int column = 0; column < 3; ++column) {
        EXPECT_LE(ink[0][column].y - boxAt(column, 0).y, 4) << "top, column " << column;
        EXPECT_LT(ink[0][column].y, ink[1][column].y - 4);
        EXPECT_LT(ink[1][column].y, ink[2][column].y - 4);
        const TRect<int>& bottom = ink[2][column];
        EXPECT_LE(boxAt(column, 2).y + 30 - (bottom.y + bottom.h), 2) << "bottom, column " << column;
    }
    // The cut label leaves nothing right of its frame.
    EXPECT_EQ(InkBounds(canvas, TRect<int>(231, 110, 9, 50)), TRect<int>());
}

// --- A line far longer than its box can show ---

namespace {

// The real context, writing down the text of every line it lays out.
class LayoutCountingContext : public GraphicsContextCairo {
public:
    std::vector<std::string> laidOut;

protected:
    bool LayOutLine(const LayoutString& request, TextLayout& layout) override
    {
        const bool made = GraphicsContextCairo::LayOutLine(request, layout);
        if (made)
            laidOut.emplace_back(pango_layout_get_text(layout.GetLine()));
        return made;
    }
};

// Four million characters of text with two- and three-byte characters among them.
std::string LongText()
{
    const std::string phrase = "Gr\xC3\xB6\xC3\x9F"
                               "e \xE2\x86\x92 \xC3\xBC"
                               "ber alles, the quick brown fox. ";
    std::string text;
    text.reserve(4000000 + phrase.size());
    while (text.size() < 4000000)
        text += phrase;
    return text;
}

bool SamePixels(const TestCanvas& a, const TestCanvas& b)
{
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (!(a.PixelAt(x, y) == b.PixelAt(x, y)))
                return false;
    return true;
}

// The box can show a few hundred characters at most: far fewer than this.
constexpr size_t kMostBytesABoxShows = 2000;

} // namespace

TEST_F(RealTextTest, OnlyWhatTheBoxCanShowOfALongLineIsLaidOut)
{
    const ZpTest::RowDeadline deadline(std::chrono::seconds(5));
    const std::string text = LongText();
    struct Row {
        uint8_t alignment;
        const char* shows;
    };
    const Row rows[] = {{0, "its start"}, {1, "its middle"}, {2, "its end"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shows);
        TestCanvas canvas(240, 30);
        LayoutCountingContext gc;
        gc.BeginDraw(canvas.GetCairo(), TSize<int>(240, 30), 1.0f);
        gc.DrawText(TRect<float>(20, 5, 200, 20), SString(text), kBlack, m_font, row.alignment, 1);
        gc.EndDraw();
        ASSERT_EQ(gc.laidOut.size(), 1u);
        const std::string& line = gc.laidOut[0];
        EXPECT_GT(line.size(), 40u) << "enough to fill the box";
        EXPECT_LE(line.size(), kMostBytesABoxShows);
        EXPECT_TRUE(g_utf8_validate(line.c_str(), static_cast<gssize>(line.size()), nullptr))
            << "cut between characters";
        // Where the line may start in the text: at its start, its end, or so that it holds the middle.
        size_t first = 0;
        size_t last = 0;
        if (row.alignment == 1) {
            first = text.size() / 2 - line.size();
            last = text.size() / 2;
        } else if (row.alignment == 2) {
            first = last = text.size() - line.size();
        }
        bool found = false;
        for (size_t start = first; start <= last && !found; ++start)
            found = text.compare(start, line.size(), line) == 0;
        EXPECT_TRUE(found) << "the line laid out is not " << row.shows;
        EXPECT_GT(InkBounds(canvas, WholeCanvas(canvas)).w, 150) << "the text fills its box";
    }
}

TEST_F(RealTextTest, ALongLineShowsWhatItsStartShowsAndAShortOneIsLaidOutWhole)
{
    const std::string text = LongText();
    auto draw = [&](const std::string& shown, TestCanvas& canvas) {
        LayoutCountingContext gc;
        gc.BeginDraw(canvas.GetCairo(), TSize<int>(240, 30), 1.0f);
        gc.DrawText(TRect<float>(20, 5, 200, 20), SString(shown), kBlack, m_font, 0, 1);
        gc.EndDraw();
        return gc.laidOut.empty() ? std::string() : gc.laidOut[0];
    };
    TestCanvas whole(240, 30);
    TestCanvas start(240, 30);
    draw(text, whole);
    const std::string fourPhrases = text.substr(0, 4 * 46); // four times as wide as the box
    EXPECT_EQ(draw(fourPhrases, start), fourPhrases) << "an ordinary text is laid out whole";
    EXPECT_TRUE(SamePixels(whole, start)) << "the long line looks as its start does";
}

TEST_F(RealTextTest, FittingALongLineMeasuresOnlyWhatTheBoxCanShow)
{
    const ZpTest::RowDeadline deadline(std::chrono::seconds(5));
    const std::string text = LongText();
    // The real context, writing down the longest text it measured.
    class MeasureCountingContext : public GraphicsContextCairo {
    public:
        size_t longest = 0;
        TSize<int> MeasureString(const SString& measured, VFont* font) override
        {
            longest = std::max<size_t>(longest, measured.Length());
            return GraphicsContextCairo::MeasureString(measured, font);
        }
    };
    for (int algorithm : {kShortenLessUsed, kShortenMiddle, kShortenEnd}) {
        SCOPED_TRACE(algorithm);
        MeasureCountingContext gc;
        const SString fitted = gc.FitString(SString(text), 200.0f, m_font.Get(), algorithm);
        EXPECT_LE(gc.longest, kMostBytesABoxShows);
        EXPECT_LE(fitted.Length(), kMostBytesABoxShows);
        if (algorithm == kShortenLessUsed)
            continue; // its last stage, still too wide, is cut where the line is drawn
        EXPECT_EQ(text.compare(0, 10, fitted.Str(), 0, 10), 0) << "it begins as the text begins: " << fitted.Str();
        if (algorithm == kShortenMiddle) {
            EXPECT_TRUE(text.ends_with(fitted.Str().substr(fitted.Length() - 10))) << "and ends as it ends";
        }
        EXPECT_LE(MeasureText(fitted, m_font.Get()).w, 200) << fitted.Str();
        EXPECT_GT(MeasureText(fitted, m_font.Get()).w, 150) << fitted.Str();
    }
}
