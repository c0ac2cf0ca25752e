// Every numbered call over loopback HTTP answers with the keys its screen reads.
#include "ServerFixture.h"

#include <set>

namespace content_server::testing {
namespace {

using CallsTest = ServerTest;

// Logging in first gives every call a real token. Each case pairs a call number, the data sent as
// its json, and the reply keys that call's reader needs. Call 983 appears twice, and the expected
// keys show that an email alone gets a status and message instead of the related-resource list.
TEST_F(CallsTest, EveryCallAnswersWithTheKeysItsReaderUses) {
    const std::string token = login("zhangsan", kMd5Of123456);
    ASSERT_FALSE(token.empty());
    struct Case {
        int call;
        // Case 975 sends null here rather than an object.
        Json data;
        std::vector<const char*> keys;
    };
    const Case cases[] = {
        {902, {{"sys_type", "16"}, {"version", "1.0.0"}}, {"status", "info", "address"}},
        {923, {{"old_pwd", kMd5Of123456}, {"new_pwd", kMd5Of123456}}, {"status", "message"}},
        {924, {{"account", "zhangsan"}}, {"status", "message", "email", "mobile"}},
        {928, {{"content", "希望增加离线下载"}, {"contact", "qq 12345"}}, {"status"}},
        {929, {{"account", "newcomer"}, {"pwd", kMd5OfAbc}, {"email", "n@example.com"}, {"mobile", ""}},
         {"status", "message"}},
        {953, {{"id", 201}, {"pageno", 1}, {"pagesize", "20"}}, {"status", "nextpage", "cmts", "mycmt"}},
        {954, {{"id", 202}, {"content", "好课"}}, {"status"}},
        {955, {{"cmid", 1}, {"content", "改"}}, {"status"}},
        {956, {{"cmid", 999999}}, {"status"}},
        {957, {{"cmid", 1}, {"up", "1"}}, {"status"}},
        {975, nullptr, {"status", "type"}},
        {978, {{"columns", "4"}, {"year", "2014"}}, {"status", "etimes"}},
        {979, {{"systype", "16"}}, {"status", "title", "logo", "columns"}},
        {980, {{"columnid", 3}, {"pageNo", 1}, {"pageSize", "20"}, {"timeStamp", 1402000000.5}},
         {"status", "nextpage", "resource", "cxml"}},
        {981, {{"id", 201}}, {"status"}},
        {982, {{"columns", "4"}, {"keyword", ""}, {"octime", ""}, {"etime", ""}}, {"status", "resource"}},
        {983, {{"pageNo", "1"}, {"pageSize", "20"}, {"id", 201}}, {"status", "count", "nextpage", "resource"}},
        {983, {{"email", "someone@example.com"}}, {"status", "message"}},
        {984, {{"pageNO", "1"}, {"pageSize", "20"}, {"keyword", "唐"}}, {"status", "nextpage", "resource"}},
        {989, {{"columnId", ""}, {"flag", "1"}}, {"status", "resource", "resumes"}},
        {990, {{"userName", "lisi"}, {"password", "bad"}}, {"status", "message"}},
        {992, {{"columnId", 41}, {"pageSize", "40"}, {"pageNo", "1"}}, {"status", "resource"}},
        {993, {{"type", 3}, {"id", 201}, {"pageNo", "1"}, {"pageSize", "20"}},
         {"status", "count", "nextpage", "resource"}},
        {994, {{"columnId", 31}, {"id", 3}, {"pageNo", 1}, {"pageSize", "20"}},
         {"status", "nextpage", "resource", "cxml"}},
    };
    for (const Case& c : cases) {
        // Both traces are kept so a failure names the call and the exact data sent.
        SCOPED_TRACE(c.call);
        SCOPED_TRACE(c.data.dump());
        const Json reply = call(c.call, c.data, token);
        ASSERT_TRUE(reply.is_object());
        // Every reply, error or not, must carry an integer status. The keys are checked only with
        // contains, so a null or empty value still counts as present.
        ASSERT_TRUE(reply["status"].is_number_integer());
        for (const char* key : c.keys) EXPECT_TRUE(reply.contains(key)) << key;
    }
}

TEST_F(CallsTest, ResourceRowsCarryTheDictionaryTheListReads) {
    const Json reply = call(980, {{"columnid", 2}, {"pageNo", 1}, {"pageSize", "20"}});
    ASSERT_EQ(reply["status"], 0);
    // The first row of column 2, whose resourceUrl must be absolute: the server's base URL
    // followed by the resource's relative path.
    const Json& row = reply["resource"][0];
    for (const char* key : {"id", "type", "title", "info", "author", "created", "length", "up", "imgUrl2", "resourceUrl"})
        EXPECT_TRUE(row.contains(key)) << key;
    EXPECT_TRUE(row["id"].is_number_integer());
    EXPECT_TRUE(row["type"].is_number_integer());
    EXPECT_EQ(row["resourceUrl"], server_->baseUrl() + "res/video/1/index.xml");
    EXPECT_FALSE(row.contains("column"));   // catalogue placement stays inside the server

    // The data set's odd rows: empty, null and missing authors; empty, null and one-letter thumbnails.
    bool emptyAuthor = false, nullAuthor = false, missingAuthor = false;
    // Column 2 holds 21 rows, more than one page of 20, so both pages are scanned for the odd
    // rows.
    for (int page : {1, 2}) {
        for (const Json& r : listOf(call(980, {{"columnid", 2}, {"pageNo", page}, {"pageSize", "20"}}), "resource")) {
            // The three flags tell apart an empty string, a JSON null and an absent key; all three
            // must turn up somewhere.
            emptyAuthor |= r.contains("author") && r["author"] == "";
            nullAuthor |= r.contains("author") && r["author"].is_null();
            missingAuthor |= !r.contains("author");
        }
    }
    EXPECT_TRUE(emptyAuthor && nullAuthor && missingAuthor);
    std::set<std::string> thumbnails;
    // Each thumbnail is sorted into "missing", "null" or its first character. An empty string
    // yields "" through substr(0, 1), and the one-letter thumbnail here is "x".
    for (const Json& r : listOf(call(980, {{"columnid", 1}, {"pageNo", 1}}), "resource"))
        thumbnails.insert(r.contains("imgUrl2") ? (r["imgUrl2"].is_null() ? "null" : r["imgUrl2"].get<std::string>().substr(0, 1)) : "missing");
    EXPECT_TRUE(thumbnails.count("") && thumbnails.count("null") && thumbnails.count("x"));
}

TEST_F(CallsTest, ListsPageByTwentyWithNextPage) {
    struct Case {
        int column;
        Json page;   // sent as a number or as a text
        size_t rows;
        int nextpage;
    };
    // Traced for column 2 (21 rows): page 1 gives 20 rows and nextpage 1, page "2" the last row
    // and nextpage 0, and page 3 none. Column 3 holds exactly 20, so a full page alone does not
    // set nextpage.
    const Case cases[] = {
        {2, 1, 20, 1}, {2, "2", 1, 0}, {2, 3, 0, 0},   // 21 rows
        {3, "1", 20, 0},                              // exactly 20
        {1, 1, 7, 0},                                 // news: 7, enough for a footer
        {5, 1, 6, 0},                                 // 6: no footer
        {8, 1, 4, 0},                                 // courseware
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.column) + " page " + c.page.dump());
        const Json reply = call(980, {{"columnid", c.column}, {"pageNo", c.page}, {"pageSize", "20"}});
        ASSERT_EQ(reply["status"], 0);
        EXPECT_EQ(reply["resource"].size(), c.rows);
        EXPECT_EQ(reply["nextpage"], c.nextpage);
    }
    // The column list must offer a column of type 10, the column with id 4, and one whose cflag is
    // 1; the calls below read those columns.
    const Json news = call(979, {{"systype", "16"}});
    bool hasNews = false, hasFootprint = false, hasTree = false;
    for (const Json& column : news["columns"]) {
        hasNews |= column["type"] == 10;
        hasFootprint |= column["id"] == 4;
        hasTree |= column["cflag"] == 1;
    }
    EXPECT_TRUE(hasNews && hasFootprint && hasTree);
}

