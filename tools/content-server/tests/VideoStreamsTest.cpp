// The video streams beyond the plain lesson: the live channel that grows on the server's clock
// and the video whose segments carry advertisement cues as timed ID3 tags.
#include "ServerFixture.h"

namespace content_server::testing {
namespace {

using VideoStreamsTest = ServerTest;

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(VideoStreamsTest, LiveChannelListsOneMoreSegmentPerSecondAndNeverEnds) {
    auto http = client();
    struct Step {
        int64_t advance;
        size_t segments;
    };
    // Three at the start, one more per target duration (1 s), at most the 30 the build made.
    const Step steps[] = {{0, 3}, {1, 4}, {5, 9}, {100, 30}};
    for (const Step& step : steps) {
        advanceClock(step.advance);
        auto reply = http->Get("/media/live/live.m3u8");
        ASSERT_TRUE(reply);
        SCOPED_TRACE(reply->body);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->get_header_value("Content-Type"), "application/vnd.apple.mpegurl");
        EXPECT_TRUE(reply->body.starts_with("#EXTM3U\n"));
        EXPECT_EQ(count(reply->body, "#EXTINF:"), step.segments);
        EXPECT_EQ(reply->body.find("#EXT-X-ENDLIST"), std::string::npos);
        EXPECT_EQ(reply->body.find("#EXT-X-PLAYLIST-TYPE"), std::string::npos);
    }
    EXPECT_EQ(http->Get("/media/live/live29.ts")->status, 200);
}

TEST_F(VideoStreamsTest, AdvertisementCuesRideInTheSegmentsAsId3Tags) {
    auto http = client();
    const std::string playlist = http->Get("/media/hls/ad.m3u8")->body;
    EXPECT_EQ(count(playlist, "#EXTINF:1.000000,"), 6u);
    EXPECT_NE(playlist.find("#EXT-X-ENDLIST"), std::string::npos);
    // The cue at 1 s lies in the second segment and names an advertisement; the one at 3 s in the
    // fourth, with an empty address. Other segments carry none.
    const struct {
        int segment;
        const char* cue;
    } cases[] = {{0, nullptr}, {1, "{\"url\":\"http://127.0.0.1/ads/spring-sale\""}, {2, nullptr}, {3, "{\"url\":\"\"}"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        const std::string segment = http->Get("/media/hls/ad" + std::to_string(c.segment) + ".ts")->body;
        ASSERT_FALSE(segment.empty());
        EXPECT_EQ(segment[0], '\x47');
        if (!c.cue) {
            EXPECT_EQ(segment.find("GEOB"), std::string::npos);
            continue;
        }
        const size_t tag = segment.find("ID3\x04");
        ASSERT_NE(tag, std::string::npos);
        EXPECT_EQ(segment.substr(tag + 10, 4), "GEOB");
        EXPECT_NE(segment.find(std::string("application/json") + '\0' + '\0' + '\0' + c.cue, tag), std::string::npos);
    }
}

TEST_F(VideoStreamsTest, VideoDocumentsNameTheirStreams) {
    auto http = client();
    const struct {
        const char* document;
        const char* stream;
        int status;
    } cases[] = {{"/res/video/3/index.xml", "/media/live/live.m3u8", 200},
                 {"/res/video/4/index.xml", "/media/hls/ad.m3u8", 200},
                 {"/res/video/5/index.xml", "/media/hls/withdrawn.m3u8", 404}};   // a playlist taken down
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_NE(http->Get(c.document)->body.find(std::string("<m3u8>") + c.stream + "</m3u8>"), std::string::npos);
        EXPECT_EQ(http->Get(c.stream)->status, c.status);
    }
    EXPECT_EQ(http->Get("/media/hls/lecture.m3u8")->status, 200);
}

}  // namespace
}  // namespace content_server::testing
