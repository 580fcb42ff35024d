/*
 * Turns bytes into URL-safe text and back, three bytes to four characters of six bits each.
 * Encoding looks characters up in an alphabet string; decoding goes through a 256-entry table
 * built from that alphabet, where padding and foreign characters have values of their own. Neither
 * direction reports an error. The output must not be the storage the input views, since it can be
 * cleared before the input is read.
 */
#include "lib/vesmar/internal/Base64.h"

#include "lib/vesmar/internal/Utils.h"

#include <array>
#include <cstdint>

namespace vantrix::vesmar::internal {

namespace {

// Lies above the real values 0 to 63, so one compare tells the end of the text from data.
constexpr std::uint8_t kEndMarker = 127;
constexpr std::uint8_t kOutside = 255;

constexpr std::string_view kStandardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafeAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

using DecodeTable = std::array<std::uint8_t, 256>;

DecodeTable makeDecodeTable(std::string_view alphabet)
{
    DecodeTable table;
    table.fill(kOutside);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    table[static_cast<unsigned char>('=')] = kEndMarker;
    return table;
}

// Built once, read-only afterwards: safe from any thread.
const DecodeTable& decodeTable(bool urlSafe)
{
    static const DecodeTable standard = makeDecodeTable(kStandardAlphabet);
    static const DecodeTable urlSafeTable = makeDecodeTable(kUrlSafeAlphabet);
    return urlSafe ? urlSafeTable : standard;
}

// A position past the end reads as padding, so unpadded text takes the same path as padded text.
std::uint8_t valueAt(const DecodeTable& table, std::string_view text, std::size_t position)
{
    return position < text.size() ? table[static_cast<unsigned char>(text[position])] : kEndMarker;
}

} // namespace

void base64UrlEncode(std::string& output, std::string_view input, bool removeWhiteSpace)
{
    std::string stripped;
    if (removeWhiteSpace) {
        stripped = trim(input);
        // The view now points into stripped, which has to outlive the loop.
        input = stripped;
    }
    output.clear();
    // Exact unpadded length: 1 byte gives 2 characters, 2 give 3, 3 give 4.
    output.reserve((input.size() * 4 + 2) / 3);
    for (std::size_t i = 0; i < input.size(); i += 3) {
        const unsigned b0 = static_cast<unsigned char>(input[i]);
        const bool hasB1 = i + 1 < input.size();
        const bool hasB2 = i + 2 < input.size();
        const unsigned b1 = hasB1 ? static_cast<unsigned char>(input[i + 1]) : 0;
        const unsigned b2 = hasB2 ? static_cast<unsigned char>(input[i + 2]) : 0;
        // A lone byte 77 gives 19 and 16, so "TQ"; the absent bytes only supply zero bits.
        output.push_back(kUrlSafeAlphabet[b0 >> 2]);
        output.push_back(kUrlSafeAlphabet[((b0 << 4) & 63) | (b1 >> 4)]);
        if (hasB1)
            output.push_back(kUrlSafeAlphabet[((b1 << 2) & 63) | (b2 >> 6)]);
        if (hasB2)
            output.push_back(kUrlSafeAlphabet[b2 & 63]);
    }
}

void base64Decode(std::string& output, std::string_view text, bool urlSafe)
{
    const auto& table = decodeTable(urlSafe);
    output.clear();
    output.reserve(text.size() / 4 * 3 + 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const unsigned a = valueAt(table, text, i);
        const unsigned b = valueAt(table, text, i + 1);
        const unsigned c = valueAt(table, text, i + 2);
        const unsigned d = valueAt(table, text, i + 3);
        // For "TQ", a = 19 and b = 16 give 76 | 1 = 77; c is then past the end and decoding stops.
        output.push_back(static_cast<char>(((a << 2) | (b >> 4)) & 0xFF));
        if (c == kEndMarker)
            return;
        output.push_back(static_cast<char>(((b << 4) | (c >> 2)) & 0xFF));
        if (d == kEndMarker)
            return;
        output.push_back(static_cast<char>(((c << 6) | d) & 0xFF));
    }
}

std::string base64UrlEncoded(std::string_view bytes)
{
    std::string text;
    base64UrlEncode(text, bytes, false);
    return text;
}

std::string base64UrlDecoded(std::string_view text)
{
    std::string bytes;
    base64Decode(bytes, text, true);
    return bytes;
}

} // namespace vantrix::vesmar::internal
