// Holds picture decodes back until the test lets them go: what a picture that takes long does to
// the picture workers.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "ui/PictureDecoding.h"

namespace ui::testing {

// Holds the decodes that wait on it until it opens, at the latest when it goes. What the decodes
// hold of it lives as long as they do.
class PictureWorkerGate {
public:
    ~PictureWorkerGate() { open(); }
    // A picture decoded once the gate opens.
    std::function<ImagePtr()> decodeAfterOpening() const {
        return holding([] { return Image::withColor(Color::blueColor(), {4, 4}); });
    }
    // `decode`, run once the gate opens.
    std::function<ImagePtr()> holding(std::function<ImagePtr()> decode) const {
        return [state = state_, decode = std::move(decode)] {
            {
                std::unique_lock lock(state->mutex);
                state->opened.wait(lock, [&] { return state->isOpen; });
            }
            return decode();
        };
    }
    // Every picture worker busy with a decode that waits for the gate: the pictures handed over
    // after wait too.
    void occupyEveryWorker() {
        for (int i = 0; i < kPictureWorkers; ++i) decodeOnPictureWorker(state_, 0, decodeAfterOpening(), [](ImagePtr) {});
    }
    void open() {
        std::lock_guard lock(state_->mutex);
        state_->isOpen = true;
        state_->opened.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable opened;
        bool isOpen = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace ui::testing
