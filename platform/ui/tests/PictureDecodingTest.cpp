// The picture workers: a picture that takes long holds up none of those handed over after it, and
// one no longer wanted when its turn comes (its page left, its view closed) is not decoded. Large
// pictures decode within the workers' one memory budget, one that needs room is not kept waiting
// by those passing it, and small ones pass a large one waiting for room.
#include "ui/PictureDecoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <foundation/testsupport/RealTimeWait.h>
#include <testkit/Patience.h>

#include "PictureWorkerGate.h"
#include "UiTestSupport.h"
#include "draw/ImageDecoders.h"
#include "formats/FlatJpegs.h"
#include "formats/HostileJpegs.h"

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
    decodeOnPictureWorker(wanted, 0, gate.decodeAfterOpening(), [came](ImagePtr image) { came->slow += image != nullptr; });
    for (int i = 0; i < 5; ++i)
        decodeOnPictureWorker(wanted, 0, aPicture, [came](ImagePtr image) { came->others += image != nullptr; });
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
        decodeOnPictureWorker(left, 0, [came] { ++came->leftDecoded; return aPicture(); }, [came](ImagePtr) { ++came->left; });
        decodeOnPictureWorker(wanted, 0, aPicture, [came](ImagePtr image) { came->others += image != nullptr; });
    }
    EXPECT_EQ(picturesBeingDecoded(), size_t(kPictureWorkers) + 6);
    left.reset();
    gate.open();
    EXPECT_TRUE(waitFor(time, [&] { return came->others == 3 && picturesBeingDecoded() == 0; }));
    EXPECT_EQ(came->leftDecoded, 0);
    EXPECT_EQ(came->left, 0);
}

// ---- the memory budget

using Bytes = std::vector<uint8_t>;
using formats::testing::JpegKind;
constexpr uint64_t kBudget = image_decoders::kPictureWorkersBudget;

// Pictures of one colour, in few bytes, whose decodes hold much: made once for every test here.
struct LargePictures {
    // A 48 MP photo, progressive in full colour as editors write it, decoded whole: its
    // coefficients (288 MB) and its 4000 x 3000 picture, 321 MB.
    Bytes photo = formats::testing::flatJpeg({90, 140, 200}, 8000, 6000, JpegKind::FullColour);
    // The largest picture the bounds let through, progressive in CMYK: 577 MB decoded whole,
    // nearly the whole budget.
    Bytes largest = formats::testing::flatJpeg({90, 140, 200}, 8192, 8192, JpegKind::Cmyk, formats::testing::JpegScans::Fewest);
    // A 12 megapixel camera photo, baseline, decoded whole (48 MB).
    Bytes camera = formats::testing::jpegOf({200, 120, 60}, 4096, 3072);
    Bytes thumbnail = formats::testing::jpegOf({30, 200, 30}, 64, 64);
};
const LargePictures& largePictures() {
    static const LargePictures pictures;
    return pictures;
}

std::function<ImagePtr()> decodeOf(const Bytes& bytes) {
    return [&bytes] { return Image::fromBytes(bytes); };
}

// The test's decodes, each counted from its start on a worker to its end by what it told the
// workers it holds; and the pictures' names in the order they came back to the main thread.
// Held by the decodes and replies, which may outlive a test that failed.
class Decodes {
public:
    // Hands a picture to the workers as a page would, `decode` held back by `gate` if given.
    void add(const std::string& name, uint64_t memory, std::function<ImagePtr()> decode,
             const testing::PictureWorkerGate* gate = nullptr) {
        if (gate) decode = gate->holding(std::move(decode));
        decodeOnPictureWorker(
            wanted_, memory,
            [self = self_, name, memory, decode = std::move(decode)] {
                self->started(name, memory);
                ImagePtr image = decode();
                self->ended(name, memory);
                return image;
            },
            [self = self_, name](ImagePtr image) { self->arrived.push_back(image ? name : name + " (broken)"); });
    }
    std::set<std::string> running() const {
        std::lock_guard lock(self_->mutex);
        return self_->running;
    }
    uint64_t mostHeld() const {
        std::lock_guard lock(self_->mutex);
        return self_->mostHeld;
    }
    const std::vector<std::string>& arrived() const { return self_->arrived; }
    bool hasArrived(const std::string& name) const {
        return std::find(arrived().begin(), arrived().end(), name) != arrived().end();
    }
    size_t placeOf(const std::string& name) const {
        return size_t(std::find(arrived().begin(), arrived().end(), name) - arrived().begin());
    }

private:
    struct State {
        void started(const std::string& name, uint64_t memory) {
            std::lock_guard lock(mutex);
            running.insert(name);
            held += memory;
            mostHeld = std::max(mostHeld, held);
        }
        void ended(const std::string& name, uint64_t memory) {
            std::lock_guard lock(mutex);
            running.erase(name);
            held -= memory;
        }
        std::mutex mutex;
        std::set<std::string> running;
        uint64_t held = 0, mostHeld = 0;
        std::vector<std::string> arrived;   // main thread only
    };
    std::shared_ptr<State> self_ = std::make_shared<State>();
    std::shared_ptr<const bool> wanted_ = std::make_shared<const bool>(true);
};

