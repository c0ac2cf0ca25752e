// Message digests (MD5, SHA-1, SHA-256, SHA-512) as raw bytes or lower-case hexadecimal text.
#pragma once

#include "crypto/Bytes.h"

namespace crypto {

enum class DigestKind { Md5, Sha1, Sha256, Sha512 };

// Length in bytes of a digest of the given kind (16, 20, 32, 64).
size_t digestLength(DigestKind kind);

// The digest of the bytes as published by the standard of its kind.
Bytes digest(DigestKind kind, ByteView data);

// The digest written as two lower-case hexadecimal digits per byte.
std::string hexDigest(DigestKind kind, ByteView data);
inline std::string hexDigest(DigestKind kind, std::string_view text) { return hexDigest(kind, bytesOf(text)); }

}  // namespace crypto
