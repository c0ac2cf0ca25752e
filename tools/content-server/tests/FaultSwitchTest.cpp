/*
 * Tests parse fault switches, either as a command-line text "target:key,key=value,…" or as a JSON
 * object, into a target and a Fault, and refuse malformed or conflicting ones in both forms. They
 * also check that a running server ends the program when handed a conflicting fault. Last come
 * FaultTable's lookup order and how a fault with a use count wears out, as seen through take.
 */
#include "FaultTable.h"

#include <gtest/gtest.h>

#include <functional>

namespace content_server {
namespace {

// The target runs up to the colon and the keys follow, comma-separated. Bare keys such as gzip and
// reset set flags, and valued keys map onto differently named fields: delay to delayMs, status to
// httpStatus, trickle to trickleMs.
TEST(FaultSwitch, ReadsEveryKeyOfTheCommandLineForm) {
    std::string error;
    const auto parsed = parseFaultSwitch("990:delay=250,status=500,gzip,reset,trickle=2000,times=3", error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->first, "990");
    const Fault& f = parsed->second;
    EXPECT_EQ(f.delayMs, 250);
    EXPECT_EQ(f.httpStatus, 500);
    EXPECT_TRUE(f.gzip && f.reset);
    EXPECT_EQ(f.trickleMs, 2000);
    EXPECT_EQ(f.times, 3);
    struct Case {
        const char* text;
        std::function<bool(const Fault&)> read;
    };
    // These faults are parsed one at a time because drop, redirect, notjson and empty each
    // conflict with some other key below. The target is a path here, and "/res/" ends at the colon
    // before the keys.
    const Case alone[] = {
        {"/res/:drop", [](const Fault& f) { return f.drop; }},
        {"/res/:redirect=2", [](const Fault& f) { return f.redirectHops == 2; }},
        {"/res/:notjson", [](const Fault& f) { return f.notJson; }},
        {"/res/:empty,gzip", [](const Fault& f) { return f.emptyBody && f.gzip; }},
    };
    for (const Case& c : alone) {
        SCOPED_TRACE(c.text);
        const auto one = parseFaultSwitch(c.text, error);
        ASSERT_TRUE(one) << error;
        EXPECT_EQ(one->first, "/res/");
        EXPECT_TRUE(c.read(one->second));
    }
}

// Two faults of which one would hide the other are refused in both forms, never half taken.
TEST(FaultSwitch, RefusesFaultsThatCannotShowTogether) {
    // Each pair is given once per form; the JSON form spells its keys as Fault's fields
    // (trickleMs, notJson, emptyBody) but uses "status" and "redirect".
    struct Case {
        const char* commandLine;
        const char* json;
    };
    const Case cases[] = {
        {"990:drop,status=500", R"({"drop":true,"status":500})"},
        {"990:drop,trickle=5", R"({"drop":true,"trickleMs":5})"},
        {"990:drop,redirect=1", R"({"drop":true,"redirect":1})"},
        {"990:redirect=1,notjson", R"({"redirect":1,"notJson":true})"},
        {"990:redirect=1,reset", R"({"redirect":1,"reset":true})"},
        {"990:status=404,notjson", R"({"status":404,"notJson":true})"},
        {"990:notjson,empty", R"({"notJson":true,"emptyBody":true})"},
        {"990:empty,reset", R"({"emptyBody":true,"reset":true})"},
        {"990:empty,trickle=5", R"({"emptyBody":true,"trickleMs":5})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        std::string error;
        EXPECT_FALSE(parseFaultSwitch(c.commandLine, error));
        EXPECT_FALSE(error.empty());
        // Cleared so the next check sees only parseFault's own message rather than the one left by
        // parseFaultSwitch.
        error.clear();
        EXPECT_FALSE(parseFault(c.json, error));
        EXPECT_FALSE(error.empty());
    }
    // Pairs that do not hide each other are accepted, including a conflicting flag set to false:
    // drop with notJson false parses.
    for (const char* json : {R"({"drop":true,"delayMs":5,"times":1})", R"({"redirect":2,"delayMs":5})",
                             R"({"status":500,"gzip":true,"reset":true,"trickleMs":5})", R"({"emptyBody":true,"gzip":true})",
                             R"({"drop":true,"notJson":false})"}) {
        SCOPED_TRACE(json);
        std::string error;
        EXPECT_TRUE(parseFault(json, error)) << error;
    }
}

// Numbers are checked in full before they are narrowed (4294967396 is 100 in 32 bits, and
// 4294967700 is 404), and only the statuses on offer are taken.
TEST(FaultSwitch, RefusesMalformedSwitches) {
    // Refused in turn: a missing colon, an empty target, a key without value, a non-number,
    // statuses not on offer (200, 503, 302), an unknown key, zero times, negatives, values that
    // wrap in 32 bits, and a trickle above 600000 ms.
    for (const char* parsed : {"990", ":delay=1", "990:delay", "990:delay=x", "990:status=200", "990:volume=3",
                             "990:times=0", "990:delay=-5", "990:delay=4294967396", "990:status=4294967700",
                             "990:status=503", "990:status=302", "990:times=4294967297", "990:trickle=-1",
                             "990:trickle=600001"}) {
        SCOPED_TRACE(parsed);
        std::string error;
        EXPECT_FALSE(parseFaultSwitch(parsed, error));
        EXPECT_FALSE(error.empty());
    }
    // The JSON form also refuses a non-object and numbers given as text, fractions, 1e30 or the
    // largest 64-bit value. It refuses 5.0 for trickleMs too, so a whole number written with a
    // decimal point is not taken.
    for (const char* json : {"[1]", R"({"status":42})", R"({"delayMs":4294967396})", R"({"status":4294967700})",
                             R"({"status":503})", R"({"status":1e30})", R"({"delayMs":18446744073709551615})",
                             R"({"redirect":"many"})", R"({"times":4294967297})", R"({"delayMs":1.5})",
                             R"({"delayMs":"5"})", R"({"trickleMs":5.0})", R"({"times":"2"})"}) {
        SCOPED_TRACE(json);
        std::string error;
        EXPECT_FALSE(parseFault(json, error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    const auto fine = parseFault(R"({"status":404,"delayMs":250,"times":2})", error);
    ASSERT_TRUE(fine) << error;
    EXPECT_EQ(fine->httpStatus, 404);
    EXPECT_EQ(fine->delayMs, 250);
    EXPECT_EQ(fine->times, 2);
}

// The JSON form names its keys as Fault does; the command line's names (or any misspelling) set
// nothing there, so they are refused by name rather than taken as a fault of none.
TEST(FaultSwitch, TheJsonFormRefusesKeysItDoesNotKnow) {
    // Each error must quote the offending key. Besides command-line names (notjson, empty, delay),
    // a known flag given a non-boolean (1, "yes", null) is refused by name.
    struct Case { const char* json; const char* named; };
    const Case refused[] = {
        {R"({"target":"990","notjson":true})", "\"notjson\""}, {R"({"empty":true})", "\"empty\""},
        {R"({"delay":200})", "\"delay\""},                     {R"({"drop":1})", "\"drop\""},
        {R"({"gzip":"yes"})", "\"gzip\""},                     {R"({"reset":null})", "\"reset\""},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.json);
        std::string error;
        EXPECT_FALSE(parseFault(c.json, error));
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
    std::string error;
    // Every key the JSON form knows, including target, is accepted together. A redirect of 0 sits
    // beside reset without the conflict that redirect=1 with reset raises.
    const auto every = parseFault(R"({"target":"990","delayMs":5,"redirect":0,"status":500,"times":3,"drop":false,)"
                                  R"("notJson":false,"emptyBody":false,"gzip":true,"reset":true,"trickleMs":7})", error);
    ASSERT_TRUE(every) << error;
    EXPECT_TRUE(every->gzip && every->reset);
    EXPECT_FALSE(every->drop || every->notJson || every->emptyBody);
    EXPECT_EQ(every->delayMs, 5);
    EXPECT_EQ(every->httpStatus, 500);
    EXPECT_EQ(every->trickleMs, 7);
    EXPECT_EQ(every->times, 3);
}

// In process, a test asking for such a fault is told so at once, by the end of its program.
TEST(FaultSwitchDeathTest, SettingFaultsThatCannotShowTogetherEndsTheProgramSayingWhy) {
    // The server is started with test options, and then a conflicting fault is set on call 990.
    // The death message must name the target and the first clashing key; if start failed, nothing
    // dies and the test fails.
    EXPECT_DEATH(
        {
            std::string error;
            const auto server = ContentServer::start(ContentServerOptions::forTests(), error);
            if (server) server->setFault("990", Fault{.drop = true, .httpStatus = 500});
        },
        "990 cannot be had: drop");
}

// Call "990" has its own entry, so 990 gets 4 while 979 falls to the wildcard's 1. With no call,
// "/res/book/1/index.xml" matches both path prefixes and the longer "/res/book/" wins with 3,
// while "/res/km/…" gets "/res/" with 2.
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
    // After clear, even the call's own entry and the wildcard are gone, so take finds nothing.
    table.clear();
    EXPECT_FALSE(table.take("990", "/mobile.json"));
}

// Each take uses one of the fault's times: with 2, the first two takes return it and the third
// finds none.
TEST(FaultTable, AFaultWithTimesWearsOut) {
    FaultTable table;
    table.set("981", Fault{.httpStatus = 500, .times = 2});
    EXPECT_TRUE(table.take("981", "/mobile.json"));
    EXPECT_TRUE(table.take("981", "/mobile.json"));
    EXPECT_FALSE(table.take("981", "/mobile.json"));
}

}  // namespace
}  // namespace content_server
