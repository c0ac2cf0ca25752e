#include "ui/PictureDecoding.h"

#include <foundation/Log.h>
#include <foundation/RunLoop.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "draw/ImageDecoders.h"

namespace ui {
namespace {

constexpr uint64_t kBudget = image_decoders::kPictureWorkersBudget;

std::atomic<size_t> beingDecoded{0};

// Counts a picture from its handing over until its reply has run, or was dropped (unwanted, or
// with a main loop that ended first).
struct PictureInFlight {
    PictureInFlight() { ++beingDecoded; }
    ~PictureInFlight() { --beingDecoded; }
    PictureInFlight(const PictureInFlight&) = delete;
    PictureInFlight& operator=(const PictureInFlight&) = delete;
};

// One picture handed over, waiting its turn and then decoding.
struct Picture {
    std::weak_ptr<const void> wanted;
    uint64_t memory = 0;
    std::function<ImagePtr()> decode;
    std::function<void(ImagePtr)> done;
    std::shared_ptr<const PictureInFlight> inFlight;
    uint64_t ticket = 0;   // its place in line, from 1
    uint64_t wentAhead = 0;   // the ticket of the picture first in line it went ahead of; 0 for none
};

// The workers and the budget they share. The first picture in line starts when it fits. One that
// does not waits there, and those behind it that fit start before it, but only while what went
// ahead of it leaves it room: once the decodes that ran when it came first have ended, it fits.
// So a thumbnail passes a large photo waiting for room, and a stream of them never keeps it
// waiting; a picture whose wait leaves no room beside it (one of nearly the whole budget) holds
// those behind it until it starts.
class PictureWorkers {
public:
    PictureWorkers() {
        for (int i = 0; i < kPictureWorkers; ++i) threads_.emplace_back([this] { work(); });
    }
    // Pictures still waiting are dropped undecoded; those decoding finish.
    ~PictureWorkers() {
        std::deque<Picture> dropped;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            dropped.swap(waiting_);
        }
        changed_.notify_all();
        for (auto& thread : threads_) thread.join();
    }
    PictureWorkers(const PictureWorkers&) = delete;
    PictureWorkers& operator=(const PictureWorkers&) = delete;

    void add(Picture picture) {
        {
            std::lock_guard lock(mutex_);
            picture.ticket = nextTicket_++;
            waiting_.push_back(std::move(picture));
        }
        changed_.notify_all();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            std::vector<Picture> unwanted;
            std::optional<Picture> picture = takeNextLocked(unwanted);
            if (!unwanted.empty()) {
                // What their holders gave them goes outside the lock.
                lock.unlock();
                unwanted.clear();
                lock.lock();
                if (!picture) continue;
            }
            if (!picture) {
                if (stopping_) return;
                changed_.wait(lock);
                continue;
            }
            lock.unlock();
            decode(*picture);
            lock.lock();
            giveBackLocked(*picture);
            changed_.notify_all();
        }
    }

    // The next picture that may start, its memory reserved; the unwanted ones met on the way go
    // to `unwanted`.
    std::optional<Picture> takeNextLocked(std::vector<Picture>& unwanted) {
        // Only asked whether it went: its holders live on the main thread.
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (!it->wanted.expired()) {
                ++it;
                continue;
            }
            unwanted.push_back(std::move(*it));
            it = waiting_.erase(it);
        }
        if (stopping_ || waiting_.empty()) return std::nullopt;
        const Picture& first = waiting_.front();
        if (first.ticket != firstInLine_) {
            firstInLine_ = first.ticket;
            wentAheadOfFirst_ = 0;
        }
        const auto fits = [&](uint64_t memory) { return memory <= kBudget - reserved_; };
        auto next = waiting_.begin();
        if (!fits(first.memory)) {
            const uint64_t roomBesideFirst = kBudget - first.memory;
            next = std::find_if(std::next(next), waiting_.end(), [&](const Picture& p) {
                return fits(p.memory) && p.memory <= roomBesideFirst - wentAheadOfFirst_;
            });
            if (next == waiting_.end()) return std::nullopt;
            next->wentAhead = first.ticket;
            wentAheadOfFirst_ += next->memory;
        }
        Picture picture = std::move(*next);
        waiting_.erase(next);
        reserved_ += picture.memory;
        return picture;
    }

    void giveBackLocked(const Picture& picture) {
        reserved_ -= picture.memory;
        if (picture.wentAhead != 0 && picture.wentAhead == firstInLine_) wentAheadOfFirst_ -= picture.memory;
    }

    static void decode(Picture& picture) {
        ImagePtr image = picture.decode();
        picture.decode = nullptr;   // what it held (the bytes) goes now, not with the reply
        foundation::runOnMainThread([done = std::move(picture.done), image = std::move(image),
                                     inFlight = std::move(picture.inFlight)]() mutable {
            done(std::move(image));
            inFlight.reset();
        });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Picture> waiting_;
    uint64_t nextTicket_ = 1;
    uint64_t reserved_ = 0;   // by the decodes running
    uint64_t firstInLine_ = 0;   // the ticket of the picture first in line at the last look
    uint64_t wentAheadOfFirst_ = 0;   // reserved by the decodes running that went ahead of it
    bool stopping_ = false;
    std::vector<std::thread> threads_;   // last: they start once the rest is made
};

PictureWorkers& pictureWorkers() {
    static PictureWorkers workers;
    return workers;
}

}  // namespace

uint64_t memoryToDecode(std::span<const uint8_t> bytes, uint64_t mostPixels, std::optional<Size> shownPixels) {
    return image_decoders::decodeBytesOf(bytes, image_decoders::decodeBoundsFor(mostPixels, shownPixels));
}

void decodeOnPictureWorker(std::weak_ptr<const void> wanted, uint64_t memory, std::function<ImagePtr()> decode,
                           std::function<void(ImagePtr)> done) {
    if (memory > kBudget) {
        // Told in its turn like any other picture that fails.
        foundation::log::info("pictures: a decode of ", memory >> 20, " MB refused: past the ", kBudget >> 20,
                              " MB all picture decodes share");
        memory = 0;
        decode = [] { return ImagePtr(); };
    }
    pictureWorkers().add({std::move(wanted), memory, std::move(decode), std::move(done),
                          std::make_shared<const PictureInFlight>()});
}

size_t picturesBeingDecoded() { return beingDecoded; }

}  // namespace ui
