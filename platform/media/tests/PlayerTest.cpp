// The player against the stand-in server's HLS videos: time on the virtual clock, pictures,
// seeking, the end, live streams, timed metadata, and failing streams.
#include "PlayerFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <testkit/Patience.h>

#include "Pipeline.h"
#include "ui/Image.h"

namespace media::testing {
namespace {


double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The average difference of the colour channels of two pictures of one size, 0 to 255.
double meanDifference(const ui::Image& a, const ui::Image& b) {
    double total = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            const auto p = a.rgbaAt(x, y), q = b.rgbaAt(x, y);
            total += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    return total / (3.0 * a.pixelWidth() * a.pixelHeight());
}

class PlayerPlayback : public PlayerTest {
protected:
    // Runs the main loop until the player shows `picture` (as its segment comes).
    bool waitUntilShown(const ui::Image& picture, double seconds = testkit::seconds()) {
        return waitFor([&] {
            const ui::ImagePtr shown = player_->currentVideoFrame();
            return shown && meanDifference(*shown, picture) == 0;
        }, seconds);
    }
};

TEST_F(PlayerPlayback, TimeAndPicturesFollowTheClockToTheEnd) {
    auto player = open("/media/hls/lesson.m3u8");
    const auto& item = player->currentItem();
    ASSERT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
    EXPECT_DOUBLE_EQ(item->duration().seconds(), 4.0);
    ASSERT_EQ(item->seekableTimeRanges().size(), 1u);
    EXPECT_DOUBLE_EQ(item->seekableTimeRanges()[0].endSeconds(), 4.0);
    const auto tracks = item->asset()->tracks();
    ASSERT_FALSE(tracks.empty());
    EXPECT_EQ(tracks[0].mediaType, MediaType::Video);
    EXPECT_EQ(tracks[0].width, 320);

    int ends = 0;
    auto endToken = foundation::NotificationCenter::defaultCenter().addObserver(
        kPlayerItemDidPlayToEndTimeNotification, item.get(), [&](const foundation::Notification&) { ++ends; });
    int rateChanges = 0;
    auto rateToken = player->addObserver(PlayerProperty::Rate, [&] { ++rateChanges; });

    advance(1);   // paused: nothing moves
    EXPECT_EQ(now(), 0);
    player->play();
    advance(1.5);
    EXPECT_NEAR(now(), 1.5, 1e-6);
    ASSERT_TRUE(player->currentVideoFrame());
    EXPECT_EQ(player->currentVideoFrame()->pixelWidth(), 320);
    EXPECT_EQ(player->currentVideoFrame()->pixelHeight(), 240);

    player->pause();
    advance(5);
    EXPECT_NEAR(now(), 1.5, 1e-6);
    player->setRate(2);
    advance(0.5);
    EXPECT_NEAR(now(), 2.5, 1e-6);

    advance(2);   // past the end: the player stops there and says so once
    EXPECT_DOUBLE_EQ(now(), 4.0);
    EXPECT_EQ(player->rate(), 0);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(rateChanges, 4);   // play, pause, rate 2, stop at the end
}

// A clock time summed from steps lands a hair to either side of the moment it stands for; the
// frame due then is shown by then all the same, at any rate.
TEST_F(PlayerPlayback, EveryFrameIsShownByTheClockTimeItIsDueAt) {
    auto player = open("/media/hls/lesson.m3u8");
    int shown = 0;
    auto token = player->addObserver(PlayerProperty::VideoFrame, [&] { ++shown; });
    for (const double rate : {1.0, 2.0}) {
        SCOPED_TRACE(rate);
        player->seekToTime(MediaTime::zero());
        mainLoop_.loop().runUntilIdle();
        player->setRate(rate);
        std::vector<int> late;   // the frames not shown by their time
        for (int frame = 1; frame < 40; ++frame) {   // the lesson's frames are 0.1 s apart
            shown = 0;
            advance(0.1 / rate);
            if (shown != 1) late.push_back(frame);
        }
        EXPECT_TRUE(late.empty()) << "first late frame: " << late.front();
        player->pause();
    }
}

// Past 2048 s the clock's steps are 2^-41 s. Started 2^-42 s after 2045 s, the 4-second video's
// end falls between two of them: the last step lands a hair before it, and that counts as the end
// (the clock cannot move on by so little, and the player stepping again at once would never stop).
TEST_F(PlayerPlayback, TheEndCountsAsReachedAHairBeforeIt) {
    advance(std::nextafter(2045.0, 3000.0));
    auto player = open("/media/hls/lesson.m3u8");
    ASSERT_EQ(player->currentItem()->status(), PlayerItemStatus::ReadyToPlay);
    player->play();
    advance(5);   // the player's virtual clock, past the end: the time that passes is what is tested
    EXPECT_EQ(player->rate(), 0);
    EXPECT_NEAR(now(), 4.0, 1e-6);
}

TEST_F(PlayerPlayback, TheFrameAtTwoSecondsIsTheOneFfmpegExtracts) {
    auto player = open("/media/hls/lesson.m3u8");
    player->play();
    advance(2.0);
    const ui::ImagePtr ours = player->currentVideoFrame();
    ASSERT_TRUE(ours);

    const auto png = std::filesystem::temp_directory_path() / ("media-frame-" + std::to_string(::getpid()) + ".png");
    const std::string command = std::string(MIRAVEL_FFMPEG_PROGRAM) + " -nostdin -loglevel error -y -i '" +
                                address("/media/hls/lesson.m3u8") + "' -ss 2.0 -frames:v 1 '" + png.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const ui::ImagePtr theirs = ui::Image::fromFile(png.string());
    std::filesystem::remove(png);
    ASSERT_TRUE(theirs);
    ASSERT_EQ(theirs->pixelWidth(), ours->pixelWidth());
    ASSERT_EQ(theirs->pixelHeight(), ours->pixelHeight());
    EXPECT_LT(meanDifference(*ours, *theirs), 1.0);   // the same colour conversion: equal here

    // The next frame, a tenth of a second on, differs (the test picture moves and counts).
    advance(0.1);
    EXPECT_GT(meanDifference(*player->currentVideoFrame(), *theirs), 0.5);
}

TEST_F(PlayerPlayback, SeekingShowsTheFramePlaybackShowsAtThatTime) {
    auto player = open("/media/hls/lesson.m3u8");
    player->play();
    advance(3.05);
    const ui::ImagePtr played = player->currentVideoFrame();
    advance(0.5);
    player->pause();

    int observed = 0;
    auto token = player->addPeriodicTimeObserverForInterval(MediaTime::withSeconds(0.25, 1'000'000'000),
                                                            [&](MediaTime) { ++observed; });
    for (double target : {0.55, 3.05}) {   // back into the first segment, then forward again
        SCOPED_TRACE(target);
        observed = 0;
        player->seekToTime(MediaTime::withSeconds(target, 1'000'000'000));
        EXPECT_NEAR(now(), target, 1e-6);
        EXPECT_EQ(observed, 1);   // told once about the jump
        mainLoop_.loop().runUntilIdle();
        advance(1);               // paused: no periodic calls, no movement
        EXPECT_EQ(observed, 1);
        EXPECT_NEAR(now(), target, 1e-6);
    }
    ASSERT_TRUE(played && player->currentVideoFrame());
    EXPECT_EQ(meanDifference(*played, *player->currentVideoFrame()), 0);

    player->play();
    observed = 0;
    advance(1);
    EXPECT_GE(observed, 4);   // every 0.25 s of playback, and once as play began
    player->removeTimeObserver(token);
}

TEST_F(PlayerPlayback, SeekingOutsideTheLoadedSegmentsLoadsThemAgain) {
    auto player = open("/media/hls/lesson.m3u8");
    player->play();
    advance(3.5);
    const ui::ImagePtr played = player->currentVideoFrame();
    ASSERT_TRUE(played);

    // Only the first segment comes at once; the later ones are held back a while.
    server_->setFault("/media/hls/lesson1.ts", {.delayMs = 300, .times = 1});
    player = open("/media/hls/lesson.m3u8", false);
    player->seekToTime(MediaTime::withSeconds(3.5, 1'000'000'000));
    // Paused, the picture there is shown once its segment has come.
    EXPECT_TRUE(waitUntilShown(*played));
    EXPECT_NEAR(now(), 3.5, 1e-6);
    player->play();
    advance(1);
    EXPECT_DOUBLE_EQ(now(), 4.0);
    EXPECT_EQ(player->rate(), 0);
}

// A seek asked while the item still loads, on the item before a player takes it or on the
// player, is kept and carried out once the item is ready. So it is with a decoder slower than a
// step waits for it (a loaded machine): the picture follows once the decoder brings it, though
// nothing else steps a paused timeline. How long that may take is measured on the same seeks
// with the decoder waited for, here and now.
TEST_F(PlayerPlayback, ASeekAskedBeforeTheItemIsReadyIsCarriedOutOnceItIs) {
    auto played = open("/media/hls/lesson.m3u8");
    played->play();
    advance(3.4);
    const ui::ImagePtr inTheLastSegment = played->currentVideoFrame();
    ASSERT_TRUE(inTheLastSegment);
    const MediaTime target = MediaTime::withSeconds(3.4, 1'000'000'000);

    double slowestWaitedFor = 0;   // real seconds until the picture showed
    for (const bool slowDecoder : {false, true}) {
        std::optional<ScopedDecoderWait> noWait;
        if (slowDecoder) noWait.emplace(std::chrono::milliseconds(0));
        const double patience = slowDecoder ? 10 * slowestWaitedFor + testkit::seconds(1) : testkit::seconds();
        for (const bool onThePlayer : {false, true}) {
            SCOPED_TRACE(std::string(onThePlayer ? "on the player" : "on the item") +
                         (slowDecoder ? ", the decoder slower than a step waits" : ""));
            auto item = PlayerItem::withAsset(URLAsset::withURL(*foundation::Url::parse(address("/media/hls/lesson.m3u8"))));
            if (!onThePlayer) item->seekToTime(target);
            player_ = Player::withPlayerItem(item);
            if (onThePlayer) player_->seekToTime(target);
            ASSERT_EQ(item->status(), PlayerItemStatus::Unknown);
            const auto asked = std::chrono::steady_clock::now();
            ASSERT_TRUE(waitUntilShown(*inTheLastSegment, patience));
            slowestWaitedFor = std::max(slowestWaitedFor, secondsSince(asked));
            EXPECT_NEAR(now(), 3.4, 1e-6);
            player_->play();
            advance(0.5);
            EXPECT_NEAR(now(), 3.9, 1e-6);
        }
    }
}

// A seek to no time moves nothing, and leaves the sound handed to the output playing; a seek
// that moves drops it.
TEST_F(PlayerPlayback, OnlyASeekThatMovesDropsTheSoundQueued) {
    auto heard = std::make_shared<HeardSound>();
    ListeningOutputs listening([heard] { return std::make_unique<ListeningOutput>(heard); });
    auto player = open("/media/hls/lesson.m3u8");
    player->play();
    advance(1);
    player->seekToTime(MediaTime::invalid());
    EXPECT_NEAR(now(), 1.0, 1e-6);
    advance(0.5);
    EXPECT_EQ(heard->events, std::vector<std::string>{"play"});
    player->seekToTime(MediaTime::withSeconds(0.5, 1'000'000'000));
    EXPECT_EQ(heard->events, (std::vector<std::string>{"play", "clear"}));
    EXPECT_NEAR(now(), 0.5, 1e-6);
}

TEST_F(PlayerPlayback, ALiveStreamHasNoEndAndWaitsAtTheLoadedEdge) {
    auto player = open("/media/live/live.m3u8");
    const auto& item = player->currentItem();
    ASSERT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
    EXPECT_TRUE(item->duration().isIndefinite());
    EXPECT_TRUE(std::isinf(item->duration().seconds()));
    waitFor([&] { return !item->loadedTimeRanges().empty() && item->loadedTimeRanges()[0].endSeconds() >= 3; });
    player->play();
    advance(30);
    const double loadedEnd = item->loadedTimeRanges()[0].endSeconds();
    EXPECT_GE(now(), 3.0 - 1e-6);
    EXPECT_LE(now(), loadedEnd + 1e-6);
    EXPECT_EQ(player->rate(), 1);   // still playing, waiting for the stream to grow
    EXPECT_TRUE(player->currentVideoFrame());
}

TEST_F(PlayerPlayback, TimedMetadataArrivesAsPlaybackPassesIt) {
    auto player = open("/media/hls/ad.m3u8");
    std::vector<std::string> urls;
    auto token = player->addObserver(PlayerProperty::CurrentItemTimedMetadata, [&] {
        for (const MetadataItem& item : player->currentItem()->timedMetadata())
            if (item.key == kMetadataID3KeyGeneralEncapsulatedObject && item.value.isDictionary())
                urls.push_back(item.value["url"].string());
    });
    player->play();
    advance(0.9);
    EXPECT_TRUE(urls.empty());
    advance(0.2);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0], "http://127.0.0.1/ads/spring-sale");
    EXPECT_EQ(player->currentItem()->timedMetadata()[0].value["ad-list"].size(), 1u);
    EXPECT_NEAR(player->currentItem()->timedMetadata()[0].time, 1.0, 0.001);
    advance(2);
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[1], "");

    // Going back before a cue passes it again.
    player->seekToTime(MediaTime::withSeconds(0.5, 1'000'000'000));
    advance(1);
    EXPECT_EQ(urls.size(), 3u);
}

struct FailureCase {
    const char* what;
    const char* path;
    const char* faultTarget;
    content_server::Fault fault;
    MediaErrorCode code;
    double loadedBeforeTheGap = 0;   // seconds
};

TEST_F(PlayerTest, FailingStreamsEndInTheFailedStatusWithAReason) {
    const FailureCase cases[] = {
        {"missing playlist", "/media/hls/withdrawn.m3u8", nullptr, {}, MediaErrorCode::ContentUnavailable},
        {"playlist is a web page", "/media/hls/lesson.m3u8", "/media/hls/lesson.m3u8", {.notJson = true},
         MediaErrorCode::DamagedContent},
        {"first segment missing", "/media/hls/lesson.m3u8", "/media/hls/lesson0.ts", {.httpStatus = 404},
         MediaErrorCode::ContentUnavailable},
        {"later segment missing", "/media/hls/lesson.m3u8", "/media/hls/lesson2.ts", {.httpStatus = 404},
         MediaErrorCode::ContentUnavailable, 2},
        {"later segment not a stream", "/media/hls/lesson.m3u8", "/media/hls/lesson2.ts", {.notJson = true},
         MediaErrorCode::DamagedContent, 2},
        {"later segment cut short", "/media/hls/lesson.m3u8", "/media/hls/lesson1.ts", {.reset = true},
         MediaErrorCode::NetworkFailure, 1},
        {"server error", "/media/hls/lesson.m3u8", "/media/hls/lesson3.ts", {.httpStatus = 500},
         MediaErrorCode::ContentUnavailable, 3},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        server_->clearFaults();
        if (c.faultTarget) server_->setFault(c.faultTarget, c.fault);
        auto player = open(c.path, false);
        const auto& item = player->currentItem();
        int statusChanges = 0;
        auto token = item->addObserver(PlayerItemProperty::Status, [&] { ++statusChanges; });
        // What loaded before a failed segment plays first: time stands while the clock does.
        waitFor([&] {
            return item->status() != PlayerItemStatus::ReadyToPlay ||
                   item->loadedTimeRanges()[0].endSeconds() >= c.loadedBeforeTheGap - 0.05;
        });
        player->play();
        advance(5);
        waitFor([&] { return item->status() == PlayerItemStatus::Failed; });
        ASSERT_EQ(item->status(), PlayerItemStatus::Failed);
        ASSERT_TRUE(item->error());
        EXPECT_EQ(item->error()->code, static_cast<int>(c.code)) << item->error()->localizedFailureReason;
        EXPECT_FALSE(item->error()->localizedDescription.empty());
        EXPECT_FALSE(item->error()->localizedFailureReason.empty());
        advance(5);   // a failed item stays put
        EXPECT_EQ(item->status(), PlayerItemStatus::Failed);
        EXPECT_LE(statusChanges, 1);
        player_.reset();
    }
}

TEST_F(PlayerTest, ClosingWhileASegmentIsOnItsWayDoesNotWaitForIt) {
    // Closing takes far less than the segment's delay, whatever the machine's speed: the bound is
    // the patience for a close, the delay three times that (a stop of the server cuts it short).
    const auto bound = testkit::duration(2);
    server_->setFault("/media/hls/lesson1.ts", {.delayMs = int(3 * bound.count())});
    auto player = open("/media/hls/lesson.m3u8", false);
    player->play();
    const auto start = std::chrono::steady_clock::now();
    player.reset();
    player_.reset();   // the item, its loader and decoder go
    EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
}

TEST_F(PlayerTest, AnAssetReportsItsKeysOnTheLoadingThread) {
    auto asset = URLAsset::withURL(*foundation::Url::parse(address("/media/hls/ad.m3u8")));
    EXPECT_EQ(asset->statusOfValueForKey(kAssetKeyPlayable), KeyValueStatus::Unknown);
    std::atomic<bool> done{false};
    std::thread::id completedOn;
    asset->loadValuesAsynchronouslyForKeys({kAssetKeyTracks, kAssetKeyPlayable}, [&] {
        completedOn = std::this_thread::get_id();
        done = true;
    });
    EXPECT_EQ(asset->statusOfValueForKey(kAssetKeyTracks), KeyValueStatus::Loading);
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    EXPECT_NE(completedOn, std::this_thread::get_id());
    EXPECT_EQ(asset->statusOfValueForKey(kAssetKeyTracks), KeyValueStatus::Loaded);
    EXPECT_TRUE(asset->isPlayable());
    std::optional<MediaError> error;
    EXPECT_EQ(asset->statusOfValueForKey("duration", &error), KeyValueStatus::Failed);
    EXPECT_TRUE(error);
    const auto tracks = asset->tracks();
    EXPECT_EQ(std::count_if(tracks.begin(), tracks.end(), [](const AssetTrack& t) { return t.mediaType == MediaType::Metadata; }), 1);
    EXPECT_EQ(std::count_if(tracks.begin(), tracks.end(), [](const AssetTrack& t) { return t.mediaType == MediaType::Audio; }), 1);
}

}  // namespace
}  // namespace media::testing
