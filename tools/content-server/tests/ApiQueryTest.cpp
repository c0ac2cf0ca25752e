#include "ApiQuery.h"

#include <gtest/gtest.h>

namespace content_server {
namespace {

TEST(ApiQuery, TakesTheJsonRawAfterTheFirstJsonKey) {
    struct Case {
        const char* query;
        int call;
        const char* token;
        const char* json;
    };
    const Case cases[] = {
        // The app leaves "&", "=", "+", ":", "," and "/" raw inside the json.
        {"call=954&token=t1&json={\"content\":\"a&b=c+d/e,f:g\"}", 954, "t1", "{\"content\":\"a&b=c+d/e,f:g\"}"},
        // A careful client escapes everything; "+" is "%2B" and "#" is "%23".
        {"call=954&token=t1&json=%7B%22content%22%3A%22a%26b%3Dc%2Bd%20%23x%22%7D", 954, "t1",
         "{\"content\":\"a&b=c+d #x\"}"},
        // Chinese arrives as UTF-8 escapes.
        {"call=928&token=t&json={%22content%22:%22%E4%B8%AD%E6%96%87%22}", 928, "t", "{\"content\":\"中文\"}"},
        // A json text that itself holds "&json=" keeps it.
        {"call=928&token=t&json={\"content\":\"x&json=y\"}", 928, "t", "{\"content\":\"x&json=y\"}"},
        {"call=902&&token=t2&json={}", 902, "t2", "{}"},
        {"call=975&token=t&json=(null)", 975, "t", "{}"},
        {"call=975&token=t&json=", 975, "t", "{}"},
        {"call=975&token=t", 975, "t", "{}"},
        {"token=t&call=979&json={\"systype\":\"16\"}", 979, "t", "{\"systype\":\"16\"}"},
        // A stray "%" that starts no escape is kept as it is.
        {"call=954&token=t&json={\"content\":\"100%\"}", 954, "t", "{\"content\":\"100%\"}"},
        {"call=954&token=t&json={\"content\":\"5%zz\"}", 954, "t", "{\"content\":\"5%zz\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        std::string error;
        const auto parsed = parseApiQuery(c.query, error);
        ASSERT_TRUE(parsed) << error;
        EXPECT_EQ(parsed->call, c.call);
        EXPECT_EQ(parsed->token, c.token);
        EXPECT_EQ(parsed->json, c.json);
    }
}

TEST(ApiQuery, RefusesAQueryWithoutANumericCall) {
    for (const char* query : {"", "token=t&json={}", "call=&token=t", "call=9x2&token=t", "json=call=902"}) {
        SCOPED_TRACE(query);
        std::string error;
        EXPECT_FALSE(parseApiQuery(query, error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace content_server
