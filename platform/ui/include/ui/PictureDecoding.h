// Pictures from outside bytes decoded off the main thread: one worker for the whole program
// decodes them one at a time, since decoding is memory-heavy and one picture at a time bounds it.
// What it decodes goes through Image::fromBytes like every other picture: within
// kMostDecodedPixels, and at no more than the size it is shown at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "ui/Image.h"

namespace ui {

// A picture of no more pixels than this (by its header) costs less to decode where it is asked
// for than the trip to the worker.
inline constexpr uint64_t kMostPixelsDecodedInPlace = 1024 * 1024;

// Main thread only. Runs `decode` on the picture worker, then `done` on the main thread with what
// it made. `done` checks that what it tells still wants the picture; `decode` touches nothing the
// main thread uses.
void decodeOnPictureWorker(std::function<ImagePtr()> decode, std::function<void(ImagePtr)> done);
// Pictures handed to the worker whose `done` has not run yet (nor been dropped with a main loop
// that ended).
size_t picturesBeingDecoded();

}  // namespace ui