TEST_F(CallsTest, TreeMenuColumnsSendTheirTreeAndNodesFilterTheirRows) {
    const Json column = call(980, {{"columnid", 3}, {"pageNo", 1}});
    const Json& tree = column["cxml"]["tree"];
    // Every node in one flat array, each parent before its children: 31 (311, 312), 32 (321, 322), 33.
    ASSERT_EQ(tree.size(), 7u) << tree.dump();
    EXPECT_EQ(tree[0], Json({{"id", 31}, {"pid", 0}, {"name", "古典文学"}}));
    EXPECT_EQ(tree[1], Json({{"id", 311}, {"pid", 31}, {"name", "诗词"}}));
    EXPECT_EQ(tree[6]["id"], 33);
    for (const Json& node : tree) EXPECT_FALSE(node.contains("tree"));
    // Call 994 sends the same tree as 980 does for column 3, and a column without a tree sends no
    // cxml key at all.
    EXPECT_EQ(call(994, {{"columnId", 31}, {"id", 3}, {"pageNo", 1}})["cxml"], column["cxml"]);
    EXPECT_FALSE(call(980, {{"columnid", 2}, {"pageNo", 1}}).contains("cxml"));

    // Node 31 holds its children 311 and 312; node 311 only its own rows.
    const size_t classics = call(994, {{"columnId", "31"}, {"id", 3}, {"pageNo", 1}})["resource"].size();
    const size_t poems = call(994, {{"columnId", 311}, {"id", "3"}, {"pageNo", 1}})["resource"].size();
    const size_t novels = call(994, {{"columnId", 312}, {"id", 3}, {"pageNo", 1}})["resource"].size();
    EXPECT_GT(poems, 0u);
    EXPECT_GT(novels, 0u);
    // Node 31's count equals its two children's counts summed, so in this data 31 has no rows of
    // its own.
    EXPECT_EQ(classics, poems + novels);
    // A node id that exists nowhere gives an empty list.
    EXPECT_EQ(call(994, {{"columnId", 999}, {"id", 3}, {"pageNo", 1}})["resource"].size(), 0u);
}

