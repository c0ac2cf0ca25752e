/*
 * Compares hexDigest against published test vectors for MD5, SHA-1, SHA-256 and SHA-512. For the
 * SHA kinds it also checks that the raw digest length matches digestLength.
 */
#include "crypto/Digest.h"

#include <gtest/gtest.h>

using crypto::DigestKind;

TEST(Digest, Md5MatchesRfc1321TestSuite) {
    struct Case { const char* input; const char* want; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // The C string goes through the string_view overload, so the trailing NUL is not hashed.
        EXPECT_EQ(crypto::hexDigest(DigestKind::Md5, c.input), c.want);
    }
}

TEST(Digest, ShaMatchesFips180Vectors) {
    struct Case { DigestKind kind; const char* input; const char* want; };
    const Case cases[] = {
        {DigestKind::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {DigestKind::Sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {DigestKind::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {DigestKind::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {DigestKind::Sha512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {DigestKind::Sha512, "",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
         "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
    };
    for (const auto& c : cases) {
        // The trace uses the expected digest because some inputs are empty.
        SCOPED_TRACE(c.want);
        EXPECT_EQ(crypto::hexDigest(c.kind, c.input), c.want);
        // Expects 20, 32 and 64 bytes for SHA-1, SHA-256 and SHA-512.
        EXPECT_EQ(crypto::digest(c.kind, crypto::bytesOf(c.input)).size(), crypto::digestLength(c.kind));
    }
}
