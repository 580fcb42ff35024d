#include "gui/graphics/text/TextFitting.h"

#include <iterator>
#include <string>

using VFoundation::SString;

namespace VCtrl {

namespace {

constexpr const char* kEllipsis = "...";

// The lower-case letters each "lessUsed" pass removes, in pass order.
constexpr const char* kLessUsedPasses[] = {"aeiou", "qxz", "jkvwy", "bfhu", "acgimop"};

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The start of the character that holds the byte at index (index < length).
unsigned CharacterStart(const SString& text, unsigned index)
{
    while (index > 0 && IsContinuationByte(text.CharAt(index)))
        --index;
    return index;
}

// The nearest character boundary at or after index (index <= length).
unsigned BoundaryAtOrAfter(const SString& text, unsigned index)
{
    while (index < text.Length() && IsContinuationByte(text.CharAt(index)))
        ++index;
    return index;
}

SString WithoutLetters(const SString& text, const char* letters)
{
    std::string kept;
    kept.reserve(text.Length());
    for (char c : text.Str()) {
        bool removed = false;
        for (const char* letter = letters; *letter && !removed; ++letter)
            removed = c == *letter;
        if (!removed)
            kept += c;
    }
    return SString(std::move(kept));
}

class Fitter {
public:
    Fitter(float maxWidth, const TextWidthMeasure& measureWidth) : m_maxWidth(maxWidth), m_measureWidth(measureWidth) {}

    float Width(const SString& text) const { return static_cast<float>(m_measureWidth(text)); }
    bool Fits(const SString& text) const { return m_maxWidth >= Width(text); }

    SString LessUsed(const SString& text) const
    {
        SString working = text.Trimmed(SString::kTrimEveryWhitespace);
        if (Fits(working))
            return working;
        const size_t passes = std::size(kLessUsedPasses);
        for (size_t pass = 0; pass < passes; ++pass) {
            working = WithoutLetters(working, kLessUsedPasses[pass]);
            if (pass + 1 < passes && Fits(working))
                return working;
        }
        return working;
    }

    // The first n bytes and the last n bytes around "...", the cuts moved outwards to the
    // nearest character boundaries: never more than n bytes on a side.
    static SString MiddleCandidate(const SString& text, unsigned n)
    {
        const unsigned left = n < text.Length() ? CharacterStart(text, n) : text.Length();
        const unsigned right = BoundaryAtOrAfter(text, text.Length() - n);
        return text.Left(left) + kEllipsis + text.Right(text.Length() - right);
    }

    // A bisection over n for the widest candidate narrower than maxWidth; a candidate of
    // exactly maxWidth ends the search at the n before it.
    SString Middle(const SString& text) const
    {
        unsigned lo = 0;
        if (text.Length() >= 4) {
            unsigned hi = text.Length() / 2;
            do {
                const unsigned mid = (lo + hi) / 2;
                const float width = Width(MiddleCandidate(text, mid));
                if (width == m_maxWidth)
                    break;
                if (width < m_maxWidth)
                    lo = mid;
                else
                    hi = mid;
            } while (lo + 1 < hi);
        }
        return MiddleCandidate(text, lo);
    }

    // The longest start of the text that fits, one character at least: what losing its last
    // characters one by one ends at, since a start grows no narrower as it grows longer. Found
    // by halving, so a long line costs a few measurements, not one per character.
    SString End(const SString& text) const
    {
        unsigned fits = BoundaryAtOrAfter(text, 1); // the first character stays, even too wide
        unsigned tooWide = text.Length();
        while (fits < tooWide) {
            unsigned mid = CharacterStart(text, fits + (tooWide - fits) / 2);
            if (mid <= fits)
                mid = BoundaryAtOrAfter(text, fits + 1);
            if (mid >= tooWide)
                break;
            if (Fits(text.Left(mid)))
                fits = mid;
            else
                tooWide = mid;
        }
        return text.Left(fits);
    }

private:
    float m_maxWidth;
    const TextWidthMeasure& m_measureWidth;
};

} // namespace

SString FitText(const SString& text, float maxWidth, int algorithm, const TextWidthMeasure& measureWidth)
{
    if (text.IsEmpty())
        return text;
    const Fitter fitter(maxWidth, measureWidth);
    const float width = fitter.Width(text);
    if (maxWidth >= width)
        return text;
    switch (algorithm) {
    case kShortenNone: return text;
    case kShortenLessUsed: return fitter.LessUsed(text);
    case kShortenEnd: return fitter.End(text);
    default: return fitter.Middle(text);
    }
}

} // namespace VCtrl
