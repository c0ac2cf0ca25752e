// The picture workers: a picture that takes long holds up none of those handed over after it, and
// one no longer wanted when its turn comes (its page left, its view closed) is not decoded.
#include "ui/PictureDecoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include <foundation/testsupport/RealTimeWait.h>
#include <testkit/Patience.h>

#include "PictureWorkerGate.h"
#include "UiTestSupport.h"

namespace ui {
namespace {

ImagePtr aPicture() { return Image::withColor(Color::redColor(), {4, 4}); }

bool waitFor(testing::VirtualTime& time, const std::function<bool()>& done) {
    return foundation::testsupport::runInRealTime(time.loop(), done, testkit::seconds());
}

// What came back to the main thread; held by the replies, which may outlive a test that failed.
struct Came {
    int slow = 0, others = 0, left = 0;
    std::atomic<int> leftDecoded{0};
};

TEST(PictureDecoding, ASlowPictureHoldsUpNoneHandedOverAfterIt) {
    testing::VirtualTime time;
    const auto wanted = std::make_shared<const bool>(true);
    const auto came = std::make_shared<Came>();
    testing::PictureWorkerGate gate;
    decodeOnPictureWorker(wanted, gate.decodeAfterOpening(), [came](ImagePtr image) { came->slow += image != nullptr; });
    for (int i = 0; i < 5; ++i)
        decodeOnPictureWorker(wanted, aPicture, [came](ImagePtr image) { came->others += image != nullptr; });
    EXPECT_TRUE(waitFor(time, [&] { return came->others == 5; }));
    EXPECT_EQ(came->slow, 0);
    gate.open();
    EXPECT_TRUE(waitFor(time, [&] { return came->slow == 1; }));
    EXPECT_EQ(picturesBeingDecoded(), 0u);
}

TEST(PictureDecoding, APictureNoLongerWantedWhenItsTurnComesIsNotDecoded) {
    testing::VirtualTime time;
    const auto wanted = std::make_shared<const bool>(true);
    const auto came = std::make_shared<Came>();
    // Every worker busy, the pictures of a page left and of the next one wait.
    testing::PictureWorkerGate gate;
    gate.occupyEveryWorker();
    auto left = std::make_shared<const bool>(true);
    for (int i = 0; i < 3; ++i) {
        decodeOnPictureWorker(left, [came] { ++came->leftDecoded; return aPicture(); }, [came](ImagePtr) { ++came->left; });
        decodeOnPictureWorker(wanted, aPicture, [came](ImagePtr image) { came->others += image != nullptr; });
    }
    EXPECT_EQ(picturesBeingDecoded(), size_t(kPictureWorkers) + 6);
    left.reset();
    gate.open();
    EXPECT_TRUE(waitFor(time, [&] { return came->others == 3 && picturesBeingDecoded() == 0; }));
    EXPECT_EQ(came->leftDecoded, 0);
    EXPECT_EQ(came->left, 0);
}

}  // namespace
}  // namespace ui
