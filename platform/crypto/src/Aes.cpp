/*
 * Encrypts and decrypts with AES in ECB or CBC mode through OpenSSL's EVP interface. Both public
 * calls go through run, which checks key size, IV size and input length before touching OpenSSL,
 * so bad arguments come back as a specific AesErrorKind. PKCS#7 padding is always on, and a
 * failing final step while decrypting is reported as BadPadding.
 */
#include "crypto/Aes.h"

#include <openssl/evp.h>

#include <memory>

namespace crypto {
namespace {

// Deleter that lets the unique_ptr free the EVP context on every early return in run.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Only 16- and 32-byte keys map to a cipher; a 24-byte key gets null and so is refused as
// BadKeySize.
const EVP_CIPHER* cipherFor(AesMode mode, size_t keySize) {
    const bool cbc = mode == AesMode::Cbc;
    if (keySize == 16) return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    if (keySize == 32) return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    return nullptr;
}

AesResult run(bool encrypt, AesMode mode, ByteView key, ByteView iv, ByteView input) {
    const EVP_CIPHER* cipher = cipherFor(mode, key.size());
    if (!cipher) return AesErrorKind::BadKeySize;
    // ECB never reads iv, so its size is not checked there.
    if (mode == AesMode::Cbc && iv.size() != kAesBlockSize) return AesErrorKind::BadIvSize;
    // Padded ciphertext is always a non-zero multiple of 16 bytes, so 0 or 15 bytes are refused
    // before OpenSSL sees them.
    if (!encrypt && (input.empty() || input.size() % kAesBlockSize != 0)) return AesErrorKind::BadLength;
    // The output buffer is one block longer than the input, and EVP takes int lengths, so input
    // plus 16 must stay within INT32_MAX.
    if (input.size() > static_cast<size_t>(INT32_MAX) - kAesBlockSize) return AesErrorKind::BadLength;

    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return AesErrorKind::Failed;
    const uint8_t* ivBytes = mode == AesMode::Cbc ? iv.data() : nullptr;
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), ivBytes, encrypt ? 1 : 0) != 1)
        return AesErrorKind::Failed;
    // With padding on, encryption always adds 1 to 16 bytes.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 1);

    // One extra block leaves room for the padding block that the final step writes when
    // encrypting.
    Bytes out(input.size() + kAesBlockSize);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, input.data(), static_cast<int>(input.size())) != 1)
        return AesErrorKind::Failed;
    int last = 0;
    // When decrypting, this step checks and strips the padding, so a wrong key or an altered last
    // block fails here.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1)
        return encrypt ? AesErrorKind::Failed : AesErrorKind::BadPadding;
    // For example, 5 bytes of plaintext give written 0 (a partial block is held back) and last 16,
    // so the result is 16 bytes.
    out.resize(static_cast<size_t>(written + last));
    return out;
}

}  // namespace

AesResult aesEncrypt(AesMode mode, ByteView key, ByteView iv, ByteView plaintext) {
    return run(true, mode, key, iv, plaintext);
}

AesResult aesDecrypt(AesMode mode, ByteView key, ByteView iv, ByteView ciphertext) {
    return run(false, mode, key, iv, ciphertext);
}

}  // namespace crypto
