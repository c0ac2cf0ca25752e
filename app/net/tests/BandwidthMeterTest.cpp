/*
 * Tests BandwidthMeter on a virtual clock. The per-second limit caps upload reads and sets a
 * wake-up time once it is spent, and the average covers the last six samples. A WWAN limit follows
 * the reachability probe, and InputStream cuts its reads to the meter's allowance and counts what
 * it read.
 */
#include <gtest/gtest.h>

#include <foundation/Clock.h>

#include "net/request/BandwidthMeter.h"
#include "net/request/InputStream.h"

using namespace net;

TEST(BandwidthMeter, UploadAllowanceIsAQuarterOfTheLimitAndWhatIsLeft) {
    foundation::VirtualClock clock;
    BandwidthMeter meter(clock);
    meter.setMaxBandwidthPerSecond(14800);
    meter.measureBandwidthUsage();
    // 14800 / 4 = 3700 while none of the second's budget is used.
    EXPECT_EQ(meter.maxUploadReadLength(), 3700u);
    meter.incrementBandwidthUsedInLastSecond(14000);
    // 14800 - 14000 leaves 800, which is less than the quarter, so what is left wins.
    EXPECT_EQ(meter.maxUploadReadLength(), 800u);
    meter.incrementBandwidthUsedInLastSecond(1000);
    EXPECT_EQ(meter.maxUploadReadLength(), 0u);
    EXPECT_TRUE(meter.throttleWakeUpTime());   // used up: wait for the next second
}

TEST(BandwidthMeter, AveragesOverTheLastSixSecondsAndForgetsQuietOnes) {
    foundation::VirtualClock clock;
    BandwidthMeter meter(clock);
    // Second n spends n * 100 bytes, so the eight samples run from 100 to 800; the six kept sum to
    // 3300, which is 550 each.
    for (unsigned long second = 1; second <= 8; ++second) {
        meter.incrementBandwidthUsedInLastSecond(second * 100);
        meter.measureBandwidthUsage();
        clock.advance(1.0);
    }
    // 300..800 are the last six samples.
    EXPECT_EQ(meter.averageBandwidthUsedPerSecond(), 550u);
    meter.measureBandwidthUsage();   // a second without traffic
    // A measurement with no new bytes records a quiet sample, and the average drops to 0.
    EXPECT_EQ(meter.averageBandwidthUsedPerSecond(), 0u);
}

TEST(BandwidthMeter, OverspendingPushesTheWakeUpIntoTheNextSecond) {
    foundation::VirtualClock clock;
    BandwidthMeter meter(clock);
    meter.setMaxBandwidthPerSecond(1000);
    meter.measureBandwidthUsage();   // opens a window ending at 1.0
    meter.incrementBandwidthUsedInLastSecond(1500);
    meter.measureBandwidthUsage();
    ASSERT_TRUE(meter.throttleWakeUpTime());
    // 1500 bytes at 1000 per second take 1.5 seconds from the window's start at 0.
    EXPECT_DOUBLE_EQ(*meter.throttleWakeUpTime(), 1.5);
}

TEST(BandwidthMeter, WWANLimitAppliesOnlyOnWWAN) {
    foundation::VirtualClock clock;
    BandwidthMeter meter(clock);
    bool onWWAN = false;
    meter.setWWANProbe([&] { return onWWAN; });
    meter.throttleBandwidthForWWANUsingLimit(BandwidthMeter::kWWANLimit);
    EXPECT_FALSE(meter.isBandwidthThrottled());
    onWWAN = true;
    // The probe is read again on this call, which puts the stored WWAN limit into effect.
    meter.reachabilityChanged();
    EXPECT_TRUE(meter.isBandwidthThrottled());
    meter.setShouldThrottleBandwidthForWWAN(false);
    EXPECT_FALSE(meter.isBandwidthThrottled());
    // Turning WWAN throttling off clears the limit to 0, which the meter treats as no limit.
    EXPECT_EQ(meter.maxBandwidthPerSecond(), 0u);
}

namespace {
// Inner stream that records each requested length and returns up to answer bytes, or answer itself
// when it is negative.
struct AskedLengths : http::BodyStream {
    std::vector<size_t> asked;
    long answer = 0;
    bool open() override { return true; }
    long read(uint8_t*, size_t n) override {
        asked.push_back(n);
        return answer < 0 ? answer : static_cast<long>(std::min<size_t>(n, static_cast<size_t>(answer)));
    }
    void close() override {}
};
}  // namespace

TEST(InputStream, ReadsAreCutToTheThrottleAndCounted) {
    foundation::VirtualClock clock;
    BandwidthMeter meter(clock);
    auto inner = std::make_unique<AskedLengths>();
    AskedLengths* probe = inner.get();
    probe->answer = 100000;
    InputStream stream(std::move(inner), nullptr, meter);
    uint8_t buffer[32768];

    // With no limit set, the request passes through unchanged.
    EXPECT_EQ(stream.read(buffer, sizeof buffer), 32768);   // unthrottled: as asked
    meter.setMaxBandwidthPerSecond(14800);
    meter.measureBandwidthUsage();                          // a new second begins
    EXPECT_EQ(stream.read(buffer, sizeof buffer), 3700);
    meter.incrementBandwidthUsedInLastSecond(20000);
    stream.read(buffer, sizeof buffer);
    // With the second's budget spent, the stream still asks its inner stream for one byte rather
    // than zero.
    EXPECT_EQ(probe->asked, (std::vector<size_t>{32768, 3700, 1}));
    // The unthrottled read came before the new second, so only the three reads after it are
    // counted.
    EXPECT_EQ(meter.bytesUsedThisSecond(), 3700u + 20000u + 1u);

    probe->answer = -1;   // failures add nothing
    EXPECT_EQ(stream.read(buffer, 10), -1);
    EXPECT_EQ(meter.bytesUsedThisSecond(), 3700u + 20000u + 1u);
}