TEST_F(CallsTest, SearchReadsPageNoInEitherCaseAndItsFilters) {
    const Json first = call(984, {{"pageNo", "1"}, {"pageSize", "20"}});
    EXPECT_EQ(first["resource"].size(), 20u);
    EXPECT_EQ(first["nextpage"], 1);
    // The second page is asked for with "pageNO" and a number. A different first id shows the key
    // was read rather than defaulting to page 1.
    const Json second = call(984, {{"pageNO", 2}, {"pageSize", "20"}});
    EXPECT_FALSE(second["resource"].empty());
    EXPECT_NE(first["resource"][0]["id"], second["resource"][0]["id"]);

    // Each filter must keep only matching rows: an empty keyword filters nothing by itself, and
    // examineYear matches the year that starts created.
    for (const Json& row : listOf(call(984, {{"pageNO", "1"}, {"pageSize", "20"}, {"type", 5}, {"keyword", ""}}), "resource"))
        EXPECT_EQ(row["type"], 5);
    for (const Json& row : listOf(call(984, {{"pageNO", "1"}, {"pageSize", "20"}, {"author", "林晓华"}}), "resource"))
        EXPECT_EQ(row["author"], "林晓华");
    for (const Json& row : listOf(call(984, {{"pageNO", "1"}, {"pageSize", "20"}, {"examineYear", 2013}}), "resource"))
        EXPECT_TRUE(row["created"].get<std::string>().starts_with("2013"));
    // A title matching nothing is still status 0, with an empty list.
    const Json none = call(984, {{"pageNO", "1"}, {"pageSize", "20"}, {"title", "不存在的书名"}});
    EXPECT_EQ(none["status"], 0);
    EXPECT_TRUE(none["resource"].empty());
}

