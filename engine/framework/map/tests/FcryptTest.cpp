// The POI uid scrambler: the generator, the table, the XOR keyed by the last word, the
// hex text limits, and the token.
#include "framework/map/vi/com/util/uid/fcrypt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "vi/vos/VMem.h"

using namespace _tavin_vi;

namespace {

// Owns one table built from a fixed key and frees it with CVMem::Deallocate when the test ends;
// Entry reads the table as little-endian 16-bit words, so Entry(i) joins bytes 2i and 2i+1.
struct Table {
    uint8_t* bytes = fcrypt_new_table("bddhs.8873.50.99");
    ~Table() { CVMem::Deallocate(bytes); }
    uint16_t Entry(int i) const { return uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8); }
};

}  // namespace

// "abc" is read as the word 0x6261 ('a' low, 'b' high) plus the odd byte 0x63, so 25185 + 99 =
// 25284; four 0xff bytes give 0xFFFF + 0xFFFF = 0x1FFFE, so the sum is not cut to 16 bits.
TEST(Fcrypt, ChecksumAddsLittleEndianWordsAndAnOddByte) {
    EXPECT_EQ(fcrypt_checksum("abc", 3), 0x6261u + 0x63u);
    EXPECT_EQ(fcrypt_checksum("abc", 3), 25284u);
    EXPECT_EQ(fcrypt_checksum("\xff\xff\xff\xff", 4), 0x1FFFEu);
    EXPECT_EQ(fcrypt_checksum("", 0), 0u);
}

// Each seed runs 100 outputs beside the C library's reentrant generator over a 128-byte state; a
// and b start different so an unwritten output cannot pass as a match.
TEST(Fcrypt, GeneratorIsTheCLibrarysAdditiveFeedbackOfTypeThree) {
    for (uint32_t seed : {0u, 1u, 25284u, 123456789u}) {
        SCOPED_TRACE(seed);
        fcrypt_random_data ours;
        ASSERT_EQ(fcrypt_srandom(seed, &ours), 0);
        char stateBytes[128];
        random_data theirs{};
        ASSERT_EQ(initstate_r(seed, stateBytes, sizeof stateBytes, &theirs), 0);
        for (int i = 0; i < 100; ++i) {
            int32_t a = -1, b = -2;
            ASSERT_EQ(fcrypt_random(&ours, &a), 0);
            random_r(&theirs, &b);
            ASSERT_EQ(a, b) << "output " << i;
        }
    }
    // A state of another type, or none, is refused with -1 before any seeding or drawing.
    fcrypt_random_data wrongType;
    wrongType.type = 5;
    EXPECT_EQ(fcrypt_srandom(1, &wrongType), -1);
    EXPECT_EQ(fcrypt_srandom(1, nullptr), -1);
    int32_t out;
    EXPECT_EQ(fcrypt_random(nullptr, &out), -1);
}

// A null or empty key yields no table; the same key gives tables equal over all kFcryptTableBytes,
// another key differs in at least one byte.
TEST(Fcrypt, TableNeedsAKeyAndDependsOnlyOnIt) {
    EXPECT_EQ(fcrypt_new_table(nullptr), nullptr);
    EXPECT_EQ(fcrypt_new_table(""), nullptr);
    Table a, b;
    ASSERT_TRUE(a.bytes && b.bytes);
    EXPECT_EQ(std::memcmp(a.bytes, b.bytes, kFcryptTableBytes), 0);
    uint8_t* other = fcrypt_new_table("another key");
    EXPECT_NE(std::memcmp(a.bytes, other, kFcryptTableBytes), 0);
    CVMem::Deallocate(other);
}

