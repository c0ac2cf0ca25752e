// AES-128/256 in ECB or CBC mode with PKCS#7 padding.
// Every failure (wrong key or IV size, ciphertext not a whole number of blocks, bad padding,
// which is also what a wrong key usually shows as) comes back as a value, never a partial result.
#pragma once

#include <optional>

#include "crypto/Bytes.h"

namespace crypto {

enum class AesMode { Ecb, Cbc };

enum class AesErrorKind {
    BadKeySize,   // the key is neither 16 nor 32 bytes
    BadIvSize,    // CBC needs a 16-byte IV
    BadLength,    // ciphertext is empty or not a multiple of 16 bytes
    BadPadding,   // the last block does not end in valid PKCS#7 padding
    Failed,       // the library refused for another reason
};

// The output of one AES operation or the reason it failed.
class [[nodiscard]] AesResult {
public:
    AesResult(Bytes bytes) : bytes_(std::move(bytes)) {}
    AesResult(AesErrorKind error) : error_(error) {}

    bool ok() const { return bytes_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Bytes& bytes() const { return *bytes_; }   // only when ok()
    AesErrorKind error() const { return error_; }   // only when !ok()

private:
    std::optional<Bytes> bytes_;
    AesErrorKind error_ = AesErrorKind::Failed;
};

inline constexpr size_t kAesBlockSize = 16;

// Encrypts with PKCS#7 padding: the output is the input length rounded up to the next multiple
// of 16, a whole extra block when the input already is one. The IV is ignored in ECB mode.
AesResult aesEncrypt(AesMode mode, ByteView key, ByteView iv, ByteView plaintext);

// Decrypts and removes PKCS#7 padding.
AesResult aesDecrypt(AesMode mode, ByteView key, ByteView iv, ByteView ciphertext);

}  // namespace crypto
