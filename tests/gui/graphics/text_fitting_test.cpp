// Text fitting through the drawing interface, on a context whose text is 10 units wide per byte:
// the stages of "lessUsed", the bisection of "middle", the cuts of "end", the three FitString
// forms, and UTF-8 texts that stay valid at every width.

#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/text/TextFitting.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

using namespace VCtrl;
using VFoundation::SString;

namespace {

// Every byte is 10 units wide, or a dot 2 units when the dots are narrow (so that "a...d" can
// be narrower than "abcd"); counts its measurements.
class ByteWidthContext : public GraphicsContext {
public:
    explicit ByteWidthContext(bool narrowDots = false) : m_narrowDots(narrowDots) {}

    TSize<int> MeasureString(const SString& text, VFont* font) override
    {
        ++measurements;
        int width = 0;
        for (char c : text.Str())
            width += c == '.' && m_narrowDots ? 2 : 10;
        return TSize<int>(width, 12);
    }

    int measurements = 0;

private:
    bool m_narrowDots;
};

struct FitCase {
    const char* text;
    float maxWidth;
    const char* expected;
};

void ExpectFits(int algorithm, const std::vector<FitCase>& cases, bool narrowDots = false)
{
    for (const FitCase& c : cases) {
        ByteWidthContext gc(narrowDots);
        EXPECT_EQ(gc.FitString(c.text, c.maxWidth, nullptr, algorithm).Str(), c.expected)
            << "algorithm " << algorithm << ", \"" << c.text << "\" in " << c.maxWidth;
    }
}

bool IsValidUtf8(const SString& text) { return g_utf8_validate(text.c_str(), text.Length(), nullptr); }

} // namespace

TEST(TextFitting, ATextThatFitsComesBackUnchangedWhateverTheAlgorithm)
{
    for (int algorithm : {0, 1, 2, 3, 7, -1}) {
        ExpectFits(algorithm, {{"  spaced  out ", 140, "  spaced  out "}, // exactly as wide as allowed
                               {"", 0, ""},
                               {"", -10, ""}}); // nothing to shorten, even where nothing fits
    }
    ExpectFits(kShortenNone, {{"much too wide", 10, "much too wide"}});
}

TEST(TextFitting, LessUsedGoesThroughItsStagesUntilOneFits)
{
    // 21 → 18 → 13 → 12 → 9 → 7 → 4 bytes; the last stage is returned even when too wide.
    ExpectFits(kShortenLessUsed, {{"Quick brown fox jumps", 210, "Quick brown fox jumps"},
                                  {"Quick brown fox jumps", 209, "Quickbrownfoxjumps"},
                                  {"Quick brown fox jumps", 180, "Quickbrownfoxjumps"},
                                  {"Quick brown fox jumps", 179, "Qckbrwnfxjmps"},
                                  {"Quick brown fox jumps", 120, "Qckbrwnfjmps"},
                                  {"Quick brown fox jumps", 119, "Qcbrnfmps"},
                                  {"Quick brown fox jumps", 70, "Qcrnmps"},
                                  {"Quick brown fox jumps", 69, "Qrns"},
                                  {"Quick brown fox jumps", 0, "Qrns"},
                                  // Capitals, digits and other bytes stay.
                                  {"AEIOU 123 été", 10, "AEIOU123\xC3\xA9t\xC3\xA9"}});

    ByteWidthContext gc;
    gc.FitString("Quick brown fox jumps", 0.0f, nullptr, kShortenLessUsed);
    EXPECT_EQ(gc.measurements, 6); // the text, the white-space stage and passes 1 to 4
}

TEST(TextFitting, MiddleBisectsForTheWidestCandidateNarrowerThanTheWidth)
{
    ExpectFits(kShortenMiddle, {
                                   {"abc", 29, "..."},  // 3 bytes: the ellipsis alone
                                   {"abcd", 39, "..."}, // "a...d" (50) is wider
                                   {"abcdefghijklmnop", 145, "abcde...lmnop"},
                                   {"abcdefghijklmnop", 1, "..."}, // wider than allowed, still the result
                               });
    // With dots of 2 units "a...d" is 26 wide.
    ExpectFits(kShortenMiddle,
               {
                   {"abcd", 30, "a...d"},                          // the one candidate of 4 bytes is narrower: taken
                   {"abcd", 26, "..."},                            // exactly as wide: not taken
                   {"abcd", 20, "..."},                            // wider
                   {"abcdefghijklmnop", 159, "abcdefg...jklmnop"}, // at most length / 2 - 1 bytes a side
               },
               true);
}

