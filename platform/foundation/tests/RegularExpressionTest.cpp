#include "foundation/RegularExpression.h"

#include <gtest/gtest.h>

namespace foundation {

TEST(RegularExpression, FindsTheFirstMatchAndTheTextAroundIt) {
    const auto tag = RegularExpression::make("(@|#)([一-龥]+)|http(s)?://[a-z.]+", RegularExpression::CaseInsensitive);
    ASSERT_TRUE(tag);
    struct Case { const char* text; bool found; const char* before; const char* matched; const char* after; };
    const Case cases[] = {
        {"看#物理#化学", true, "看", "#物理", "#化学"},
        {"见HTTPS://a.cn/x", true, "见", "HTTPS://a.cn", "/x"},
        {"没有", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto m = tag->firstMatch(c.text);
        ASSERT_EQ(m.has_value(), c.found);
        if (!m) continue;
        EXPECT_EQ(m->before, c.before);
        EXPECT_EQ(m->matched, c.matched);
        EXPECT_EQ(m->after, c.after);
    }
    EXPECT_FALSE(RegularExpression::make("(unclosed"));
    // Bytes that are not UTF-8 do not stop the search.
    const auto m = RegularExpression::make("b")->firstMatch("a\xff" "b");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->before, "a\xEF\xBF\xBD");
}

}  // namespace foundation
