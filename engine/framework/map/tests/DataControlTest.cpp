// The hand-over of layer data between a data thread and a render thread: the rotation of
// the three buffers, the render side that never waits, and a stress run of both threads.
#include "framework/map/layer/DataControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "LayerTestSupport.h"
#include "MapTestSupport.h"

using namespace _tavin_framework;
using maptest::SequenceData;

namespace {

class DataControlTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(maptest::EngineStarted());
        control.SetBuffers(&buffers[0], &buffers[1], &buffers[2]);
        control.SetMapControl(&gate);
    }

    SequenceData buffers[3];
    maptest::CountingGate gate;
    CDataControl control;
    CMapStatus status;
};

TEST_F(DataControlTest, PublishedBuffersRotateToTheFront) {
    int waiting = 7;
    EXPECT_EQ(control.AcquireFront(status, &waiting), &buffers[0]);
    EXPECT_EQ(waiting, 0);

    // Two fills without a frame between: the second waits, the first goes back to work.
    control.GetBuffer(CDataControl::kWork)->Reset();
    control.Publish();
    control.Publish();
    EXPECT_EQ(control.IsReady(), 1u);
    EXPECT_EQ(gate.published.load(), 2);
    EXPECT_EQ(control.GetBuffer(CDataControl::kBack), &buffers[1]);
    EXPECT_EQ(control.GetBuffer(CDataControl::kWork), &buffers[2]);

    EXPECT_EQ(control.AcquireFront(status, &waiting), &buffers[1]);
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(buffers[1].mergedFrom, &buffers[0]);
    EXPECT_EQ(control.GetBuffer(CDataControl::kBack), &buffers[0]);
    // Nothing new: the same front, nothing merged.
    buffers[1].mergedFrom = nullptr;
    EXPECT_EQ(control.AcquireFront(status, &waiting), &buffers[1]);
    EXPECT_EQ(buffers[1].mergedFrom, nullptr);
    EXPECT_EQ(control.GetBuffer(3), nullptr);
}

TEST_F(DataControlTest, WithoutAControlItStillSwaps) {
    CDataControl quiet;
    quiet.SetBuffers(&buffers[0], &buffers[1], &buffers[2]);
    quiet.Publish();
    int waiting = 0;
    EXPECT_EQ(quiet.AcquireFront(status, &waiting), &buffers[2]);
    EXPECT_EQ(gate.published.load(), 0);
}

// Holds the control's lock from its Merge until released.
class BlockingData : public SequenceData {
public:
    void Merge(CBaseLayerData* previousFront, const CMapStatus& status) override {
        entered.set_value();
        release.get_future().wait();
        SequenceData::Merge(previousFront, status);
    }
    std::promise<void> entered;
    std::promise<void> release;
};

TEST_F(DataControlTest, ABusyLockLeavesTheFrontAndAsksForAnotherFrame) {
    BlockingData blocking;
    control.SetBuffers(&buffers[0], &buffers[1], &blocking);
    control.Publish();  // the blocking buffer waits in back
    std::thread swapper([&] {
        int wait = 1;
        control.AcquireFront(status, &wait);
    });
    blocking.entered.get_future().wait();  // the swapper holds the lock

    int waiting = 0;
    EXPECT_EQ(control.AcquireFront(status, &waiting), &buffers[0]);
    EXPECT_EQ(waiting, 1);
    EXPECT_EQ(gate.retries.load(), 1);

    blocking.release.set_value();
    swapper.join();
    EXPECT_EQ(control.AcquireFront(status, &waiting), &blocking);
    EXPECT_EQ(waiting, 0);
}

// A render frame that comes between a publish's exchange and its ready flag: it must not
// take the new buffer then, or the flag raised after it would swap the old front back in.
TEST_F(DataControlTest, AFrameBetweenTheExchangeAndTheFlagKeepsTheNewestData) {
    control.Publish();  // buffers[2] waits in back, ready raised
    control.SetPublishHook([&] {
        std::thread([&] {
            int waiting = 0;
            control.AcquireFront(status, &waiting);
        }).join();
    });
    control.Publish();  // buffers[1] takes its place
    control.SetPublishHook(nullptr);
    int waiting = 0;
    EXPECT_EQ(control.AcquireFront(status, &waiting), &buffers[1]);
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(control.AcquireFront(status, &waiting), &buffers[1]);
    EXPECT_EQ(gate.retries.load(), 1);  // the frame in between found the lock taken
}

// A buffer whose contents are written without any lock: the thread sanitizer sees any
// moment at which the data thread fills a buffer the render thread reads.
class PayloadData : public SequenceData {
public:
    void Fill(long n) {
        sequence = n;
        for (long& v : payload) v = n;
    }
    bool Consistent() const {
        for (long v : payload)
            if (v != sequence) return false;
        return true;
    }
    long payload[16] = {};
};

TEST(DataControlStress, TheRenderThreadNeverSeesAStaleOrTornFrame) {
    ASSERT_TRUE(maptest::EngineStarted());
    PayloadData buffers[3];
    maptest::CountingGate gate;
    CDataControl control;
    control.SetBuffers(&buffers[0], &buffers[1], &buffers[2]);
    control.SetMapControl(&gate);
    constexpr long kFills = 20000;
    std::atomic<bool> done{false};

    std::thread dataThread([&] {
        for (long n = 1; n <= kFills; ++n) {
            static_cast<PayloadData*>(control.GetBuffer(CDataControl::kWork))->Fill(n);
            control.Publish();
        }
        done.store(true);
    });

    long seen = 0;
    long frames = 0, stale = 0, torn = 0;
    CMapStatus status;
    while (seen < kFills) {
        // Once the data thread is done, the next frame must show its last fill.
        const bool finished = done.load();
        // Every other frame waits for the lock, so that it swaps the moment a publish lets go.
        int waiting = int(frames % 2);
        const auto* front = static_cast<const PayloadData*>(control.AcquireFront(status, &waiting));
        ++frames;
        if (front->sequence < seen || (finished && front->sequence < kFills)) ++stale;
        if (!front->Consistent()) ++torn;
        seen = std::max(seen, front->sequence);
        if (stale || torn) break;
    }
    dataThread.join();
    EXPECT_EQ(stale, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(seen, kFills);
    EXPECT_EQ(gate.published.load(), kFills);
    EXPECT_GT(frames, 0);
}

}  // namespace