TEST(Fcrypt, XorScramblesTheLastWordFirstAndKeysTheRestWithIt) {
    Table t;
    uint8_t one = 0x5A, out = 0;
    ASSERT_EQ(fcrypt_xor(t.bytes, &one, 1, &out, 1), 1);
    EXPECT_EQ(out, uint8_t(t.Entry(1)) ^ 0x5A);  // k = n = 1

    const uint8_t data[5] = {0x01, 0x02, 0x03, 0x10, 0x20};
    uint8_t scrambled[5];
    ASSERT_EQ(fcrypt_xor(t.bytes, data, 5, scrambled, 5), 5);
    // Worked case for five bytes: the last word 0x2010 (bytes 3 and 4) takes Entry(5), the length;
    // its plain value plus the length, k = 0x2010 + 5 = 0x2015, indexes the earlier words'
    // entries, each following one a step further and wrapped to 0..255, and the odd byte uses only
    // its entry's low byte.
    const uint16_t last = 0x2010;
    EXPECT_EQ(scrambled[3] | scrambled[4] << 8, t.Entry(5) ^ last);
    const uint32_t k = last + 5;
    EXPECT_EQ(scrambled[0] | scrambled[1] << 8, t.Entry(k & 255) ^ 0x0201);
    EXPECT_EQ(scrambled[2], uint8_t(t.Entry((k + 1) & 255)) ^ 0x03);

    // The same buffer as input and output must give the same bytes, so the keying word has to be
    // read before it is overwritten.
    uint8_t inPlace[5];
    std::memcpy(inPlace, data, 5);
    fcrypt_xor(t.bytes, inPlace, 5, inPlace, 5);
    EXPECT_EQ(std::memcmp(inPlace, scrambled, 5), 0);

    EXPECT_EQ(fcrypt_xor(nullptr, data, 5, scrambled, 5), -1);
    EXPECT_EQ(fcrypt_xor(t.bytes, data, 5, scrambled, 4), -1);
}

// Three bytes plus the four-byte checksum make seven, so room for six fails; the last word's entry
// index is now that full length, 7.
TEST(Fcrypt, EncryptAppendsTheRotatedChecksum) {
    Table t;
    const uint8_t data[3] = {'a', 'b', 'c'};
    uint8_t out[7];
    ASSERT_EQ(fcrypt_encrypt(t.bytes, data, 3, out, 7), 7);
    // Undo the XOR's last word: the rotated checksum 25284 -> 0x62C40000 ends in 0x62C4.
    const uint16_t lastPlain = uint16_t((out[5] | out[6] << 8) ^ t.Entry(7));
    EXPECT_EQ(lastPlain, 0x62C4);
    EXPECT_EQ(fcrypt_encrypt(t.bytes, data, 3, out, 6), -1);
}

TEST(Fcrypt, HexTextNeedsRoomForItsTerminator) {
    Table t;
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    char text[64];
    // Eight bytes grow to 12 and so 24 hex characters, needing 25 with the terminator; 24 of room
    // returns -1 and 23 returns -3.
    EXPECT_EQ(fcrypt_encrypt_hex(t.bytes, data, 8, text, 24), -1);
    EXPECT_EQ(fcrypt_encrypt_hex(t.bytes, data, 8, text, 23), -3);
    ASSERT_EQ(fcrypt_encrypt_hex(t.bytes, data, 8, text, 25), 24);
    EXPECT_EQ(std::strlen(text), 24u);
    EXPECT_EQ(std::string(text).find_first_not_of("0123456789abcdef"), std::string::npos);
    // 1024 input bytes are accepted (1028 scrambled, 2056 characters) while 1025 returns -3
    // despite ample room, so the input length is capped.
    static uint8_t big[1025];
    static char bigText[4096];
    EXPECT_EQ(fcrypt_encrypt_hex(t.bytes, big, 1025, bigText, sizeof bigText), -3);
    EXPECT_EQ(fcrypt_encrypt_hex(t.bytes, big, 1024, bigText, sizeof bigText), 2056);
    EXPECT_EQ(fcrypt_encrypt_hex(nullptr, data, 8, text, 25), -1);
}

// Equal inputs give equal 24-character lowercase hex tokens, and a change of the first number by
// one changes the token.
TEST(Fcrypt, TokensAreDeterministicTwentyFourHexCharacters) {
    char first[31], second[31];
    ASSERT_EQ(MakePoiUidToken(first, sizeof first, 123456, 789), 24);
    ASSERT_EQ(MakePoiUidToken(second, sizeof second, 123456, 789), 24);
    EXPECT_STREQ(first, second);
    EXPECT_EQ(std::strlen(first), 24u);
    EXPECT_EQ(std::string(first).find_first_not_of("0123456789abcdef"), std::string::npos);
    // Fixed constants make fixed tokens: a change of key, offsets or layout shows here.
    EXPECT_STREQ(first, "940eb4e048b4fa0e43f2344a");

    char other[31];
    ASSERT_EQ(MakePoiUidToken(other, sizeof other, 123457, 789), 24);
    EXPECT_STRNE(first, other);
    ASSERT_EQ(MakePoiUidToken(other, sizeof other, 0xFFFFFFFFu, 0), 24);  // the end-around carry

    char exact[24];
    EXPECT_EQ(MakePoiUidToken(exact, sizeof exact, 1, 2), -1);  // no room for the terminator
    EXPECT_EQ(MakePoiUidToken(nullptr, 31, 1, 2), -1);
}
