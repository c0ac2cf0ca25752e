/*
 * Encrypts and decrypts with AES in CBC mode, and adds base64 and hex text forms on top. Every
 * call goes through run, which fits the key to 32 bytes and the IV to one block, then either
 * returns the bytes or logs a status number and returns nothing. The string calls wrap the byte
 * calls and pass no IV. generateIv gives a random block-sized IV and ends the program when no
 * secure random bytes can be had.
 */
#include "shell/util/AESEncryptor.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <crypto/Aes.h>
#include <crypto/Random.h>
#include <foundation/Log.h>
#include <foundation/Utf.h>
#include <net/codec/Base64.h>

namespace shell {
namespace {

using crypto::Bytes;
using crypto::ByteView;

// Key length for AES-256. Keys of any other length are cut down or filled out to this size.
constexpr size_t kKeyBytes = 32;

// The first n bytes of the data, padded with zero bytes.
template <size_t n>
std::array<uint8_t, n> firstBytes(ByteView data) {
    std::array<uint8_t, n> out{};
    // Copies min(n, size) bytes. A 20-byte key gives 20 bytes followed by 12 zeros, and a 40-byte
    // key keeps its first 32.
    std::copy_n(data.begin(), std::min(n, data.size()), out.begin());
    return out;
}

// The status the phone's crypto library reports for each kind of failure.
int statusOf(crypto::AesErrorKind error) {
    switch (error) {
    case crypto::AesErrorKind::BadKeySize:
    // Both size errors share one status.
    case crypto::AesErrorKind::BadIvSize: return -4300;   // parameter error
    case crypto::AesErrorKind::BadLength: return -4303;   // alignment error
    case crypto::AesErrorKind::BadPadding: return -4304;  // decode error
    // Failed falls out of the switch into the fallback status below.
    case crypto::AesErrorKind::Failed: break;
    }
    return -4302;   // memory failure
}

using AesOperation = crypto::AesResult (*)(crypto::AesMode, ByteView, ByteView, ByteView);

// Both directions have the same shape, so the operation is passed in. The failure text is logged
// with the status number after it.
std::optional<Bytes> run(AesOperation operation, const char* failure, ByteView data, ByteView key,
                         std::optional<ByteView> iv) {
    const auto fullKey = firstBytes<kKeyBytes>(key);
    // Without an IV, an empty view is padded to a full block.
    const auto fullIv = firstBytes<crypto::kAesBlockSize>(iv.value_or(ByteView()));
    crypto::AesResult result = operation(crypto::AesMode::Cbc, fullKey, fullIv, data);
    if (result) return result.bytes();
    foundation::log::error(failure, statusOf(result.error()));
    return std::nullopt;
}

// A character outside 0-9, a-f and A-F counts as 0.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

}  // namespace

std::optional<Bytes> AESEncryptor::encryptData(ByteView data, ByteView key, std::optional<ByteView> iv) {
    return run(&crypto::aesEncrypt, "[ERROR] failed to encrypt|CCCryptoStatus: ", data, key, iv);
}

std::optional<Bytes> AESEncryptor::decryptData(ByteView data, ByteView key, std::optional<ByteView> iv) {
    return run(&crypto::aesDecrypt, "[ERROR] failed to decrypt| CCCryptoStatus: ", data, key, iv);
}

std::optional<std::string> AESEncryptor::encryptBase64String(std::string_view text, std::string_view keyString,
                                                             bool separateLines) {
    const auto enciphered = encryptData(crypto::bytesOf(text), crypto::bytesOf(keyString));
    if (!enciphered) return std::nullopt;
    // The flag is passed to the base64 encoder, which uses it to decide whether to break the
    // output into lines.
    return net::base64EncodedStringWithSeparateLines(*enciphered, separateLines);
}

std::optional<std::string> AESEncryptor::decryptBase64String(std::string_view base64, std::string_view keyString) {
    const auto plain = decryptData(net::dataFromBase64String(base64), crypto::bytesOf(keyString));
    if (!plain) return std::nullopt;
    std::string text(plain->begin(), plain->end());
    // Bytes that decrypt correctly but are not valid UTF-8 give nothing rather than a broken
    // string.
    if (!foundation::utf::isValidUtf8(text)) return std::nullopt;
    return text;
}

Bytes AESEncryptor::generateIv() {
    // The system's secure source: an IV must not be guessable from the time of day.
    auto iv = crypto::randomBytes(crypto::kAesBlockSize);
    if (!iv) {
        foundation::log::error("no secure random bytes for an IV");
        std::abort();
    }
    return *iv;
}

std::string AESEncryptor::hexStringForData(ByteView data) { return crypto::toHex(data); }

// Reads two characters per byte, high nibble first. An odd last character becomes the high nibble
// with a low nibble of 0, so "abc" gives 0xab, 0xc0.
Bytes AESEncryptor::dataForHexString(std::string_view hex) {
    Bytes bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexValue(hex[i]);
        const int low = i + 1 < hex.size() ? hexValue(hex[i + 1]) : 0;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

}  // namespace shell
