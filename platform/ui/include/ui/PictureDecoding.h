// Pictures from outside bytes decoded off the main thread, by a few workers shared by the whole
// program. Decoding is memory-heavy: no more than kPictureWorkers run at once, and what they hold
// together stays within one budget, sized to the largest single decode, so a page of large photos
// holds one at a time, never one a worker. Each decode is bounded in time and memory
// (draw/ImageDecoders.h), so one slow picture holds up no more than its own worker. What they
// decode goes through Image::fromBytes like every other picture: within kMostDecodedPixels, and at
// no more than the size it is shown at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>

#include "ui/Geometry.h"
#include "ui/Image.h"

namespace ui {

inline constexpr int kPictureWorkers = 2;

// What Image::fromBytes(bytes, scale, mostPixels, shownPixels) holds at its most while it
// decodes, read from the header: the picture it makes and its decoder's working memory. What a
// decode of those bytes tells decodeOnPictureWorker.
uint64_t memoryToDecode(std::span<const uint8_t> bytes,
                        uint64_t mostPixels = std::numeric_limits<uint64_t>::max(),
                        std::optional<Size> shownPixels = std::nullopt);

// Main thread only. Runs `decode`, which holds at most `memory` bytes while it runs, on a picture
// worker once the decodes running leave it room within the workers' one budget; then `done` on
// the main thread with what it made. Pictures start in the order handed over; one that must wait
// for room lets those behind it that fit go ahead, while they leave it room, so it waits for no
// more than the decodes running when it came first in line. A decode of more than the whole
// budget is refused (logged): `done` gets nothing. Neither runs when `wanted` has gone by the
// time its turn comes (a page left, a view given another address or closed), and the pictures
// still wanted go first. `done` checks that what it tells still wants the picture; `decode`
// touches nothing the main thread uses.
void decodeOnPictureWorker(std::weak_ptr<const void> wanted, uint64_t memory, std::function<ImagePtr()> decode,
                           std::function<void(ImagePtr)> done);
// Pictures handed to the workers whose `done` has not run yet (nor been dropped, unwanted or
// with a main loop that ended).
size_t picturesBeingDecoded();

}  // namespace ui
