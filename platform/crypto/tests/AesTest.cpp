/*
 * Checks aesEncrypt and aesDecrypt against published vectors in both modes, the ciphertext length
 * that padding gives, round trips, and the error kind for each kind of bad input. The published
 * ciphertexts cover unpadded blocks, so each test compares only the bytes before the padding
 * block.
 */
#include "crypto/Aes.h"

#include <gtest/gtest.h>

#include "TestHex.h"

using crypto::AesErrorKind;
using crypto::AesMode;
using crypto::Bytes;

namespace {

// Copies the first n bytes; n must not exceed b's size.
Bytes firstBytes(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

}  // namespace

TEST(Aes, EcbMatchesFips197) {
    struct Case { const char* key; const char* cipher; };
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    const Bytes plain = fromHex("00112233445566778899aabbccddeeff");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // ECB gets an empty iv, which it never reads.
        auto out = crypto::aesEncrypt(AesMode::Ecb, fromHex(c.key), {}, plain);
        ASSERT_TRUE(out);
        // A 16-byte plaintext gets a full padding block: 16 + 16 = 32.
        ASSERT_EQ(out.bytes().size(), 32u);   // a whole padding block follows
        EXPECT_EQ(firstBytes(out.bytes(), 16), fromHex(c.cipher));
        auto back = crypto::aesDecrypt(AesMode::Ecb, fromHex(c.key), {}, out.bytes());
        ASSERT_TRUE(back);
        EXPECT_EQ(back.bytes(), plain);
    }
}

TEST(Aes, CbcMatchesSp80038a) {
    struct Case { const char* key; const char* cipher; };
    const Case cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    const Bytes iv = fromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = fromHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto out = crypto::aesEncrypt(AesMode::Cbc, fromHex(c.key), iv, plain);
        ASSERT_TRUE(out);
        // 64 bytes of plaintext plus a padding block give 80, and CBC chains forward, so the first
        // 64 bytes match the unpadded vector.
        ASSERT_EQ(out.bytes().size(), 80u);
        EXPECT_EQ(firstBytes(out.bytes(), 64), fromHex(c.cipher));
        auto back = crypto::aesDecrypt(AesMode::Cbc, fromHex(c.key), iv, out.bytes());
        ASSERT_TRUE(back);
        EXPECT_EQ(back.bytes(), plain);
    }
}

TEST(Aes, Pkcs7PadsToNextWholeBlockAndRoundTrips) {
    struct Case { size_t plain; size_t cipher; };
    // Each length goes up to the next multiple of 16 above it: 0 to 16, 15 to 16, 16 to 32, 17 to
    // 32.
    const Case cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}};
    // A 32-byte key, so the AES-256 ciphers.
    const Bytes key(32, 0x11);
    const Bytes iv(16, 0x22);
    // The same iv goes to ECB, which ignores it.
    for (auto mode : {AesMode::Ecb, AesMode::Cbc}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.plain);
            const Bytes plain(c.plain, 0x5a);
            auto out = crypto::aesEncrypt(mode, key, iv, plain);
            ASSERT_TRUE(out);
            EXPECT_EQ(out.bytes().size(), c.cipher);
            auto back = crypto::aesDecrypt(mode, key, iv, out.bytes());
            ASSERT_TRUE(back);
            EXPECT_EQ(back.bytes(), plain);
        }
    }
}

TEST(Aes, FailsCleanlyOnBadInput) {
    const Bytes key(16, 0x01);
    const Bytes iv(16, 0x02);
    auto good = crypto::aesEncrypt(AesMode::Cbc, key, iv, crypto::bytesOf("hello"));
    ASSERT_TRUE(good);
    Bytes tampered = good.bytes();
    // Flipping a bit in the last ciphertext block changes the decrypted last block, which holds
    // the padding.
    tampered.back() ^= 0x01;
    const Bytes wrongKey(16, 0x03);

    struct Case { const char* what; crypto::AesResult result; AesErrorKind want; };
    // Each result is computed as the array is built; the loop only checks it. The key is checked
    // first, so an empty key gives BadKeySize even with valid ciphertext.
    const Case cases[] = {
        {"24-byte key", crypto::aesEncrypt(AesMode::Ecb, Bytes(24, 1), {}, crypto::bytesOf("x")), AesErrorKind::BadKeySize},
        {"empty key", crypto::aesDecrypt(AesMode::Ecb, {}, {}, good.bytes()), AesErrorKind::BadKeySize},
        {"short iv", crypto::aesEncrypt(AesMode::Cbc, key, Bytes(8, 0), crypto::bytesOf("x")), AesErrorKind::BadIvSize},
        {"15 bytes", crypto::aesDecrypt(AesMode::Cbc, key, iv, Bytes(15, 0)), AesErrorKind::BadLength},
        {"empty ciphertext", crypto::aesDecrypt(AesMode::Cbc, key, iv, {}), AesErrorKind::BadLength},
        {"tampered tail", crypto::aesDecrypt(AesMode::Cbc, key, iv, tampered), AesErrorKind::BadPadding},
        {"wrong key", crypto::aesDecrypt(AesMode::Cbc, wrongKey, iv, good.bytes()), AesErrorKind::BadPadding},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case here is expected to fail.
        EXPECT_FALSE(c.result.ok());
        EXPECT_EQ(c.result.error(), c.want);
    }
}
