// Playlists as servers write them, and the ways they go wrong.
#include <gtest/gtest.h>

#include "HlsPlaylist.h"

namespace media {
namespace {

// The lines end in CRLF, the first EXTINF duration has six decimals and the second has a title
// after its comma. The second segment's address is absolute, so the reader must take a non-tag
// line whole, whatever it holds.
TEST(HlsPlaylist, ReadsAFinishedMediaPlaylist) {
    std::string error;
    const auto playlist = parsePlaylist(
        "#EXTM3U\r\n#EXT-X-VERSION:3\r\n#EXT-X-TARGETDURATION:2\r\n#EXT-X-MEDIA-SEQUENCE:7\r\n"
        "#EXT-X-DISCONTINUITY-SEQUENCE:3\r\n"
        "#EXTINF:2.000000,\r\nseg7.ts\r\n#EXT-X-DISCONTINUITY\r\n#EXTINF:1.5,title\r\n"
        "http://cdn.example/seg8.ts\r\n#EXT-X-ENDLIST\r\n",
        error);
    ASSERT_TRUE(playlist) << error;
    EXPECT_FALSE(playlist->isMaster);
    EXPECT_FALSE(playlist->isLive());
    EXPECT_EQ(playlist->targetDuration, 2);
    EXPECT_EQ(playlist->discontinuitySequence, 3);
    ASSERT_EQ(playlist->segments.size(), 2u);
    EXPECT_EQ(playlist->segments[0].uri, "seg7.ts");
    // Segment numbers count up from EXT-X-MEDIA-SEQUENCE: 7 for the first, 8 for the next.
    EXPECT_EQ(playlist->segments[0].sequence, 7);
    EXPECT_FALSE(playlist->segments[0].discontinuity);
    EXPECT_EQ(playlist->segments[1].uri, "http://cdn.example/seg8.ts");
    EXPECT_EQ(playlist->segments[1].sequence, 8);
    // EXT-X-DISCONTINUITY marks the segment listed after it, so only the second segment carries
    // it.
    EXPECT_TRUE(playlist->segments[1].discontinuity);
    // 2.0 + 1.5 = 3.5.
    EXPECT_DOUBLE_EQ(playlist->totalDuration(), 3.5);
}

TEST(HlsPlaylist, TellsLiveListsFromFinishedOnes) {
    struct Case {
        const char* tail;
        bool live;
    };
    // A list with no end tag counts as live. ENDLIST or PLAYLIST-TYPE:VOD finishes it, while
    // PLAYLIST-TYPE:EVENT leaves it live.
    const Case cases[] = {{"", true}, {"#EXT-X-ENDLIST\n", false}, {"#EXT-X-PLAYLIST-TYPE:VOD\n", false},
                          {"#EXT-X-PLAYLIST-TYPE:EVENT\n", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        std::string error;
        // Each tail follows one complete segment, so every case parses and differs only in its
        // last line.
        const auto playlist = parsePlaylist(std::string("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\na.ts\n") + c.tail, error);
        ASSERT_TRUE(playlist) << error;
        EXPECT_EQ(playlist->isLive(), c.live);
    }
}

// A live list read again moves on (it grows at its end, drops segments at its start), brings
// nothing new, is an older copy (numbered back, listing what was listed), or belongs to a stream
// that started again: it says so (a discontinuity sequence above the one before, or numbers
// further back than a stale copy goes), or lists segments never listed under its numbers (at
// other addresses, their queries aside, or of other durations).
TEST(HlsPlaylist, TellsAStreamThatStartedAgainFromAnOlderCopyAndOneThatMovedOn) {
    // Builds `count` segments numbered from `first`. Each gets the same address and duration, and
    // the discontinuity sequence defaults to 5. The braces fill a segment as uri, duration,
    // sequence.
    const auto list = [](int64_t first, int64_t count, int64_t discontinuities = 5, bool ended = false,
                         const char* uri = "s.ts", double duration = 2.0) {
        Playlist playlist;
        playlist.targetDuration = 2;
        playlist.mediaSequence = first;
        playlist.discontinuitySequence = discontinuities;
        playlist.endList = ended;
        for (int64_t i = 0; i < count; ++i) playlist.segments.push_back({uri, duration, first + i});
        return playlist;
    };
    // The earlier read lists segments 40 to 44.
    const Playlist before = list(40, 5);
    ListedSegments listed;   // read since its segment 12
    // Every five-segment window from 12–16 to 40–44 is recorded, so segments 12 to 44 are all
    // known as s.ts at 2 s.
    for (int64_t first = 12; first <= 40; ++first) listed.add(list(first, 5));
    // Segment 12 is 28 segments of 2 s (56 s) before 40, and segment 9 is 31 segments (62 s)
    // before it. A stale copy may differ from what was listed only in queries, fragments or a few
    // thousandths of a second in duration. A new address or a 1.5 s duration under a listed number
    // means the stream started again.
    const struct {
        const char* what;
        Playlist reloaded;
        ReloadKind kind;
    } cases[] = {
        {"unchanged", list(40, 5), ReloadKind::NothingNew},
        {"grown", list(40, 6), ReloadKind::MovedOn},
        {"ended", list(40, 5, 5, true), ReloadKind::MovedOn},
        {"moved on, fewer segments", list(44, 2), ReloadKind::MovedOn},
        {"moved past every segment", list(60, 3), ReloadKind::MovedOn},
        {"moved on, fewer discontinuities counted", list(41, 5, 0), ReloadKind::MovedOn},
        {"a stale copy four segments back", list(36, 5), ReloadKind::OlderCopy},
        {"a stale copy before it grew", list(40, 3), ReloadKind::OlderCopy},
        {"a stale copy almost a minute back", list(12, 5), ReloadKind::OlderCopy},
        {"a stale copy, its addresses signed anew", list(36, 5, 5, false, "s.ts?token=b7&expires=9"), ReloadKind::OlderCopy},
        {"a stale copy, its addresses with a fragment", list(36, 5, 5, false, "s.ts#t"), ReloadKind::OlderCopy},
        {"a stale copy, its durations written with fewer digits", list(36, 5, 5, false, "s.ts", 2.0004), ReloadKind::OlderCopy},
        {"numbered from 9, more than a minute back", list(9, 3), ReloadKind::StartedAgain},
        {"numbered from 0, fewer discontinuities counted", list(0, 3, 0), ReloadKind::StartedAgain},
        {"four segments back, a discontinuity more", list(36, 3, 6), ReloadKind::StartedAgain},
        {"from the same number, fewer segments, a discontinuity more", list(40, 2, 6), ReloadKind::StartedAgain},
        {"numbered back within a minute, to numbers never listed", list(10, 5), ReloadKind::StartedAgain},
        {"numbered back within a minute, its segments new", list(30, 3, 5, false, "new.ts"), ReloadKind::StartedAgain},
        {"numbered back within a minute, its segments new and signed", list(30, 3, 5, false, "new.ts?token=b7"),
         ReloadKind::StartedAgain},
        {"numbered back within a minute, its segments of other durations", list(30, 3, 5, false, "s.ts", 1.5),
         ReloadKind::StartedAgain},
        {"numbered from 0, no segment yet", list(0, 0, 6), ReloadKind::NothingNew},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each reload is judged against the same earlier read and the same history.
        EXPECT_EQ(reloadKindOf(before, c.reloaded, listed), c.kind);
    }
}

TEST(HlsPlaylist, ReadsVariantsOfAMasterPlaylist) {
    std::string error;
    // The CODECS value is quoted and holds a comma, so attributes must not be split inside quotes,
    // or BANDWIDTH after it would be lost.
    const auto playlist = parsePlaylist(
        "#EXTM3U\n#EXT-X-STREAM-INF:CODECS=\"avc1.4d401e,mp4a.40.2\",BANDWIDTH=800000,RESOLUTION=640x360\n"
        "low/index.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2400000\nhigh/index.m3u8\n",
        error);
    ASSERT_TRUE(playlist) << error;
    EXPECT_TRUE(playlist->isMaster);
    // A master playlist is not reported as live.
    EXPECT_FALSE(playlist->isLive());
    ASSERT_EQ(playlist->variants.size(), 2u);
    EXPECT_EQ(playlist->variants[0].uri, "low/index.m3u8");
    EXPECT_EQ(playlist->variants[0].bandwidth, 800000);   // after a quoted list with commas
    EXPECT_EQ(playlist->variants[1].bandwidth, 2400000);
}

TEST(HlsPlaylist, EncryptionIsNotedForTheLoaderToRefuse) {
    std::string error;
    const auto plain = parsePlaylist("#EXTM3U\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:1,\na.ts\n", error);
    // The AES-128 key covers only a.ts, and the later METHOD=NONE ends it for b.ts. The playlist
    // is still flagged as encrypted as a whole.
    const auto locked = parsePlaylist("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXTINF:1,\na.ts\n"
                                      "#EXT-X-KEY:METHOD=NONE\n#EXTINF:1,\nb.ts\n",
                                      error);
    ASSERT_TRUE(plain && locked) << error;
    EXPECT_FALSE(plain->encrypted);
    EXPECT_TRUE(locked->encrypted);
    // Each segment under the key it follows.
    ASSERT_EQ(locked->segments.size(), 2u);
    EXPECT_TRUE(locked->segments[0].encrypted);
    EXPECT_FALSE(locked->segments[1].encrypted);
}

TEST(HlsPlaylist, RefusesWhatIsNotAPlaylist) {
    // One character longer than the longest address allowed.
    const std::string tooLong(kMaxPlaylistUriLength + 1, 'a');
    struct Case {
        std::string text;
        const char* why;
    };
    // Each case names a word that the error must contain. Durations are refused when they are not
    // numbers, negative, NaN, beyond range, or followed by trailing text. Media and discontinuity
    // sequences are refused after a segment has been listed, when negative, or at the largest
    // int64_t value. A list may not mix variants with segments.
    const Case cases[] = {
        {"", "not a playlist"},
        {"<html><body>404</body></html>", "not a playlist"},
        {"\xEF\xBB\xBF#EXTM3U\n#EXTINF:1,\na.ts\n", "byte order mark"},
        {"#EXTM3U\nsegment.ts\n", "without #EXTINF"},
        {"#EXTM3U\n#EXTINF:abc,\na.ts\n", "duration"},
        {"#EXTM3U\n#EXTINF:-1,\na.ts\n", "duration"},
        {"#EXTM3U\n#EXTINF:nan,\na.ts\n", "duration"},
        {"#EXTM3U\n#EXTINF:1e300,\na.ts\n", "duration"},
        {"#EXTM3U\n#EXTINF:2garbage,\na.ts\n", "duration"},
        {"#EXTM3U\n#EXT-X-TARGETDURATION:2garbage\n", "target duration"},
        {"#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7x\n", "media sequence"},
        {"#EXTM3U\n#EXT-X-TARGETDURATION:inf\n", "target duration"},
        {"#EXTM3U\n#EXTINF:1,\na.ts\n#EXT-X-MEDIA-SEQUENCE:3\n", "media sequence"},
        {"#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:-2\n", "media sequence"},
        {"#EXTM3U\n#EXTINF:1,\na.ts\n#EXT-X-DISCONTINUITY-SEQUENCE:3\n", "discontinuity sequence"},
        {"#EXTM3U\n#EXT-X-DISCONTINUITY-SEQUENCE:9223372036854775807\n", "discontinuity sequence"},
        {"#EXTM3U\n#EXTINF:1,\n" + tooLong + "\n", "too long"},
        {"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n#EXTINF:1,\na.ts\n", "mixes"},
    };
    for (const Case& c : cases) {
        // Only the first 60 characters are traced, so the too-long case does not flood the output.
        SCOPED_TRACE(c.text.substr(0, 60));
        std::string error;
        EXPECT_FALSE(parsePlaylist(c.text, error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

TEST(HlsPlaylist, BoundsTheNumberOfEntries) {
    std::string text = "#EXTM3U\n";
    // The `<=` makes kMaxPlaylistEntries + 1 entries, one over the limit.
    for (size_t i = 0; i <= kMaxPlaylistEntries; ++i) text += "#EXTINF:1,\ns.ts\n";
    std::string error;
    EXPECT_FALSE(parsePlaylist(text, error));
    EXPECT_NE(error.find("too many entries"), std::string::npos);
}

}  // namespace
}  // namespace media
