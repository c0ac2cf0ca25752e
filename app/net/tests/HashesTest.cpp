/*
 * Checks that md5, sha1, sha256 and sha512 each return the digest of the given bytes as lower-case
 * hex text, first against fixed expected digests and then, for a multi-byte UTF-8 input, by
 * length, by giving the same result twice and by using only the hex alphabet.
 */
#include "net/codec/Hashes.h"

#include <gtest/gtest.h>

TEST(Hashes, DigestsOfUtf8BytesAsLowerCaseHex) {
    EXPECT_EQ(net::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(net::md5("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(net::sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(net::sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(net::sha512("abc"),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    const std::string password = "\xe5\xaf\x86\xe7\xa0\x81";   // a Chinese password
    EXPECT_EQ(net::md5(password).size(), 32u);
    EXPECT_EQ(net::md5(password), net::md5(password));
    EXPECT_EQ(net::md5(password).find_first_not_of("0123456789abcdef"), std::string::npos);
    // Each length is twice the digest's byte count: 20, 32 and 64 bytes give 40, 64 and 128 hex
    // characters, just as md5's 16 bytes give 32.
    EXPECT_EQ(net::sha1("x").size(), 40u);
    EXPECT_EQ(net::sha256("x").size(), 64u);
    EXPECT_EQ(net::sha512("x").size(), 128u);
}
