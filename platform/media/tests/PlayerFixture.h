// A player test's world: the stand-in content server with its videos, a main loop on a virtual
// clock, waiting in real time for segments while that clock stands still, and an output that
// hears the sound a player plays.
#pragma once

#include <content_server/ContentServer.h>
#include <gtest/gtest.h>

#include <foundation/Clock.h>
#include <foundation/MainLoop.h>
#include <foundation/NotificationCenter.h>
#include <foundation/testsupport/RealTimeWait.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <testkit/Patience.h>

#include "AudioOutput.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/URLAsset.h"

namespace media::testing {

// Hears what a player plays: how many samples, and whether the queue was dropped after.
struct HeardSound {
    size_t samples = 0;
    std::vector<std::string> events;
};

class ListeningOutput final : public AudioOutput {
public:
    explicit ListeningOutput(std::shared_ptr<HeardSound> heard) : heard_(std::move(heard)) {}
    void play(std::span<const int16_t> samples) override {
        heard_->samples += samples.size();
        if (heard_->events.empty() || heard_->events.back() != "play") heard_->events.push_back("play");
    }
    void clear() override { heard_->events.push_back("clear"); }

private:
    std::shared_ptr<HeardSound> heard_;
};

class PlayerTest : public ::testing::Test {
protected:
    PlayerTest() {
        std::string error;
        server_ = content_server::ContentServer::start(content_server::ContentServerOptions::forTests(), error);
        EXPECT_TRUE(server_) << error;
    }
    ~PlayerTest() override {
        player_.reset();
        mainLoop_.loop().runUntilIdle();
    }

    // The server's address of a path such as "/media/hls/lesson.m3u8".
    std::string address(const std::string& path) const { return server_->baseUrl() + path.substr(1); }

    // Runs the main loop until `done` holds or `seconds` of real time pass; the virtual clock
    // stays where it is.
    bool waitFor(const std::function<bool()>& done, double seconds = testkit::seconds()) {
        return foundation::testsupport::runInRealTime(mainLoop_.loop(), done, seconds);
    }

    // A player on the stream at `path`, its item ready (or failed) and, unless told otherwise,
    // every segment of a finished stream loaded.
    std::shared_ptr<Player> open(const std::string& path, bool loadAll = true) { return openAt(address(path), loadAll); }
    // The same, for a stream at any address.
    std::shared_ptr<Player> openAt(const std::string& url, bool loadAll = true) {
        auto asset = URLAsset::withURL(*foundation::Url::parse(url));
        player_ = Player::withPlayerItem(PlayerItem::withAsset(asset));
        waitFor([&] { return player_->currentItem()->status() != PlayerItemStatus::Unknown; });
        if (loadAll) waitUntilLoaded();
        return player_;
    }

    void waitUntilLoaded() {
        waitFor([&] {
            const auto& item = player_->currentItem();
            if (item->status() != PlayerItemStatus::ReadyToPlay || !item->duration().isNumeric()) return true;
            const TimeRanges loaded = item->loadedTimeRanges();
            return !loaded.empty() && loaded.back().endSeconds() >= item->duration().seconds() - 1e-9;
        });
    }

    void advance(double seconds) { clock_.advance(seconds); }
    double now() const { return player_->currentTime().seconds(); }

    foundation::VirtualClock clock_;
    foundation::MainLoop mainLoop_{clock_};
    std::unique_ptr<content_server::ContentServer> server_;
    std::shared_ptr<Player> player_;
};

}  // namespace media::testing
