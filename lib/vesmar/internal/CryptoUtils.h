#pragma once

// Small wrappers over Crypto++ for the session store and the sign-in: hashing, hex text,
// random bytes and AES-256-GCM. None of them throws.

#include <optional>
#include <string>
#include <string_view>

namespace vantrix::vesmar::internal {

// SHA-256 of the bytes as 64 upper-case hex digits.
std::string sha256Hex(std::string_view text);

// Upper-case hex, two digits per byte.
std::string hexEncode(std::string_view bytes);

// Two digits per byte, either case; other characters skipped, a last lone digit dropped.
std::string hexDecode(std::string_view text);

// Bytes from the operating system's CSPRNG; empty when it fails.
std::string randomBytes(std::size_t count);

inline constexpr std::size_t kAesKeyBytes = 32;
inline constexpr std::size_t kGcmNonceBytes = 12;
inline constexpr std::size_t kGcmTagBytes = 16;

// Ciphertext followed by the 16-byte tag; nullopt on a bad key or nonce length.
std::optional<std::string> aesGcmEncrypt(std::string_view key, std::string_view nonce, std::string_view plain);

// The plain text, or nullopt when the tag does not verify (never a partial plain text).
std::optional<std::string> aesGcmDecrypt(std::string_view key, std::string_view nonce, std::string_view cipherAndTag);

} // namespace vantrix::vesmar::internal