// A 48 MP progressive photo and the largest picture, which do not fit the budget together, held
// back (a slow machine, say): the photo decodes whole and the largest waits for room, and the
// thumbnail behind them passes it. The largest one's decode stands in for its own (seconds of
// work): what the workers go by is what it tells them it holds.
TEST(PictureDecoding, LargePicturesDecodeWithinOneBudgetAndASmallOneBehindThemPasses) {
    const LargePictures& pictures = largePictures();
    const uint64_t photo = memoryToDecode(pictures.photo), largest = memoryToDecode(pictures.largest);
    ASSERT_GT(photo + largest, kBudget);
    ASSERT_LE(photo + memoryToDecode(pictures.thumbnail), kBudget);
    testing::VirtualTime time;
    testing::PictureWorkerGate gate;
    Decodes decodes;
    decodes.add("photo", photo, decodeOf(pictures.photo), &gate);
    decodes.add("largest", largest, aPicture, &gate);
    decodes.add("thumbnail", memoryToDecode(pictures.thumbnail), decodeOf(pictures.thumbnail));
    // The largest one started beside the photo holds the other worker until the gate opens: the
    // thumbnail cannot come, and the wait ends there.
    ASSERT_TRUE(waitFor(time, [&] { return decodes.hasArrived("thumbnail") || decodes.running().contains("largest"); }));
    EXPECT_EQ(decodes.running(), std::set<std::string>{"photo"});
    ASSERT_TRUE(decodes.hasArrived("thumbnail"));
    gate.open();
    ASSERT_TRUE(waitFor(time, [&] { return decodes.arrived().size() == 3 && picturesBeingDecoded() == 0; }));
    EXPECT_EQ(decodes.arrived(), (std::vector<std::string>{"thumbnail", "photo", "largest"}));
    EXPECT_LE(decodes.mostHeld(), kBudget);
}

// A large photo waits for room beside a camera photo decoding; more camera photos come behind it,
// each of which fits beside another but not beside the photo, and a thumbnail. None of the camera
// photos passes it, so it starts once the one that ran when it came first in line has ended, not
// once the stream has dried up. The decodes stand in for the pictures': what the workers go by is
// what each tells them it holds.
TEST(PictureDecoding, ALargePictureWaitingForRoomIsNotKeptWaitingByTheSmallerOnesBehindIt) {
    const LargePictures& pictures = largePictures();
    const uint64_t photo = memoryToDecode(pictures.largest), camera = memoryToDecode(pictures.camera);
    ASSERT_GT(photo + camera, kBudget);
    ASSERT_LE(2 * camera, kBudget);   // so that they could go on passing it
    testing::VirtualTime time;
    testing::PictureWorkerGate gate;
    Decodes decodes;
    decodes.add("camera 1", camera, aPicture, &gate);
    decodes.add("photo", photo, aPicture);
    decodes.add("camera 2", camera, aPicture);
    decodes.add("camera 3", camera, aPicture);
    decodes.add("thumbnail", memoryToDecode(pictures.thumbnail), aPicture);
    ASSERT_TRUE(waitFor(time, [&] { return decodes.hasArrived("thumbnail"); }));
    EXPECT_EQ(decodes.arrived(), std::vector<std::string>{"thumbnail"});
    gate.open();
    ASSERT_TRUE(waitFor(time, [&] { return decodes.arrived().size() == 5 && picturesBeingDecoded() == 0; }));
    EXPECT_LT(decodes.placeOf("photo"), decodes.placeOf("camera 2"));
    EXPECT_LT(decodes.placeOf("photo"), decodes.placeOf("camera 3"));
    EXPECT_LE(decodes.mostHeld(), kBudget);
}

// A decode that would hold more than all decodes may is refused: it comes back broken, in its
// turn, without running. No picture the bounds let through tells so much (DecodeMemoryTest).
TEST(PictureDecoding, APictureLargerThanTheWholeBudgetIsRefusedUndecoded) {
    testing::VirtualTime time;
    const auto wanted = std::make_shared<const bool>(true);
    struct Came {
        std::atomic<int> decoded{0};
        int broken = 0;
    };
    const auto came = std::make_shared<Came>();
    decodeOnPictureWorker(
        wanted, kBudget + 1, [came] { ++came->decoded; return aPicture(); },
        [came](ImagePtr image) { came->broken += image == nullptr; });
    ASSERT_TRUE(waitFor(time, [&] { return came->broken == 1 && picturesBeingDecoded() == 0; }));
    EXPECT_EQ(came->decoded, 0);
}

}  // namespace
}  // namespace ui
