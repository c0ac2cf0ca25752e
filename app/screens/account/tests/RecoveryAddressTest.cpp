// The addresses password recovery opens: plain ones pass with what must be escaped escaped, and a
// server text that would add to the address, or is no address, opens nothing.
#include "screens/account/RecoveryAddress.h"

#include <gtest/gtest.h>

namespace screens::account {
namespace {

TEST(RecoveryAddress, MailtoTakesOnePlainAddress) {
    struct Case {
        const char* given;
        const char* want;   // nullptr: refused
    };
    const Case cases[] = {
        {"zhangsan@example.com", "mailto:zhangsan@example.com"},
        {"zh******@example.com", "mailto:zh******@example.com"},   // the server's masked hint
        {"first.last+tag@mail.example-school.edu.cn", "mailto:first.last+tag@mail.example-school.edu.cn"},
        {"a?cc=boss@example.com", "mailto:a%3Fcc%3Dboss@example.com"},   // legal, but not a query here
        {"50%off&more#x@example.com", "mailto:50%25off%26more%23x@example.com"},
        {"a@localhost", "mailto:a@localhost"},
        {"", nullptr},
        {"no-at-sign.example.com", nullptr},
        {"a@b@example.com", nullptr},
        {"@example.com", nullptr},
        {"a@", nullptr},
        {"a b@example.com", nullptr},
        {"a@example.com?subject=hi&body=x", nullptr},
        {"a@example.com\r\nBcc: x@y.z", nullptr},
        {".a@example.com", nullptr},
        {"a..b@example.com", nullptr},
        {"a@-example.com", nullptr},
        {"a@example..com", nullptr},
        {"张三@example.com", nullptr},
        {"a@例子.中国", nullptr},
        {"<null>", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const auto got = mailtoAddress(c.given);
        if (!c.want) {
            EXPECT_FALSE(got) << *got;
            continue;
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.want);
    }
    EXPECT_FALSE(mailtoAddress(std::string(65, 'a') + "@example.com"));   // local part over 64
    EXPECT_TRUE(mailtoAddress(std::string(64, 'a') + "@example.com"));
}

TEST(RecoveryAddress, TelTakesOneNumber) {
    struct Case {
        const char* given;
        const char* want;
    };
    const Case cases[] = {
        {"13812345678", "tel:13812345678"},
        {"138****5678", "tel:138****5678"},   // the server's masked hint
        {"+86-10-6552.0000", "tel:+86-10-6552.0000"},
        {"(010)12345678", "tel:(010)12345678"},
        {"*100#", "tel:*100%23"},
        {"", nullptr},
        {"+", nullptr},
        {"---", nullptr},
        {"138 1234 5678", nullptr},
        {"10086;phone-context=evil", nullptr},
        {"10086?x=1", nullptr},
        {"1+2", nullptr},
        {"１３８", nullptr},   // full-width digits
        {"<null>", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const auto got = telAddress(c.given);
        if (!c.want) {
            EXPECT_FALSE(got) << *got;
            continue;
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.want);
    }
    EXPECT_FALSE(telAddress(std::string(33, '1')));
}

}  // namespace
}  // namespace screens::account