TEST_F(CallsTest, RelatedResourcesAndPeopleCountAndPage) {
    const Json related = call(983, {{"pageNo", "1"}, {"pageSize", "20"}, {"id", 201}});
    // Resource 201's related rows fill exactly one page: a count of 20, 20 rows, and no next page.
    EXPECT_EQ(related["count"], 20);
    EXPECT_EQ(related["resource"].size(), 20u);
    EXPECT_EQ(related["nextpage"], 0);
    const Json& row = related["resource"][0];
    for (const char* key : {"title", "type", "author", "rate", "coursewareId", "resourceUrl"}) EXPECT_TRUE(row.contains(key));
    EXPECT_TRUE(row["rate"].is_string());

    const Json filtered = call(983, {{"pageNo", 1}, {"pageSize", "20"}, {"id", 201}, {"type", 9}});
    // The type filter narrows count itself to 3, not only the rows sent.
    EXPECT_EQ(filtered["count"], 3);
    for (const Json& r : filtered["resource"]) EXPECT_EQ(r["type"], 9);

    // A resource that names its relations: across columns, in its order, over two pages.
    const Json named = call(983, {{"pageNo", "1"}, {"pageSize", "20"}, {"id", 203}});
    EXPECT_EQ(named["count"], 22);
    EXPECT_EQ(named["nextpage"], 1);
    ASSERT_EQ(named["resource"].size(), 20u);
    EXPECT_EQ(named["resource"][0]["coursewareId"], 504);
    EXPECT_FALSE(named["resource"][0].contains("related"));
    const Json second = call(983, {{"pageNo", 2}, {"pageSize", "20"}, {"id", 203}});
    EXPECT_EQ(second["nextpage"], 0);
    ASSERT_EQ(second["resource"].size(), 2u);
    EXPECT_EQ(second["resource"][1]["coursewareId"], 613);
    EXPECT_EQ(call(983, {{"pageNo", "1"}, {"pageSize", "20"}, {"id", 203}, {"type", 5}})["count"], 3);

    // People for resource 201 fit in one page of 12, while 202 has none.
    const Json people = call(993, {{"type", 3}, {"id", 201}, {"pageNo", "1"}, {"pageSize", "20"}});
    EXPECT_EQ(people["count"], 12);
    EXPECT_EQ(people["resource"].size(), 12u);
    for (const char* key : {"id", "type", "title", "info", "imgUrl", "imgUrl2", "resourceUrl"})
        EXPECT_TRUE(people["resource"][0].contains(key));
    EXPECT_EQ(call(993, {{"type", 3}, {"id", 202}, {"pageNo", 1}})["count"], 0);
}

