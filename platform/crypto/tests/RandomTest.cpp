/*
 * Checks that randomBytes returns the asked count and differs between calls, and that zero is
 * accepted. Also checks that 100 uuidString results are all well formed and distinct.
 */
#include "crypto/Random.h"
#include "crypto/Uuid.h"

#include <gtest/gtest.h>

#include <set>

TEST(Random, GivesTheAskedCountAndDiffersBetweenCalls) {
    auto a = crypto::randomBytes(32);
    auto b = crypto::randomBytes(32);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 32u);
    // Two 32-byte draws are equal only by a vanishing chance.
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(crypto::randomBytes(0).has_value());
}

namespace {

// 8-4-4-4-12 upper-case hexadecimal digits, version 4, RFC 4122 variant.
bool isUuidV4Text(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Positions 8, 13, 18 and 23 are where Uuid.cpp puts dashes, before bytes 4, 6, 8 and 10.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    // Character 14 is byte 6's high nibble, forced to 4. Character 19 is byte 8's high nibble,
    // whose top bits are forced to 10, so it is 8, 9, A or B.
    return text[14] == '4' && std::string("89AB").find(text[19]) != std::string::npos;
}

}  // namespace

TEST(Uuid, IsUpperCaseVersion4TextAndUnique) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        auto text = crypto::uuidString();
        ASSERT_TRUE(text);
        EXPECT_TRUE(isUuidV4Text(*text)) << *text;
        seen.insert(*text);
    }
    // The set drops duplicates, so 100 means every text differed.
    EXPECT_EQ(seen.size(), 100u);
}
