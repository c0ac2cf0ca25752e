#include "FaultTable.h"

#include <gtest/gtest.h>

namespace content_server {
namespace {

TEST(FaultSwitch, ReadsEveryKeyOfTheCommandLineForm) {
    std::string error;
    const auto parsed = parseFaultSwitch("990:delay=250,drop,redirect=2,status=500,notjson,empty,gzip,reset,times=3", error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->first, "990");
    const Fault& f = parsed->second;
    EXPECT_EQ(f.delayMs, 250);
    EXPECT_TRUE(f.drop && f.notJson && f.emptyBody && f.gzip && f.reset);
    EXPECT_EQ(f.redirectHops, 2);
    EXPECT_EQ(f.httpStatus, 500);
    EXPECT_EQ(f.times, 3);
}

TEST(FaultSwitch, RefusesMalformedSwitches) {
    for (const char* parsed : {"990", ":delay=1", "990:delay", "990:delay=x", "990:status=200", "990:volume=3",
                             "990:times=0", "990:delay=-5"}) {
        SCOPED_TRACE(parsed);
        std::string error;
        EXPECT_FALSE(parseFaultSwitch(parsed, error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_FALSE(parseFault("[1]", error));
    EXPECT_FALSE(parseFault("{\"status\":42}", error));
}

TEST(FaultTable, PrefersTheCallThenTheLongestPathThenTheWildcard) {
    FaultTable table;
    table.set("*", Fault{.delayMs = 1});
    table.set("/res/", Fault{.delayMs = 2});
    table.set("/res/book/", Fault{.delayMs = 3});
    table.set("990", Fault{.delayMs = 4});
    EXPECT_EQ(table.take("990", "/mobile.json")->delayMs, 4);
    EXPECT_EQ(table.take("979", "/mobile.json")->delayMs, 1);
    EXPECT_EQ(table.take("", "/res/book/1/index.xml")->delayMs, 3);
    EXPECT_EQ(table.take("", "/res/km/1/index.xml")->delayMs, 2);
    table.clear();
    EXPECT_FALSE(table.take("990", "/mobile.json"));
}

TEST(FaultTable, AFaultWithTimesWearsOut) {
    FaultTable table;
    table.set("981", Fault{.httpStatus = 500, .times = 2});
    EXPECT_TRUE(table.take("981", "/mobile.json"));
    EXPECT_TRUE(table.take("981", "/mobile.json"));
    EXPECT_FALSE(table.take("981", "/mobile.json"));
}

}  // namespace
}  // namespace content_server
