// The playback pipeline on its own, as the player's main thread drives it: the sound of every
// segment, a live list that shrinks under a jump, and loading that stays bounded whatever a
// playlist claims.
#include <content_server/ContentServer.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Fetch.h"
#include "Pipeline.h"
#include "ScriptedStreamServer.h"

#include <testkit/Patience.h>

namespace media {
namespace {

// Bounds a wait for work on the pipeline's threads; nothing here waits for a timer.
const double kPatienceSeconds = testkit::seconds();

bool waitUntil(const std::function<bool()>& done, double seconds = kPatienceSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

using testing::ScriptedStreamServer;

std::unique_ptr<Pipeline> openPipeline(const std::string& url) {
    std::atomic<bool> stop{false};
    StreamStartResult opened = openStream(url, stop);
    EXPECT_TRUE(opened.start) << (opened.error ? opened.error->localizedFailureReason : "");
    if (!opened.start) return nullptr;
    return std::make_unique<Pipeline>(opened.start, [] {});
}

class PipelineSound : public ::testing::Test {
protected:
    PipelineSound() {
        std::string error;
        server_ = content_server::ContentServer::start(content_server::ContentServerOptions::forTests(), error);
        EXPECT_TRUE(server_) << error;
    }
    std::unique_ptr<content_server::ContentServer> server_;
};

// The lecture is a steady tone for its whole 10 s in five 2 s segments. A transport stream
// stamps only the first sound frame of each packet; the frames after it must play too.
TEST_F(PipelineSound, EverySegmentOfTheLectureIsHeardToTheEnd) {
    auto pipeline = openPipeline(server_->baseUrl() + "media/hls/lecture.m3u8");
    ASSERT_TRUE(pipeline);
    ASSERT_TRUE(waitUntil([&] { return pipeline->loading().finished; }));
    const double length = pipeline->loading().endedList->end;
    ASSERT_DOUBLE_EQ(length, 10.0);

    // The main thread's steps, 25 a second, placing each chunk where its time says.
    std::vector<double> heard(static_cast<size_t>(length * kOutputSampleRate), 0.0);
    for (double t = 0; t <= length; t += 0.04) {
        pipeline->setPlayhead(t);
        for (const AudioChunk& chunk : pipeline->takeDue(t, 0.1).audio) {
            const auto first = static_cast<long>(std::lround(chunk.pts * kOutputSampleRate));
            for (size_t i = 0; i + 1 < chunk.samples.size(); i += kOutputChannels) {
                const long at = first + static_cast<long>(i / kOutputChannels);
                if (at >= 0 && at < static_cast<long>(heard.size())) heard[size_t(at)] = chunk.samples[i];
            }
        }
    }
    // The tone's energy in every quarter second but the edges, where the encoder fades it.
    const size_t window = kOutputSampleRate / 4;
    for (size_t from = window; from + 2 * window <= heard.size(); from += window) {
        double energy = 0;
        for (size_t i = from; i < from + window; ++i) energy += heard[i] * heard[i];
        const double rms = std::sqrt(energy / double(window));
        EXPECT_GT(rms, 1000) << "silent at " << double(from) / kOutputSampleRate << " s";
    }
}

std::string liveList(int64_t firstSequence, int64_t count) {
    std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(firstSequence) + "\n";
    for (int64_t i = firstSequence; i < firstSequence + count; ++i)
        text += "#EXTINF:1.0,\n/live/live" + std::to_string(i) + ".ts\n";
    return text;
}

// A live list of six segments read again as two, then a jump to the loaded edge: it goes on
// from what is loaded, and shows the last picture there.
TEST(PipelineLive, AJumpToTheEdgeAfterTheListShrankShowsItsLastPicture) {
    ScriptedStreamServer stream([](int asked) { return asked == 0 ? liveList(0, 6) : liveList(4, 2); });
    auto pipeline = openPipeline(stream.url());
    ASSERT_TRUE(pipeline);
    ASSERT_FALSE(pipeline->loading().endedList);   // live
    // Segments 3 to 5 loaded, then the list read again.
    ASSERT_TRUE(waitUntil([&] { return pipeline->loading().end >= 2.9 && stream.playlistRequests() >= 2; }));
    const double edge = pipeline->loading().end;
    pipeline->seek(edge);
    std::optional<VideoFrame> shown;
    ASSERT_TRUE(waitUntil([&] { return (shown = pipeline->takeDue(edge, 0.1).frame).has_value(); }));
    EXPECT_LE(shown->pts, edge);
    EXPECT_GE(shown->pts, edge - 1.0);   // from the last segment (the decoder may still hold its last frames)
    EXPECT_FALSE(pipeline->loading().failure);
}

// Jumps outside what is loaded find their segment in the list as it is now, counting its
// durations from a segment whose place is known, wherever the list has moved.
TEST(PipelineLive, AJumpIsPlacedInTheListFromItsAnchor) {
    Playlist list;
    list.mediaSequence = 40;
    for (int64_t i = 0; i < 4; ++i) list.segments.push_back({"s.ts", 2.0, 40 + i, false});
    struct Case {
        const char* what;
        TimelineAnchor anchor;
        double target;
        size_t index;
        double start;
    };
    const Case cases[] = {
        {"anchor inside, target after it", {41, 10.0}, 13.0, 2, 12.0},
        {"anchor inside, target before it", {42, 10.0}, 7.5, 0, 6.0},
        {"anchor the list moved past", {38, 0.0}, 3.0, 1, 2.0},
        {"anchor beyond the list", {50, 20.0}, 19.0, 3, 18.0},
        {"target past the list", {40, 0.0}, 100.0, 3, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double start = -1;
        EXPECT_EQ(listedSegmentAt(list, c.anchor, c.target, start), c.index);
        EXPECT_DOUBLE_EQ(start, c.start);
        EXPECT_DOUBLE_EQ(listedStart(list, c.anchor, c.index), c.start);
    }
}

// A jump believes a segment's own times only where the list marks no discontinuity between it
// and the segment they count on from; the list may have moved past either.
TEST(PipelineLive, ADiscontinuityStandsBetweenASegmentAndTheOneBeforeIt) {
    Playlist list;
    list.mediaSequence = 40;
    for (int64_t i = 0; i < 6; ++i) list.segments.push_back({"s.ts", 2.0, 40 + i, i == 3});   // marked: 43
    const struct {
        int64_t a, b;
        bool between;
    } cases[] = {
        {41, 42, false}, {42, 43, true}, {43, 42, true}, {43, 45, false}, {40, 45, true},
        {43, 43, false}, {30, 42, false}, {30, 44, true}, {44, 60, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " to " + std::to_string(c.b));
        EXPECT_EQ(discontinuityBetween(list, c.a, c.b), c.between);
    }
}

// A live list read again with a key before its new segments: what came before plays, the
// segments under the key are refused, never fetched.
TEST(PipelineLive, AKeyThatFirstComesInAReloadIsRefused) {
    ScriptedStreamServer stream([](int asked) {
        std::string list = liveList(0, 4);
        if (asked > 0) list += "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\n#EXTINF:1.0,\n/live/live4.ts\n";
        return list;
    });
    auto pipeline = openPipeline(stream.url());
    ASSERT_TRUE(pipeline);
    ASSERT_TRUE(waitUntil([&] { return pipeline->loading().failure.has_value(); }));
    EXPECT_EQ(pipeline->loading().failure->code, static_cast<int>(MediaErrorCode::UnsupportedContent));
    EXPECT_GE(pipeline->loading().end, 2.9);   // live1 to live3, before the key
    EXPECT_EQ(stream.requestsOf("live4.ts"), 0);
}

// Progress is kProgressBytes more within the stall time on the clock, however they come; a
// trickle is none.
TEST(PipelineFetch, ProgressIsEnoughBytesWithinTheStallTime) {
    foundation::VirtualClock clock;
    StallWatch trickle(clock, 1.0);
    for (int i = 0; i < 10; ++i) {
        clock.advance(0.1);
        trickle.received(kProgressBytes / 20);
    }
    clock.advance(0.01);
    EXPECT_TRUE(trickle.check());

    StallWatch slow(clock, 1.0);
    for (int i = 0; i < 5; ++i) {
        clock.advance(0.9);
        slow.received(kProgressBytes / 2);
        slow.received(kProgressBytes / 2);
        EXPECT_FALSE(slow.check()) << i;
    }
    clock.advance(1.0);
    EXPECT_FALSE(slow.check()) << "a whole stall time since the last progress";
    clock.advance(0.01);
    EXPECT_TRUE(slow.check());
    slow.received(kProgressBytes);
    EXPECT_TRUE(slow.check()) << "once stalled, stalled";
}

// A body that comes a byte at a time fails as a silent one does once the stall time has passed,
// while a slow one is read to its end.
TEST(PipelineFetch, ABodyWithoutProgressFailsAsASilentOne) {
    ScriptedStreamServer server([](int) { return std::string("#EXTM3U\n"); });
    foundation::VirtualClock clock;
    std::atomic<bool> stop{false};
    FetchResult trickle;
    std::thread fetching([&] {
        trickle = fetch(server.base() + "trickle/200/1/100", FetchKind::Segment, 1 << 20, stop, 1.0, clock);
    });
    const bool asked = waitUntil([&] { return server.trickleRequests() == 1; });
    clock.advance(1.01);
    fetching.join();
    ASSERT_TRUE(asked);
    ASSERT_TRUE(trickle.error);
    EXPECT_EQ(trickle.error->code, static_cast<int>(MediaErrorCode::NetworkFailure));
    const FetchResult slow = fetch(server.base() + "trickle/40960/4096/100", FetchKind::Segment, 1 << 20, stop, 1.0, clock);
    EXPECT_FALSE(slow.error);
    EXPECT_EQ(slow.bytes.size(), 40960u);
}

// Playlists that lie: every segment is the lesson's (1 s each, their times starting over every
// four), listed 100,000 times.
struct HostileCase {
    const char* what;
    const char* info;         // the #EXTINF line of every entry
    bool discontinuities;     // a discontinuity where the times start over
};

std::string hostileList(const HostileCase& c) {
    std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    text.reserve(2'000'000);
    for (size_t i = 0; i < kMaxPlaylistEntries; ++i) {
        if (c.discontinuities && i > 0 && i % 4 == 0) text += "#EXT-X-DISCONTINUITY\n";
        text += c.info;
        text += "\nhls/lesson" + std::to_string(i % 4) + ".ts\n";
    }
    return text + "#EXT-X-ENDLIST\n";
}

TEST(PipelineBounds, LoadingStaysBoundedWhateverThePlaylistSays) {
    const HostileCase cases[] = {
        {"zero durations", "#EXTINF:0,", false},
        {"overstated durations", "#EXTINF:1000,", false},
        {"times restarting at discontinuities", "#EXTINF:0,", true},
        {"honest durations", "#EXTINF:1.0,", false},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string list = hostileList(c);
        ScriptedStreamServer stream([&](int) { return list; });
        auto pipeline = openPipeline(stream.url());
        ASSERT_TRUE(pipeline);
        // Loading fills what it may hold ahead (30 s or 20 segments), then waits for the playhead.
        ASSERT_TRUE(waitUntil([&] { return stream.segmentRequests() >= 20; }));
        const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        waitUntil([&] { return std::chrono::steady_clock::now() > settled; });
        EXPECT_LE(stream.segmentRequests(), 22);
        EXPECT_GE(pipeline->loading().end, 19.0);   // the segments' own times, one after the other

        // Playing ten seconds moves the playhead through fresh pictures; loading follows.
        std::optional<double> lastFrame;
        for (double t = 0; t <= 10; t += 0.1) {
            pipeline->setPlayhead(t);
            if (auto frame = pipeline->takeDue(t, 0.1).frame) lastFrame = frame->pts;
        }
        ASSERT_TRUE(lastFrame);
        EXPECT_NEAR(*lastFrame, 10.0, 0.2);
        // The loader looks at the playhead a second at a time, so it may stand up to a second
        // (one segment) behind where playing stopped.
        ASSERT_TRUE(waitUntil([&] { return stream.segmentRequests() >= 29; }));
        EXPECT_LE(stream.segmentRequests(), 33);
    }
}

}  // namespace
}  // namespace media
