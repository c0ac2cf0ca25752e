// Resource documents, images and the HLS video are served with their types and links.
#include "ServerFixture.h"

#include <set>

namespace content_server::testing {
namespace {

using ResourceFilesTest = ServerTest;

// Each case checks three things for one path: a 200, the exact Content-Type string including any
// charset suffix, and the body's leading bytes. starts_with with a C string compares only up to
// its first NUL, so no expected prefix may contain one.
TEST_F(ResourceFilesTest, ServesEachKindOfFileWithItsType) {
    struct Case {
        const char* path;
        const char* type;
        const char* startsWith;
    };
    const Case cases[] = {
        {"/res/book/1/index.xml", "application/xml; charset=utf-8", "<?xml"},
        {"/res/book/1/p1.xhtml", "application/xhtml+xml; charset=utf-8", "<?xml"},
        {"/phone/index.html", "text/html; charset=utf-8", "<!DOCTYPE html>"},
        {"/res/km/1/map.json", "application/json; charset=utf-8", "{"},
        {"/res/video/1/index.xml", "application/xml; charset=utf-8", "<?xml"},
        {"/media/hls/lesson.m3u8", "application/vnd.apple.mpegurl", "#EXTM3U"},
        {"/media/hls/lesson0.ts", "video/mp2t", "G"},             // MPEG-TS sync byte 0x47
        {"/media/img/logo.jpg", "image/jpeg", "\xFF\xD8\xFF"},
        {"/media/img/column-1.png", "image/png", "\x89PNG\r\n\x1A\n"},
        {"/media/img/broken.jpg", "image/jpeg", "this file"},     // undecodable on purpose
    };
    auto http = client();
    for (const Case& c : cases) {
        // The path is added to any failure message, so a failing case can be told apart from the
        // others in the loop.
        SCOPED_TRACE(c.path);
        auto reply = http->Get(c.path);
        // An ASSERT inside the loop ends the whole test when the connection itself fails, because
        // reply is dereferenced just below.
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->get_header_value("Content-Type"), c.type);
        EXPECT_TRUE(reply->body.starts_with(c.startsWith));
    }
}

// A Range gets 206 with that part and its Content-Range; an end past the file stops at its last
// byte; a range that starts past the file gets 416 with the size; an error page goes whole.
TEST_F(ResourceFilesTest, RangesGetPartialContent) {
    auto http = client();
    // The whole file, fetched without a Range, is the reference that every expected slice is cut
    // from, so the cases fit whatever size the image has. It must be longer than 5 bytes for the
    // suffix case.
    const std::string whole = http->Get("/media/img/logo.jpg")->body;
    const size_t size = whole.size();
    // For a 1000-byte file, last is "999" and total is "/1000". So "bytes=10-" expects "bytes
    // 10-999/1000", and "bytes=-5" expects "bytes 995-999/1000".
    const std::string last = std::to_string(size - 1);
    const std::string total = "/" + std::to_string(size);
    struct Case {
        std::string range;
        int status;
        std::string contentRange;
        std::string body;
    };
    const Case cases[] = {
        {"bytes=0-9", 206, "bytes 0-9" + total, whole.substr(0, 10)},
        {"bytes=10-", 206, "bytes 10-" + last + total, whole.substr(10)},
        {"bytes=-5", 206, "bytes " + std::to_string(size - 5) + "-" + last + total, whole.substr(size - 5)},
        {"bytes=0-999999", 206, "bytes 0-" + last + total, whole},
        {"bytes=" + std::to_string(size) + "-", 416, "bytes */" + std::to_string(size), ""},
        {"bytes=" + std::to_string(size + 100) + "-" + std::to_string(size + 200), 416, "bytes */" + std::to_string(size), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        auto reply = http->Get("/media/img/logo.jpg", httplib::Headers{{"Range", c.range}});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->get_header_value("Content-Range"), c.contentRange);
        EXPECT_EQ(reply->body, c.body);
    }
    // A Range on a file that does not exist is ignored: the reply is the whole 404 HTML page
    // without a Content-Range.
    auto missing = http->Get("/res/book/99/index.xml", httplib::Headers{{"Range", "bytes=0-9"}});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_FALSE(missing->has_header("Content-Range"));
    EXPECT_TRUE(missing->body.starts_with("<html>")) << missing->body;
}

TEST_F(ResourceFilesTest, TheJpegCarriesAJfifHeader) {
    auto reply = client()->Get("/media/img/thumb-1.jpg");
    ASSERT_TRUE(reply);
    // The size check makes a short body fail here, before the comparison of bytes 6 to 9 with the
    // JFIF identifier.
    ASSERT_GT(reply->body.size(), 10u);
    EXPECT_EQ(reply->body.substr(6, 4), "JFIF");
}

TEST_F(ResourceFilesTest, DocumentsLinkToThisServer) {
    auto http = client();
    // baseUrl ends in a slash, so that slash is dropped before joining it to an absolute path. The
    // {base} check below proves the server filled the placeholder instead of sending it raw.
    const std::string base = server_->baseUrl().substr(0, server_->baseUrl().size() - 1);
    const std::string contents = http->Get("/res/book/1/b_content.xhtml")->body;
    EXPECT_NE(contents.find("href=\"" + base + "/res/book/1/p2.xhtml\""), std::string::npos);
    EXPECT_EQ(contents.find("{base}"), std::string::npos);

    // Every page that a page list names is there.
    const std::string list = http->Get("/res/book/1/index.xml")->body;
    // Searching again from at + 1 moves past the current "<chapters". The text between that tag's
    // '>' and the next '<' is taken as a server path, so each entry must be plain text with no
    // nested tag.
    for (size_t at = list.find("<chapters"); at != std::string::npos; at = list.find("<chapters", at + 1)) {
        const size_t start = list.find('>', at) + 1;
        const std::string path = list.substr(start, list.find('<', start) - start);
        SCOPED_TRACE(path);
        EXPECT_EQ(http->Get(path)->status, 200);
    }

    // The video document names the playlist, and the playlist its segments.
    const std::string video = http->Get("/res/video/1/index.xml")->body;
    EXPECT_NE(video.find("<m3u8>/media/hls/lesson.m3u8</m3u8>"), std::string::npos);
    const std::string playlist = http->Get("/media/hls/lesson.m3u8")->body;
    EXPECT_NE(playlist.find("#EXT-X-ENDLIST"), std::string::npos);
    // The playlist must name four segments, lesson0.ts to lesson3.ts, and the server must serve
    // each of them.
    for (int i = 0; i < 4; ++i) {
        const std::string segment = "lesson" + std::to_string(i) + ".ts";
        EXPECT_NE(playlist.find(segment), std::string::npos);
        EXPECT_EQ(http->Get("/media/hls/" + segment)->status, 200);
    }
}

TEST_F(ResourceFilesTest, KnowledgeMapIndexLeadsToAMindMap) {
    auto http = client();
    const std::string index = http->Get("/res/km/1/index.xml")->body;
    EXPECT_NE(index.find("<json><json>/res/km/1/map.json</json></json>"), std::string::npos);
    // parse throws when the body is not JSON, which fails the test at this line.
    const Json map = Json::parse(http->Get("/res/km/1/map.json")->body);
    const Json& root = map["mindmap"]["root"];
    for (const char* key : {"id", "branchColor", "text", "children"}) EXPECT_TRUE(root.contains(key)) << key;
    EXPECT_TRUE(root["text"]["font"]["size"].is_number());
    EXPECT_FALSE(root["children"].empty());
    // The broken ones: no mind map, and a text that is not JSON.
    EXPECT_FALSE(Json::parse(http->Get("/res/km/4/map.json")->body).contains("mindmap"));
    // With exceptions turned off, parse returns a discarded value for text that is not JSON,
    // instead of throwing.
    EXPECT_TRUE(Json::parse(http->Get("/res/km/6/map.json")->body, nullptr, false).is_discarded());
}

TEST_F(ResourceFilesTest, MissingFilesAndPathsOutOfTheFoldersAre404) {
    auto http = client();
    // The client does not escape targets, so "%2e%2e" reaches the server as written. The list
    // covers a literal "..", an escaped "..", a ".." that would land back inside media, a file at
    // the data root, and a folder; each one must be 404.
    for (const char* path : {"/media/img/missing.png", "/res/../../CMakeLists.txt", "/res/%2e%2e/%2e%2e/menu.json",
                             "/media/../media/img/logo.jpg", "/menu.json", "/res/book/1"}) {
        SCOPED_TRACE(path);
        auto reply = http->Get(path);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 404);
    }
}

