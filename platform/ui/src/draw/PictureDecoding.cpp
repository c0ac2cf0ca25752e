#include "ui/PictureDecoding.h"

#include <foundation/OperationQueue.h>
#include <foundation/RunLoop.h>

#include <atomic>
#include <memory>

namespace ui {
namespace {

foundation::OperationQueue& pictureWorker() {
    static foundation::OperationQueue queue(1);
    return queue;
}

std::atomic<size_t> beingDecoded{0};

// Counts a picture from its handing over until its reply has run, or was dropped with a main loop
// that ended first.
struct PictureInFlight {
    PictureInFlight() { ++beingDecoded; }
    ~PictureInFlight() { --beingDecoded; }
    PictureInFlight(const PictureInFlight&) = delete;
    PictureInFlight& operator=(const PictureInFlight&) = delete;
};

}  // namespace

void decodeOnPictureWorker(std::function<ImagePtr()> decode, std::function<void(ImagePtr)> done) {
    auto inFlight = std::make_shared<const PictureInFlight>();
    pictureWorker().addOperation([decode = std::move(decode), done = std::move(done), inFlight]() mutable {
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
