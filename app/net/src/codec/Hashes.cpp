/*
 * Hex digests of a text for four hash kinds, each a one-line pass to crypto::hexDigest, which
 * decides the digest's spelling and length.
 */
#include "net/codec/Hashes.h"

#include "crypto/Digest.h"

namespace net {

std::string md5(std::string_view text) { return crypto::hexDigest(crypto::DigestKind::Md5, text); }
std::string sha1(std::string_view text) { return crypto::hexDigest(crypto::DigestKind::Sha1, text); }
std::string sha256(std::string_view text) { return crypto::hexDigest(crypto::DigestKind::Sha256, text); }
std::string sha512(std::string_view text) { return crypto::hexDigest(crypto::DigestKind::Sha512, text); }

}  // namespace net
