#include "gui/graphics/text/VisibleText.h"

#include <algorithm>
#include <cmath>

using VFoundation::SString;

namespace VCtrl {

namespace {

// No character of a text font that takes room of its own is narrower than a sixteenth of the
// font's size (the narrowest, a hair space, is a tenth; letters, digits and punctuation a
// quarter or more), and marks that ride on a letter come a few at most to each. So a box shows
// at most sixteen characters for each em of its width.
constexpr double kCharactersPerEm = 16.0;
// An ordinary text, a name or a sentence, is never cut, whatever its box: cutting pays only for
// texts far longer than any line.
constexpr size_t kFewestCharactersKept = 256;
// And never more than this on one line, whatever the font and the box: the widest screen, 7,680
// pixels across, shows some 5,000 characters of the smallest legible text.
constexpr size_t kMostCharactersInALine = 8192;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte index count characters after the character starting at index, or the text's end.
unsigned Forward(const SString& text, unsigned index, size_t count)
{
    const unsigned length = text.Length();
    for (; count > 0 && index < length; --count) {
        ++index;
        while (index < length && IsContinuationByte(text.CharAt(index)))
            ++index;
    }
    return index;
}

// The byte index count characters before the character starting at index, or 0.
unsigned Backward(const SString& text, unsigned index, size_t count)
{
    for (; count > 0 && index > 0; --count) {
        --index;
        while (index > 0 && IsContinuationByte(text.CharAt(index)))
            --index;
    }
    return index;
}

// The start of the character that holds the byte at index.
unsigned CharacterStart(const SString& text, unsigned index)
{
    while (index > 0 && index < text.Length() && IsContinuationByte(text.CharAt(index)))
        --index;
    return index;
}

SString Piece(const SString& text, unsigned start, unsigned end) { return text.Mid(start, end - start); }

} // namespace

size_t MostCharactersShown(float width, int fontSize)
{
    const double size = std::max(fontSize, 1);
    const double across = std::isfinite(width) ? std::max(0.0, static_cast<double>(width)) : 0.0;
    const double shown =
        std::max(std::ceil(across / size * kCharactersPerEm), static_cast<double>(kFewestCharactersKept));
    return static_cast<size_t>(std::min(shown, static_cast<double>(kMostCharactersInALine)));
}

SString VisiblePartOfLine(const SString& text, float width, int fontSize, uint8_t alignment)
{
    const size_t shown = MostCharactersShown(width, fontSize);
    if (text.Length() <= shown) // never more characters than bytes
        return text;
    const unsigned length = text.Length();
    switch (alignment) {
    case 1: {
        const unsigned middle = CharacterStart(text, length / 2);
        return Piece(text, Backward(text, middle, shown / 2), Forward(text, middle, shown - shown / 2));
    }
    case 2: return Piece(text, Backward(text, length, shown), length);
    default: return Piece(text, 0, Forward(text, 0, shown));
    }
}

SString VisibleEndsOfLine(const SString& text, float width, int fontSize)
{
    const size_t shown = MostCharactersShown(width, fontSize);
    if (text.Length() <= 2 * shown)
        return text;
    const unsigned first = Forward(text, 0, shown);
    const unsigned last = Backward(text, text.Length(), shown);
    if (first >= last)
        return text;
    return Piece(text, 0, first) + Piece(text, last, text.Length());
}

} // namespace VCtrl