// Every link of the data set leads somewhere, except the two pictures that are wrong on purpose.
TEST_F(ResourceFilesTest, EveryLinkInTheCatalogueResolves) {
    std::vector<Json> records;
    // Records are gathered from the menu, the first two pages of each column, a person list, each
    // place's info, and each traveller's entries. Together these are the replies whose fields
    // carry links.
    const Json menu = call(979, {{"systype", "16"}});
    records.push_back(menu);
    for (const Json& column : menu["columns"]) {
        records.push_back(column);
        for (int page = 1; page <= 2; ++page)
            for (const Json& row : listOf(call(980, {{"columnid", column["id"]}, {"pageNo", page}}), "resource"))
                records.push_back(row);
    }
    for (const Json& person : listOf(call(993, {{"type", 3}, {"id", 201}, {"pageNo", 1}}), "resource"))
        records.push_back(person);
    for (const Json& place : listOf(call(982, {{"columns", "4"}, {"keyword", ""}, {"octime", ""}, {"etime", ""}}), "resource"))
        for (const Json& info : place["info"]) records.push_back(info);
    for (const Json& traveller : listOf(call(989, {{"columnId", ""}, {"flag", "1"}}), "resumes"))
        for (const Json& entry : listOf(call(992, {{"columnId", traveller["id"]}, {"pageSize", "40"}, {"pageNo", "1"}}), "resource"))
            records.push_back(entry);

    const std::string base = server_->baseUrl();
    std::set<std::string> links;
    // Only string values longer than one character count as links. The set drops duplicates, so
    // each URL is requested once.
    for (const Json& record : records)
        for (const char* key : {"logo", "img", "imgUrl", "imgUrl2", "imgUrl3", "resourceUrl"})
            if (record.contains(key) && record[key].is_string() && record[key].get<std::string>().size() > 1)
                links.insert(record[key].get<std::string>());
    auto http = client();
    size_t checked = 0;
    for (const std::string& link : links) {
        SCOPED_TRACE(link);
        ASSERT_TRUE(link.starts_with(base));
        // Each link must be absolute under the base URL. The rest of the link, after a leading
        // "/", becomes the request path.
        auto reply = http->Get("/" + link.substr(base.size()));
        ASSERT_TRUE(reply);
        // broken.jpg is served with 200 even though its content is not an image; only missing.png
        // is expected to be absent.
        EXPECT_EQ(reply->status, link.ends_with("/missing.png") ? 404 : 200);
        ++checked;
    }
    // The lower bound makes sure the gathering above really found links, so an empty catalogue
    // cannot pass by checking nothing.
    EXPECT_GT(checked, 40u);
    EXPECT_TRUE(links.count(base + "media/img/broken.jpg"));
    EXPECT_TRUE(links.count(base + "media/img/missing.png"));
}

}  // namespace
}  // namespace content_server::testing
