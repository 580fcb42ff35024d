/*
 * Wraps hashing, hex text, random bytes and authenticated encryption so that data goes in and out
 * as plain strings holding raw bytes. Failure shows in the result: an empty string from the random
 * source, nullopt from the cipher functions. The two cipher functions mirror each other: what
 * encryption returns, tag included, is what decryption takes, with the same key and nonce, which
 * the caller has to keep since the output holds neither.
 */
#include "lib/vesmar/internal/CryptoUtils.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/gcm.h>
#include <cryptopp/sha.h>

#include <sys/random.h>

#include <cerrno>

namespace vantrix::vesmar::internal {

namespace {

const CryptoPP::byte* bytesOf(std::string_view text) { return reinterpret_cast<const CryptoPP::byte*>(text.data()); }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string hexEncode(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

std::string hexDecode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() / 2);
    // Holds the first digit of a pair, -1 while none is pending. It survives skipped characters:
    // "4:1" gives the one byte 0x41.
    int high = -1;
    for (char c : text) {
        const int value = hexValue(c);
        if (value < 0)
            continue;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<char>((high << 4) | value));
            high = -1;
        }
    }
    return bytes;
}

std::string sha256Hex(std::string_view text)
{
    CryptoPP::SHA256 hash;
    std::string digest(CryptoPP::SHA256::DIGESTSIZE, '\0');
    hash.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()), bytesOf(text), text.size());
    return hexEncode(digest);
}

// A count of 0 also returns an empty string, so compare the size with the count to detect failure.
std::string randomBytes(std::size_t count)
{
    std::string bytes(count, '\0');
    std::size_t filled = 0;
    while (filled < count) {
        // getrandom may deliver fewer bytes than asked, hence the loop; an interrupted call is
        // simply repeated.
        const ssize_t n = getrandom(bytes.data() + filled, count - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        filled += static_cast<std::size_t>(n);
    }
    return bytes;
}

// The caller must never use a nonce twice under one key, as GCM then loses its protection; nothing
// here checks it. Five plain bytes give 21.
std::optional<std::string> aesGcmEncrypt(std::string_view key, std::string_view nonce, std::string_view plain)
{
    if (key.size() != kAesKeyBytes || nonce.size() != kGcmNonceBytes)
        return std::nullopt;
    try {
        CryptoPP::GCM<CryptoPP::AES>::Encryption cipher;
        cipher.SetKeyWithIV(bytesOf(key), key.size(), bytesOf(nonce), nonce.size());
        std::string out;
        // Passing true pumps all the data inside the constructor, so out is complete on the next
        // line. The source owns the filter and the sink made with new.
        CryptoPP::StringSource source(
            bytesOf(plain), plain.size(), true,
            new CryptoPP::AuthenticatedEncryptionFilter(cipher, new CryptoPP::StringSink(out), false, kGcmTagBytes));
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

// An empty plain text comes back as an engaged optional holding "", so test the optional, not the
// text.
std::optional<std::string> aesGcmDecrypt(std::string_view key, std::string_view nonce, std::string_view cipherAndTag)
{
    if (key.size() != kAesKeyBytes || nonce.size() != kGcmNonceBytes || cipherAndTag.size() < kGcmTagBytes)
        return std::nullopt;
    try {
        CryptoPP::GCM<CryptoPP::AES>::Decryption cipher;
        cipher.SetKeyWithIV(bytesOf(key), key.size(), bytesOf(nonce), nonce.size());
        std::string out;
        // A wrong tag throws from this constructor, and whatever had reached out is dropped with
        // it.
        CryptoPP::StringSource source(bytesOf(cipherAndTag), cipherAndTag.size(), true,
                                      new CryptoPP::AuthenticatedDecryptionFilter(
                                          cipher, new CryptoPP::StringSink(out),
                                          CryptoPP::AuthenticatedDecryptionFilter::THROW_EXCEPTION, kGcmTagBytes));
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace vantrix::vesmar::internal
