// Pictures from outside bytes decoded off the main thread, by a few workers shared by the whole
// program: decoding is memory-heavy, so no more than kPictureWorkers run at once, and each decode
// is bounded in time and memory (draw/ImageDecoders.h), so one slow picture holds up no more than
// its own worker. What they decode goes through Image::fromBytes like every other picture:
// within kMostDecodedPixels, and at no more than the size it is shown at.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "ui/Image.h"

namespace ui {

inline constexpr int kPictureWorkers = 2;

// Main thread only. Runs `decode` on a picture worker, then `done` on the main thread with what
// it made, unless `wanted` has gone by the time its turn comes (a page left, a view given
// another address or closed): then neither runs, and the pictures still wanted go first. `done`
// checks that what it tells still wants the picture; `decode` touches nothing the main thread
// uses.
void decodeOnPictureWorker(std::weak_ptr<const void> wanted, std::function<ImagePtr()> decode,
                           std::function<void(ImagePtr)> done);
// Pictures handed to the workers whose `done` has not run yet (nor been dropped, unwanted or
// with a main loop that ended).
size_t picturesBeingDecoded();

}  // namespace ui