TEST(TextFitting, MiddleStopsAtACandidateOfExactlyTheWidthAndKeepsThePreviousLength)
{
    // n = 4 (110) fits; n = 6 (150) does not; n = 5 is exactly 130: the search ends at n = 4.
    ExpectFits(kShortenMiddle, {{"abcdefghijklmnop", 130, "abcd...mnop"}});
    // Any value other than none, lessUsed and end shortens in the middle.
    ExpectFits(7, {{"abcdefghijklmnop", 130, "abcd...mnop"}, {"abcdefghijklmnop", 145, "abcde...lmnop"}});
    ExpectFits(7, {{"abcd", 30, "a...d"}}, true);
}

TEST(TextFitting, EndRemovesBytesWithoutEllipsisAndKeepsOne)
{
    ExpectFits(kShortenEnd, {{"ab", 5, "a"}, // even one is too wide: the first stays
                             {"hello world", 55, "hello"},
                             {"hello world", 50, "hello"},
                             {"hello world", 49, "hell"},
                             {"x", 0, "x"}});
}

TEST(TextFitting, EndFindsTheLongestStartThatFitsInAFewMeasurements)
{
    // A line as long as a full window shows, cut to a third: one character at a time would
    // measure it a thousand times over.
    const std::string text(1500, 'a');
    for (float width : {5000.0f, 5005.0f, 10.0f, 14990.0f}) {
        ByteWidthContext gc;
        const SString fitted = gc.FitString(SString(text), width, nullptr, kShortenEnd);
        EXPECT_EQ(fitted.Length(), static_cast<unsigned>(width / 10)) << width;
        EXPECT_LE(gc.measurements, 16) << width;
    }
}

TEST(TextFitting, IntegerAndFloatWidthsGiveTheSameResult)
{
    ByteWidthContext gc;
    for (int algorithm : {0, 1, 2, 3}) {
        for (const char* text : {"Quick brown fox jumps", "abcdefghijklmnop", "short"}) {
            SString fromInt;
            SString fromFloat;
            gc.FitString(100, text, fromInt, nullptr, algorithm);
            gc.FitString(text, fromFloat, nullptr, algorithm, 100.0f);
            EXPECT_EQ(fromInt.Str(), gc.FitString(text, 100.0f, nullptr, algorithm).Str()) << text;
            EXPECT_EQ(fromFloat.Str(), fromInt.Str()) << text;
        }
    }
}

TEST(TextFitting, AUtf8TextStaysValidAtEveryWidth)
{
    const SString text = "Grüße aus Köln – 日本語 ✓";
    ByteWidthContext gc;
    const float fullWidth = static_cast<float>(text.Length() * 10);
    for (float width = 0; width < fullWidth; width += 1.0f) {
        const SString end = gc.FitString(text, width, nullptr, kShortenEnd);
        EXPECT_TRUE(IsValidUtf8(end)) << "end at " << width << ": " << end.Str();
        EXPECT_TRUE(text.StartsWith(end)) << "end at " << width;
        EXPECT_FALSE(end.IsEmpty());

        const SString middle = gc.FitString(text, width, nullptr, kShortenMiddle);
        EXPECT_TRUE(IsValidUtf8(middle)) << "middle at " << width << ": " << middle.Str();
        const int ellipsis = middle.Find("...");
        ASSERT_GE(ellipsis, 0) << "middle at " << width;
        EXPECT_TRUE(text.StartsWith(middle.Left(static_cast<unsigned>(ellipsis))));
        EXPECT_TRUE(text.EndsWith(middle.c_str() + ellipsis + 3));
    }
    // A text of one character never loses it, however many bytes it has.
    EXPECT_EQ(gc.FitString("日", 0.0f, nullptr, kShortenEnd).Str(), "日");
}
