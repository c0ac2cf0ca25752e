// The player on streams that misbehave or change: playlists whose durations are not the media's,
// segments that fail, a live stream that ends, and the sound at the end of an item.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PipelineState.h"
#include "PlayerFixture.h"
#include "ScriptedStreamServer.h"
#include "ui/Image.h"

#include <testkit/Patience.h>

namespace media::testing {
namespace {

using StreamFaults = PlayerTest;

const double kPatience = testkit::seconds();

// A finished list of the lesson's 1 s segments, over and over, each listed with `info`.
std::string lessonList(int entries, const std::string& info) {
    std::string text = "#EXTM3U\n#EXT-X-VERSION:2\n#EXT-X-TARGETDURATION:1\n";
    for (int i = 0; i < entries; ++i) text += "#EXTINF:" + info + ",\nhls/lesson" + std::to_string(i % 4) + ".ts\n";
    return text + "#EXT-X-ENDLIST\n";
}

bool samePicture(const ui::ImagePtr& a, const ui::ImagePtr& b) {
    if (!a || !b || a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight()) return false;
    for (int y = 0; y < a->pixelHeight(); y += 2)
        for (int x = 0; x < a->pixelWidth(); x += 2)
            if (a->pixel(x, y) != b->pixel(x, y)) return false;
    return true;
}

TEST_F(StreamFaults, JumpsInAListWhoseTimesStartOverLandWhereItsDurationsSay) {
    // 61 segments of 1 s listed as 1.04 s, their times starting over every four: the listed and the
    // media's times part as the list goes on, and a segment's own times cannot place a jump.
    const std::string list = lessonList(61, "1.04");
    ScriptedStreamServer stream([&](int) { return list; });
    auto player = openAt(stream.url(), false);
    const auto& item = player->currentItem();
    ASSERT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
    const auto loadedTo = [&](double seconds) {
        return waitFor([&] { return !item->loadedTimeRanges().empty() && item->loadedTimeRanges()[0].endSeconds() >= seconds; },
                       kPatience);
    };
    ASSERT_TRUE(loadedTo(3));
    mainLoop_.loop().runUntilIdle();
    const ui::ImagePtr atStart = player->currentVideoFrame();
    player->play();
    advance(1.5);
    const ui::ImagePtr atOneAndAHalf = player->currentVideoFrame();
    player->pause();

    player->seekToTime(MediaTime::withSeconds(55, 1'000'000'000));
    ASSERT_TRUE(loadedTo(56));
    mainLoop_.loop().runUntilIdle();
    EXPECT_NEAR(now(), 55, 1e-6);
    player->seekToTime(MediaTime::withSeconds(0, 1'000'000'000));
    ASSERT_TRUE(loadedTo(2));
    mainLoop_.loop().runUntilIdle();
    EXPECT_NEAR(now(), 0, 1e-6);
    EXPECT_TRUE(samePicture(player->currentVideoFrame(), atStart));
    player->play();
    advance(1.5);
    EXPECT_NEAR(now(), 1.5, 1e-6);
    EXPECT_TRUE(samePicture(player->currentVideoFrame(), atOneAndAHalf));
}

TEST_F(StreamFaults, TimeStaysInsideTheItemAndLoadingBoundedAfterJumpsOverDayLongEntries) {
    const std::string list = lessonList(8, "86400");
    ScriptedStreamServer stream([&](int) { return list; });
    auto player = openAt(stream.url(), false);
    const auto& item = player->currentItem();
    ASSERT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
    const double end = item->duration().seconds();
    ASSERT_DOUBLE_EQ(end, 8 * 86400.0);

    const ui::ImagePtr before = player->currentVideoFrame();
    player->seekToTime(MediaTime::withSeconds(end, 1'000'000'000));
    ASSERT_TRUE(waitFor([&] { return item->loadedTimeRanges()[0].endSeconds() >= end - 1e-6; }, kPatience));
    // The picture there comes from the decoding thread.
    EXPECT_TRUE(waitFor([&] { return player->currentVideoFrame() && player->currentVideoFrame() != before; }, kPatience));
    EXPECT_DOUBLE_EQ(now(), end);

    player->seekToTime(MediaTime::withSeconds(0, 1'000'000'000));
    ASSERT_TRUE(waitFor([&] { return !item->loadedTimeRanges().empty() && item->loadedTimeRanges()[0].endSeconds() >= 3; }, kPatience));
    player->play();
    for (int step = 1; step <= 20; ++step) {
        advance(0.1);
        ASSERT_NEAR(now(), 0.1 * step, 1e-6);
    }
    // The eight segments once more, and no more: the list says a day each, the media 1 s.
    EXPECT_TRUE(waitFor([&] { return item->loadedTimeRanges()[0].endSeconds() >= 7.9; }, kPatience))
        << item->loadedTimeRanges()[0].endSeconds();
    EXPECT_LE(stream.segmentRequests(), 8 + 1 + 8);
    EXPECT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
}

TEST_F(StreamFaults, WhatIsLoadedPlaysAndTheItemFailsAtAMissingSegment) {
    const std::string list = lessonList(4, "1.0");
    for (const int failures : {2, 1}) {   // missing, then missing only at the first try
        SCOPED_TRACE(failures);
        ScriptedStreamServer stream([&](int) { return list; });
        stream.failSegment("lesson2.ts", failures);
        auto player = openAt(stream.url(), false);
        const auto& item = player->currentItem();
        // The first two segments in, and the third asked for twice (in for good, once it came).
        const double loaded = failures == 2 ? 2 : 4;
        ASSERT_TRUE(waitFor([&] {
            return stream.requestsOf("lesson2.ts") >= 2 && !item->loadedTimeRanges().empty() &&
                   item->loadedTimeRanges()[0].endSeconds() >= loaded - 0.05;
        }, kPatience));
        player->play();
        advance(1.5);
        EXPECT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
        EXPECT_NEAR(now(), 1.5, 1e-6);
        advance(1.0);
        if (failures == 2) {
            // The second refusal may still be on its way: the item fails once it is known.
            ASSERT_TRUE(waitFor([&] { return item->status() == PlayerItemStatus::Failed; }, kPatience));
            EXPECT_NEAR(now(), 2.0, 0.05);   // at the gap, where the lesson's second segment ends
            EXPECT_EQ(item->error()->code, static_cast<int>(MediaErrorCode::ContentUnavailable));
            EXPECT_EQ(stream.requestsOf("lesson3.ts"), 0);
        } else {
            EXPECT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
            advance(2);
            EXPECT_DOUBLE_EQ(now(), 4.0);
        }
        player_.reset();
    }
}

// The live channel's segments (1 s each, their times running on) from `first` to `last`, each
// listed with `info`: a list that has ended, or a live one. Numbered by their names unless the
// list numbers them from `numberedFrom`; `discontinuities` counted before the first.
std::string channelList(int first, int last, const std::string& info, bool ended,
                        std::optional<int> numberedFrom = std::nullopt, int discontinuities = 0) {
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:" +
                       std::to_string(numberedFrom.value_or(first)) + "\n";
    if (discontinuities > 0) text += "#EXT-X-DISCONTINUITY-SEQUENCE:" + std::to_string(discontinuities) + "\n";
    for (int i = first; i <= last; ++i) text += "#EXTINF:" + info + ",\nlive/live" + std::to_string(i) + ".ts\n";
    return ended ? text + "#EXT-X-ENDLIST\n" : text;
}

// A list whose durations are not the media's: a jump before loading reached its target, after,
// and playing there all show the same picture at the same time, and play on alike.
TEST_F(StreamFaults, AJumpShowsWhatPlayingShowsThereWhateverIsLoaded) {
    // The listed durations overstate and understate the media's; the targets lie in segments
    // those durations put elsewhere (7.35 s: listed from 7.28 s or 6.72 s, 14.55 s: in segment 13
    // or 15 where the media has it in 14).
    const double targets[] = {7.35, 14.55};
    for (const char* info : {"1.04", "0.96"}) {
        SCOPED_TRACE(info);
        const std::string list = channelList(0, 29, info, true);
        // Playing from the start: what each target and a second after it show.
        std::vector<ui::ImagePtr> played;
        ScriptedStreamServer whole([&](int) { return list; });
        auto player = openAt(whole.url(), false);
        const auto& item = player->currentItem();
        ASSERT_TRUE(waitFor([&] { return item->loadedTimeRanges()[0].endSeconds() >= 16; }, kPatience));
        player->play();
        for (const double target : targets)
            for (const double at : {target, target + 1}) {
                advance(at - now());
                ASSERT_NEAR(now(), at, 1e-6);
                played.push_back(player->currentVideoFrame());
            }
        player->pause();
        for (size_t i = 0; i < std::size(targets); ++i) {   // loaded there
            player->seekToTime(MediaTime::withSeconds(targets[i], 1'000'000'000));
            mainLoop_.loop().runUntilIdle();
            EXPECT_TRUE(samePicture(player->currentVideoFrame(), played[2 * i])) << "loaded, at " << targets[i];
        }
        player_.reset();

        for (size_t i = 0; i < std::size(targets); ++i) {   // not loaded there: loading stops at the fourth segment
            ScriptedStreamServer cut([&](int) { return list; });
            cut.failSegment("live3.ts", 1000);
            auto jumping = openAt(cut.url(), false);
            const auto& cutItem = jumping->currentItem();
            ASSERT_TRUE(waitFor([&] { return cut.requestsOf("live3.ts") >= 2; }, kPatience));
            jumping->seekToTime(MediaTime::withSeconds(targets[i], 1'000'000'000));
            ASSERT_TRUE(waitFor([&] { return cutItem->loadedTimeRanges()[0].endSeconds() >= targets[i] + 2; }, kPatience));
            mainLoop_.loop().runUntilIdle();
            EXPECT_NEAR(now(), targets[i], 1e-6);
            EXPECT_TRUE(samePicture(jumping->currentVideoFrame(), played[2 * i])) << "jumped to " << targets[i];
            jumping->play();
            advance(1);
            EXPECT_NEAR(now(), targets[i] + 1, 1e-6);
            EXPECT_TRUE(samePicture(jumping->currentVideoFrame(), played[2 * i + 1])) << "played on from " << targets[i];
            player_.reset();
        }
    }
}

// A broadcast that finishes: a reload of its live list brings the end tag. Time that stood at the
// loaded end goes on from there, the stream plays to its last frame and posts its end, and its
// duration is known from then on.
TEST_F(StreamFaults, ALiveStreamThatEndsPlaysToItsLastFrameAndPostsItsEnd) {
    // Opened with live0 to live3 (playing from live1, three from the end), one more segment at
    // each reading once the test lets the list grow, ended with live7: seven seconds from live1.
    // The loading thread reads the list again on the real clock: a list that grew while the
    // virtual clock is advanced would be played on, however far the machine's load lets it.
    std::atomic<int> growsFrom{std::numeric_limits<int>::max()};   // the first reading that grows
    ScriptedStreamServer stream([&](int asked) {
        const int grown = std::max(0, asked - growsFrom.load() + 1);
        return channelList(0, std::min(3 + grown, 7), "1.0", grown >= 4);
    });
    // The same segments as a finished list: what the last frame looks like.
    ScriptedStreamServer finished([](int) { return channelList(1, 7, "1.0", true); });
    openAt(finished.url());
    player_->play();
    advance(6.95);
    const ui::ImagePtr last = player_->currentVideoFrame();

    auto player = openAt(stream.url(), false);
    const auto& item = player->currentItem();
    ASSERT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
    EXPECT_TRUE(item->duration().isIndefinite());
    int ends = 0, durations = 0;
    auto endToken = foundation::NotificationCenter::defaultCenter().addObserver(
        kPlayerItemDidPlayToEndTimeNotification, item.get(), [&](const foundation::Notification&) { ++ends; });
    auto durationToken = item->addObserver(PlayerItemProperty::Duration, [&] { ++durations; });
    player->play();
    advance(20);   // far past what has come: time stands at the loaded end
    const double stood = now();
    ASSERT_LT(stood, 7);
    // The rest comes and the list ends while the clock stands still.
    growsFrom = stream.playlistRequests();
    ASSERT_TRUE(waitFor([&] {
        return stream.playlistRequests() >= growsFrom + 4 && item->loadedTimeRanges()[0].endSeconds() >= 6.95;
    }, kPatience));
    EXPECT_DOUBLE_EQ(now(), stood);
    ASSERT_TRUE(waitFor([&] { return item->duration().isNumeric(); }, kPatience));
    EXPECT_DOUBLE_EQ(item->duration().seconds(), 7.0);
    EXPECT_EQ(durations, 1);
    EXPECT_DOUBLE_EQ(item->seekableTimeRanges()[0].endSeconds(), 7.0);
    EXPECT_DOUBLE_EQ(now(), stood);

    advance(6.95 - stood);
    EXPECT_NEAR(now(), 6.95, 1e-6);
    EXPECT_TRUE(samePicture(player->currentVideoFrame(), last));
    EXPECT_EQ(ends, 0);
    advance(1);
    EXPECT_EQ(ends, 1);
    EXPECT_DOUBLE_EQ(now(), 7.0);
    EXPECT_EQ(player->rate(), 0);
}

// A live stream that starts again: a reload finds its list numbered from 0 again, and says so
// (a discontinuity counted more, or numbers further back than a stale copy goes) or lists
// segments never listed under those numbers. What was loaded
// plays, then the new stream from its first segment on, time going on from where the old one
// ended whatever the new stream's own times.
TEST_F(StreamFaults, ALiveStreamThatStartsAgainPlaysOnFromItsFirstSegment) {
    const struct {
        const char* what;
        int firstBefore;     // the list at opening: from this segment to live14 (played from live12),
        int numberedBefore;  // numbered from this
        int emptyReadings;   // then read with no segment this many times
        int firstAfter;      // then from this segment to the next, numbered from 0, one more at
        int lastAfter;       // each reading,
        int discontinuities; // counting this many discontinuities before
    } cases[] = {
        {"fewer segments than before", 0, 0, 0, 0, 2, 1},
        {"more segments than before", 10, 10, 0, 0, 20, 1},
        {"after listing nothing", 0, 0, 1, 0, 2, 1},
        {"its own times a little after the old ones", 0, 0, 0, 17, 19, 1},
        {"numbered back further than a stale copy goes", 0, 500, 0, 0, 2, 0},
        {"numbered back within a minute, not saying so, its segments new", 10, 10, 0, 0, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // What the new stream shows half a second into each of its first three segments.
        std::vector<ui::ImagePtr> restarted;
        ScriptedStreamServer alone([&](int) { return channelList(c.firstAfter, c.firstAfter + 2, "1.0", true); });
        openAt(alone.url());
        player_->play();
        for (const double at : {0.5, 1.5, 2.5}) {
            advance(at - now());
            restarted.push_back(player_->currentVideoFrame());
        }

        ScriptedStreamServer stream([&](int asked) {
            if (asked == 0) return channelList(c.firstBefore, 14, "1.0", false, c.numberedBefore);
            const int readings = asked - 1 - c.emptyReadings;   // of the new stream, before this one
            if (readings < 0) return channelList(0, -1, "1.0", false);
            return channelList(c.firstAfter, std::min(c.lastAfter + readings, 29), "1.0", false, 0, c.discontinuities);
        });
        auto player = openAt(stream.url(), false);
        const auto& item = player->currentItem();
        ASSERT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
        // Three seconds before the new start, three after it.
        ASSERT_TRUE(waitFor([&] { return item->loadedTimeRanges()[0].endSeconds() >= 5.95; }, kPatience));
        player->play();
        for (size_t i = 0; i < restarted.size(); ++i) {
            const double at = 3.5 + double(i);
            advance(at - now());
            EXPECT_NEAR(now(), at, 1e-6);
            EXPECT_TRUE(samePicture(player->currentVideoFrame(), restarted[i])) << "at " << at;
        }
        EXPECT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
        player_.reset();
    }
}

// The list with each segment's address signed, as a content network does at each reading.
std::string signedAddresses(std::string list, const std::string& signature) {
    for (size_t at = list.find(".ts\n"); at != std::string::npos; at = list.find(".ts\n", at + 3)) list.insert(at + 3, signature);
    return list;
}

// A live list read now and then from a stale copy, eight seconds behind: nothing new, not a stream
// that started again, also where each reading signs its segments' addresses anew (a query that
// changes every time, as content networks hand out) and the stale copy keeps the signature of its
// day. Each segment is fetched once and plays once, what is loaded never runs ahead of what the
// stream has listed, and the stream ends where its list says.
TEST_F(StreamFaults, AStaleCopyOfALiveListBringsNothingNew) {
    // The list at its nth fresh reading (the server's reading 2n): six segments up to live3, 5,
    // ... 13, ended at live13.
    const auto lastOf = [](int n) { return std::min(3 + 2 * n, 13); };
    const auto fresh = [&](int n, bool signedAnew) {
        const std::string list = channelList(std::max(0, lastOf(n) - 5), lastOf(n), "1.0", lastOf(n) == 13);
        return signedAnew ? signedAddresses(list, "?token=r" + std::to_string(2 * n)) : list;
    };
    for (const bool signedAnew : {false, true}) {
        SCOPED_TRACE(signedAnew ? "signed anew at each reading" : "the same addresses at each reading");
        std::atomic<int> listedUpTo{0};   // the stream's last segment listed so far
        ScriptedStreamServer stream([&](int asked) {
            const int n = asked % 2 == 0 ? asked / 2 : std::max(0, asked / 2 - 4);
            listedUpTo = std::max(listedUpTo.load(), lastOf(n));
            return fresh(n, signedAnew);
        });
        auto player = openAt(stream.url(), false);
        const auto& item = player->currentItem();
        ASSERT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
        // Played from live1, three from the end of the first reading: segment k ends at time k, and
        // what is loaded by the last segment listed so far (a segment loaded again lies past it).
        double overran = 0;
        ASSERT_TRUE(waitFor([&] {
            const double end = item->loadedTimeRanges()[0].endSeconds();
            overran = std::max(overran, end - listedUpTo);
            return overran > 0.05 || (item->duration().isNumeric() && end >= 12.95);
        }, kPatience));
        EXPECT_LE(overran, 0.05) << "listed up to live" << listedUpTo;
        EXPECT_DOUBLE_EQ(item->duration().seconds(), 13.0);
        EXPECT_DOUBLE_EQ(item->loadedTimeRanges()[0].endSeconds(), 13.0);
        EXPECT_EQ(stream.requestsOf("live0.ts"), 0);
        for (int i = 1; i <= 13; ++i) EXPECT_EQ(stream.requestsOf("live" + std::to_string(i) + ".ts"), 1) << i;
        EXPECT_EQ(stream.segmentRequests(), 13);
        player->play();
        advance(14);
        EXPECT_DOUBLE_EQ(now(), 13.0);
        EXPECT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
        player_.reset();
    }
}

// A live list whose window moved past the last segment loaded before it ended (live4 and live5
// were never loaded): its end lies after what was loaded, counted from its own first segment as
// placed, and the item plays to it.
TEST_F(StreamFaults, ALiveListThatEndsPastWhatWasLoadedEndsAfterIt) {
    const struct {
        const char* what;
        bool discontinuity;   // before live6: its times then say nothing, and it follows live3
        double end;
    } cases[] = {
        {"its times running on", false, 9.0},
        {"a discontinuity before its first segment", true, 7.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedStreamServer stream([&](int asked) {
            if (asked == 0) return channelList(0, 3, "1.0", false);
            std::string ended = channelList(6, 9, "1.0", true);
            if (c.discontinuity) ended.insert(ended.find("#EXTINF"), "#EXT-X-DISCONTINUITY\n");
            return ended;
        });
        auto player = openAt(stream.url(), false);
        const auto& item = player->currentItem();
        ASSERT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
        ASSERT_TRUE(waitFor([&] {
            return item->duration().isNumeric() && item->loadedTimeRanges()[0].endSeconds() >= c.end - 0.05;
        }, kPatience));
        EXPECT_DOUBLE_EQ(item->duration().seconds(), c.end);
        EXPECT_DOUBLE_EQ(item->loadedTimeRanges()[0].endSeconds(), c.end);
        int ends = 0;
        auto endToken = foundation::NotificationCenter::defaultCenter().addObserver(
            kPlayerItemDidPlayToEndTimeNotification, item.get(), [&](const foundation::Notification&) { ++ends; });
        player->play();
        advance(c.end + 1);
        EXPECT_EQ(ends, 1);
        EXPECT_DOUBLE_EQ(now(), c.end);
        player_.reset();
    }
}

// A live list whose target duration rises to a day is still read, at a bounded interval: the rest
// of the stream comes and it plays to its end.
TEST_F(StreamFaults, ALiveListWhoseTargetDurationRisesIsStillRead) {
    ScriptedStreamServer stream([](int asked) {
        if (asked == 0) return channelList(0, 3, "1.0", false);
        std::string list = channelList(0, asked < 3 ? 3 + asked : 9, "1.0", asked >= 3);
        list.replace(list.find("TARGETDURATION:1"), 16, "TARGETDURATION:86400");
        return list;
    });
    auto player = openAt(stream.url(), false);
    const auto& item = player->currentItem();
    ASSERT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
    ASSERT_TRUE(waitFor([&] { return item->duration().isNumeric(); }, kPatience));
    EXPECT_DOUBLE_EQ(item->duration().seconds(), 9.0);
    waitUntilLoaded();
    player->play();
    advance(10);
    EXPECT_DOUBLE_EQ(now(), 9.0);
    EXPECT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
}

// A live list that stops moving (read again and again the same) is a stream that stopped, and one
// read again and again as it was before (a stream started again under the names and numbers of
// its old segments, or a cache stuck on an old reading) one that went back: what was loaded plays,
// then the item fails, saying which, rather than standing still for ever without a word.
TEST_F(StreamFaults, ALiveListThatStopsMovingFailsTheItemAfterWhatIsLoaded) {
    const struct {
        const char* what;
        int lastAfter;   // the list at opening holds live0 to live3, then live0 to this one
        const char* reason;
    } cases[] = {
        {"read again the same", 3, "The live playlist stopped moving."},
        {"read again as it was before", 2, "The live playlist went back to segments it had listed before."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedStreamServer stream([&](int asked) { return channelList(0, asked == 0 ? 3 : c.lastAfter, "1.0", false); });
        auto player = openAt(stream.url(), false);
        const auto& item = player->currentItem();
        ASSERT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
        ASSERT_TRUE(waitFor([&] { return item->loadedTimeRanges()[0].endSeconds() >= 2.95; }, kPatience));
        player->play();
        advance(2.5);
        EXPECT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
        advance(1);
        ASSERT_TRUE(waitFor([&] { return item->status() == PlayerItemStatus::Failed; }, kPatience));
        EXPECT_NEAR(now(), 3.0, 0.05);
        EXPECT_EQ(item->error()->code, static_cast<int>(MediaErrorCode::NetworkFailure));
        EXPECT_EQ(item->error()->localizedFailureReason, c.reason);
        EXPECT_GE(stream.playlistRequests(), 4);   // read several times before giving up
        player_.reset();
    }
}

TEST_F(StreamFaults, TheSoundHandedAheadOfTheEndPlaysOut) {
    auto heard = std::make_shared<HeardSound>();
    ListeningOutputs listening([heard] { return std::make_unique<ListeningOutput>(heard); });
    auto player = open("/media/hls/lesson.m3u8");
    int ends = 0;
    auto endToken = foundation::NotificationCenter::defaultCenter().addObserver(
        kPlayerItemDidPlayToEndTimeNotification, player->currentItem().get(),
        [&](const foundation::Notification&) { ++ends; });
    player->play();
    advance(4.5);
    ASSERT_EQ(ends, 1);
    EXPECT_EQ(player->rate(), 0);
    ASSERT_FALSE(heard->events.empty());
    EXPECT_EQ(heard->events.back(), "play");   // nothing dropped at the end
    // The lesson's sound (its encoder ends it a little before the picture), all handed to the output.
    EXPECT_GE(double(heard->samples) / kOutputChannels / kOutputSampleRate, 3.85);
}

}  // namespace
}  // namespace media::testing