TEST_F(CallsTest, FootprintPlacesDatesAndResumes) {
    const Json all = call(982, {{"columns", "4"}, {"keyword", ""}, {"octime", ""}, {"etime", ""}});
    ASSERT_GE(all["resource"].size(), 3u);
    std::string previous;
    for (const Json& place : all["resource"]) {
        for (const char* key : {"latitude", "longitude", "ocaddr", "info"}) EXPECT_TRUE(place.contains(key));
        // The first place compares against the empty string, which every date passes.
        EXPECT_GE(place["octime"].get<std::string>(), previous);   // lines join places in date order
        previous = place["octime"];
        // Inside the map server's town (its 16 x 16 blocks around the centre), so the pins stand on
        // its streets.
        EXPECT_TRUE(place["latitude"] > 39.8526 && place["latitude"] < 39.9658) << place["ocaddr"];
        EXPECT_TRUE(place["longitude"] > 116.3446 && place["longitude"] < 116.4916) << place["ocaddr"];
        for (const Json& info : place["info"])
            for (const char* key : {"title", "imgUrl", "imgUrl3", "resourceUrl", "type", "id", "octime"})
                EXPECT_TRUE(info.contains(key)) << key;
    }
    // A date in octime, an addr text and a keyword each narrow the places; an unmatched keyword
    // leaves none.
    const Json byDate = call(982, {{"columns", "4"}, {"keyword", ""}, {"octime", "2014-04-20"}, {"etime", ""}});
    ASSERT_EQ(byDate["resource"].size(), 1u);
    EXPECT_EQ(byDate["resource"][0]["ocaddr"], "明都·碑林博物馆");
    const Json byPlace = call(982, {{"columns", "4"}, {"keyword", ""}, {"octime", ""}, {"etime", ""}, {"addr", "草堂"}});
    EXPECT_EQ(byPlace["resource"].size(), 1u);
    EXPECT_TRUE(call(982, {{"columns", "4"}, {"keyword", "无此地"}, {"octime", ""}, {"etime", ""}})["resource"].empty());

    const Json dates = call(978, {{"columns", "4"}, {"year", "2014"}});
    // There is one 2014 date per place found above, and none for 2013.
    EXPECT_EQ(dates["etimes"].size(), all["resource"].size());
    EXPECT_TRUE(call(978, {{"columns", "4"}, {"year", "2013"}})["etimes"].empty());

    const Json first = call(989, {{"columnId", ""}, {"flag", "1"}});
    ASSERT_EQ(first["resumes"].size(), 3u);
    // Asking with the second resume's id must change the resources sent with it.
    const Json second = call(989, {{"columnId", first["resumes"][1]["id"]}, {"flag", "1"}});
    EXPECT_NE(first["resource"], second["resource"]);
    const Json resume = call(992, {{"columnId", "41"}, {"pageSize", "40"}, {"pageNo", "1"}});
    ASSERT_FALSE(resume["resource"].empty());
    for (const char* key : {"title", "imgUrl3", "type", "created", "id", "resourceUrl"})
        EXPECT_TRUE(resume["resource"][0].contains(key));
    // Column 43 gives an empty list under the same paging.
    EXPECT_TRUE(call(992, {{"columnId", 43}, {"pageSize", "40"}, {"pageNo", "1"}})["resource"].empty());
}

TEST_F(CallsTest, VersionCheckNamesANewerVersionOnly) {
    // Versions compare part by part as numbers: 1.10 counts as after 1.2, and 1.2.0 is not older
    // than what is offered, so only 1.0.0 and 0.9 get info.
    EXPECT_TRUE(call(902, {{"sys_type", "16"}, {"version", "1.0.0"}}).contains("info"));
    EXPECT_FALSE(call(902, {{"sys_type", "16"}, {"version", "1.10"}}).contains("info"));   // 1.10 is after 1.2
    EXPECT_FALSE(call(902, {{"sys_type", "16"}, {"version", "1.2.0"}}).contains("info"));
    // The version call's own path has two "&" before the token.
    auto reply = client()->Post(escapeIllegal("/mobile.json?call=902&&token=x&json={\"sys_type\":\"16\",\"version\":\"0.9\"}"));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(Json::parse(reply->body).contains("info"));
}

TEST_F(CallsTest, ResourcePraiseCounts) {
    // The praise count is read before and after two praises of 201, one with a numeric id and one
    // with a text id, so it must rise by exactly 2. An unknown id gives a non-zero status.
    const int before = call(980, {{"columnid", 2}, {"pageNo", 1}})["resource"][0]["up"];
    EXPECT_EQ(call(981, {{"id", 201}})["status"], 0);
    EXPECT_EQ(call(981, {{"id", "201"}})["status"], 0);
    EXPECT_EQ(call(980, {{"columnid", 2}, {"pageNo", 1}})["resource"][0]["up"], before + 2);
    EXPECT_NE(call(981, {{"id", 424242}})["status"], 0);
}

TEST_F(CallsTest, RefusesUnknownCallsAndDataThatIsNotAnObject) {
    // Status 99 answers an unknown call number and also a query with no call. Status 98 answers
    // json that parses but is an array.
    EXPECT_EQ(call(977, Json::object())["status"], 99);
    auto reply = client()->Post(escapeIllegal("/mobile.json?call=979&token=x&json=[1,2]"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(Json::parse(reply->body)["status"], 98);
    reply = client()->Post("/mobile.json?token=x&json=%7B%7D");
    ASSERT_TRUE(reply);
    EXPECT_EQ(Json::parse(reply->body)["status"], 99);
}

}  // namespace
}  // namespace content_server::testing
