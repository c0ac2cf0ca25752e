// Keeps track of the views whose layers run animations and ends those
// animations when the run loop's clock reaches their end.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/Animation.h"

namespace ui {

class View;

namespace animator {

// Seconds on the clock of the current thread's run loop.
double now();

// The layer of `view` has an animation ending at `endTime`.
void track(View& view, double endTime);

// Open animate() blocks, innermost last.
struct Transaction {
    double duration;
    double delay;
    TimingFunction timing;
    bool beginFromCurrentState;
    // Shared by the animations the block made; calls the completion after the last.
    struct Group {
        int pending = 0;
        bool allFinished = true;
        bool closed = false;
        std::function<void(bool)> completion;
        void animationEnded(bool finished);
    };
    std::shared_ptr<Group> group;
};
Transaction* currentTransaction();
void pushTransaction(Transaction t);
Transaction popTransaction();
bool animationsEnabled();
void setAnimationsEnabled(bool enabled);

}  // namespace animator
}  // namespace ui
