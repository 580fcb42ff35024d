// Lenient base64: the URL-safe encoder without padding and the decoder that never fails.

#include "lib/vesmar/internal/Base64.h"

#include <gtest/gtest.h>

#include <random>

using namespace vantrix::vesmar::internal;

namespace {

std::string Encode(std::string_view input, bool removeWhiteSpace = false)
{
    // Starts with old content so that an encoder that appended to the output instead of replacing
    // it would fail every case.
    std::string out = "stale";
    base64UrlEncode(out, input, removeWhiteSpace);
    return out;
}

std::string Decode(std::string_view text, bool urlSafe = true)
{
    std::string out = "stale";
    base64Decode(out, text, urlSafe);
    return out;
}

TEST(VesmarBase64, EncodesUrlSafeWithoutPadding)
{
    const struct {
        // Strings rather than character pointers, because the input of three zero bytes would
        // otherwise end at its first byte.
        std::string input, encoded;
    } cases[] = {
        {"", ""}, {"a", "YQ"}, {"ab", "YWI"}, {"abc", "YWJj"}, {"\xFB\xFF", "-_8"}, {std::string("\0\0\0", 3), "AAAA"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Encode(c.input), c.encoded);
    // 32 bytes are ten full groups of three, giving 40 characters, and two bytes left over, giving
    // 3 more: 43 without padding.
    EXPECT_EQ(Encode(std::string(32, 'x')).size(), 43u);
    EXPECT_EQ(Encode(" a b\n", true), "YWI") << "white space removed first when asked";
}

TEST(VesmarBase64, DecodesWithEndMarkers)
{
    const struct {
        std::string text, bytes;
    } cases[] = {
        {"", ""},          {"YQ", "a"},    {"YQ==", "a"},   {"YQ=x", "a"},
        {"YWI", "ab"},     {"YWI=", "ab"}, {"YWJj", "abc"}, {"YQ==YWJj", "a"}, // nothing after a padded group counts
        {"YWJjY", "abcg"}, // a lone last character still yields one byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decode(c.text), c.bytes) << "text: " << c.text;
}

TEST(VesmarBase64, AlphabetsDifferInTheLastTwoValues)
{
    EXPECT_EQ(Decode("-_8", true), "\xFB\xFF");
    EXPECT_EQ(Decode("+/8", false), "\xFB\xFF");
    EXPECT_NE(Decode("+/8", true), "\xFB\xFF") << "standard characters are outside the URL-safe alphabet";
    EXPECT_NE(Decode("-_8", false), "\xFB\xFF");
}

TEST(VesmarBase64, BadCharactersGiveWrongBytesButNoError)
{
    // The decoder does not skip the space, unlike the encoder when asked to remove it. The test
    // fixes only that the result is wrong and not empty, not which bytes come out.
    const auto decoded = Decode("YW Jj");
    EXPECT_NE(decoded, "abc");
    EXPECT_FALSE(decoded.empty());
    // Four characters outside the alphabet still count as one full group and yield three bytes.
    EXPECT_EQ(Decode("\xFF\xFF\xFF\xFF").size(), 3u);
}

TEST(VesmarBase64, RoundTripsEveryLength)
{
    // The fixed seed gives the same bytes on every run, so a failing length can be reproduced.
    // Lengths 0 to 69 cover all three remainders of a division by 3.
    std::mt19937 random(7);
    for (std::size_t length = 0; length < 70; ++length) {
        std::string bytes(length, '\0');
        for (auto& b : bytes)
            b = static_cast<char>(random());
        EXPECT_EQ(Decode(Encode(bytes)), bytes) << "length " << length;
    }
}

} // namespace
