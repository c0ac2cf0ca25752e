// The handles of timers, sources and delayed tasks: each reaches its loop through
// a weak pointer, so one that outlives the loop does nothing.
#include "foundation/RunLoop.h"

#include "LoopCore.h"

#include <utility>

namespace foundation {

// The moved-from handle is left with id 0 and an empty weak pointer, so its destructor's
// invalidate finds no loop and removes nothing.
Timer::Timer(Timer&& other) noexcept : loop_(std::move(other.loop_)), id_(std::exchange(other.id_, 0)) {}

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this == &other) return *this;
    // The timer this handle held is removed first; otherwise it would keep firing with no handle
    // left to stop it.
    invalidate();
    loop_ = std::move(other.loop_);
    id_ = std::exchange(other.id_, 0);
    return *this;
}

Timer::~Timer() { invalidate(); }

// Resetting the weak pointer makes any later call, including the one from the destructor, a no-op.
void Timer::invalidate() {
    if (auto loop = loop_.lock()) loop->removeTimer(id_);
    loop_.reset();
    id_ = 0;
}

bool Timer::isValid() const {
    const auto loop = loop_.lock();
    return loop && loop->hasTimer(id_);
}

FdSource::FdSource(FdSource&& other) noexcept : loop_(std::move(other.loop_)), id_(std::exchange(other.id_, 0)) {}

// As with Timer, the source held before the move is removed before this handle takes over the
// other one's.
FdSource& FdSource::operator=(FdSource&& other) noexcept {
    if (this == &other) return *this;
    remove();
    loop_ = std::move(other.loop_);
    id_ = std::exchange(other.id_, 0);
    return *this;
}

FdSource::~FdSource() { remove(); }

void FdSource::setInterest(FdEvent interest) {
    if (auto loop = loop_.lock()) loop->setFdInterest(id_, interest);
}

void FdSource::remove() {
    if (auto loop = loop_.lock()) loop->removeFdSource(id_);
    loop_.reset();
    id_ = 0;
}

bool FdSource::isActive() const {
    const auto loop = loop_.lock();
    return loop && loop->hasFdSource(id_);
}

// Unlike Timer::invalidate, the token keeps its loop and id, so isPending can still ask about the
// same id afterwards.
void TaskToken::cancel() const {
    if (auto loop = loop_.lock()) loop->removeTimer(id_);
}

// False once the loop is gone or no longer lists the id, as after cancel.
bool TaskToken::isPending() const {
    const auto loop = loop_.lock();
    return loop && loop->hasTimer(id_);
}

}  // namespace foundation
