#include "ui/PictureDecoding.h"

#include <foundation/OperationQueue.h>
#include <foundation/RunLoop.h>

#include <atomic>

namespace ui {
namespace {

foundation::OperationQueue& pictureWorkers() {
    static foundation::OperationQueue queue(kPictureWorkers);
    return queue;
}

std::atomic<size_t> beingDecoded{0};

// Counts a picture from its handing over until its reply has run, or was dropped (unwanted, or
// with a main loop that ended first).
struct PictureInFlight {
    PictureInFlight() { ++beingDecoded; }
    ~PictureInFlight() { --beingDecoded; }
    PictureInFlight(const PictureInFlight&) = delete;
    PictureInFlight& operator=(const PictureInFlight&) = delete;
};

}  // namespace

void decodeOnPictureWorker(std::weak_ptr<const void> wanted, std::function<ImagePtr()> decode,
                           std::function<void(ImagePtr)> done) {
    auto inFlight = std::make_shared<const PictureInFlight>();
    pictureWorkers().addOperation([wanted = std::move(wanted), decode = std::move(decode), done = std::move(done),
                                   inFlight]() mutable {
        // Only asked whether it went: its holders live on the main thread.
        if (wanted.expired()) return;
        ImagePtr image = decode();
        decode = nullptr;   // what it held (the bytes) goes now, not with the reply
        foundation::runOnMainThread([done = std::move(done), image = std::move(image), inFlight = std::move(inFlight)]() mutable {
            done(std::move(image));
            inFlight.reset();
        });
    });
}

size_t picturesBeingDecoded() { return beingDecoded; }

}  // namespace ui
