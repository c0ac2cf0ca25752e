#include "ui/PictureDecoding.h"

#include <foundation/OperationQueue.h>
#include <foundation/RunLoop.h>

namespace ui {
namespace {

foundation::OperationQueue& pictureWorker() {
    static foundation::OperationQueue queue(1);
    return queue;
}

}  // namespace

void decodeOnPictureWorker(std::function<ImagePtr()> decode, std::function<void(ImagePtr)> done) {
    pictureWorker().addOperation([decode = std::move(decode), done = std::move(done)]() mutable {
        ImagePtr image = decode();
        decode = nullptr;   // what it held (the bytes) goes now, not with the reply
        foundation::runOnMainThread([done = std::move(done), image = std::move(image)]() mutable { done(std::move(image)); });
    });
}

}  // namespace ui
