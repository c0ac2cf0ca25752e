/*
 * Computes message digests with OpenSSL's one-shot EVP_Digest, with algorithmFor mapping each
 * DigestKind to its algorithm. digestLength asks EVP for the size, and hexDigest runs digest and
 * then toHex.
 */
#include "crypto/Digest.h"

#include <openssl/evp.h>

namespace crypto {
namespace {

const EVP_MD* algorithmFor(DigestKind kind) {
    switch (kind) {
    case DigestKind::Md5: return EVP_md5();
    case DigestKind::Sha1: return EVP_sha1();
    case DigestKind::Sha256: return EVP_sha256();
    case DigestKind::Sha512: return EVP_sha512();
    }
    // Reached only for a value outside the enumerators; such a value is hashed as SHA-256.
    return EVP_sha256();
}

}  // namespace

std::string toHex(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // High nibble first, so 0xa5 becomes "a5".
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0f]);
    }
    return text;
}

size_t digestLength(DigestKind kind) {
    return static_cast<size_t>(EVP_MD_get_size(algorithmFor(kind)));
}

Bytes digest(DigestKind kind, ByteView data) {
    // Sized for the longest digest EVP can produce, then trimmed to the length it reports.
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    // EVP_Digest only fails when out of memory; an empty result tells the caller.
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, algorithmFor(kind), nullptr) != 1)
        return {};
    out.resize(length);
    return out;
}

// A failed digest is empty, so its text is "" too.
std::string hexDigest(DigestKind kind, ByteView data) {
    return toHex(digest(kind, data));
}

}  // namespace crypto
