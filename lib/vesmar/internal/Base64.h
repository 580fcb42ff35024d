#pragma once

// Lenient base64 (RFC 4648): the encoder always writes the URL-safe alphabet without
// padding; the decoder never fails, and bad input simply yields bytes that the caller's
// JSON parse or signature check then rejects.

#include <string>
#include <string_view>

namespace vantrix::vesmar::internal {

void base64UrlEncode(std::string& output, std::string_view input, bool removeWhiteSpace);

// Stops at "=" or the end of text in a group's third or fourth place; characters outside the
// chosen alphabet count as all bits set.
void base64Decode(std::string& output, std::string_view text, bool urlSafe);

// The two above for URL-safe text, returning their result.
std::string base64UrlEncoded(std::string_view bytes);
std::string base64UrlDecoded(std::string_view text);

} // namespace vantrix::vesmar::internal
