#include "foundation/MainLoop.h"

#include "MainLoopSlot.h"

#include <cassert>

namespace foundation {

std::atomic<RunLoop*> detail::installedMainLoop{nullptr};

MainLoop::MainLoop(Clock& clock) : loop_(clock) {
    [[maybe_unused]] RunLoop* previous = detail::installedMainLoop.exchange(&loop_);
    assert(!previous && "a main loop is already installed");
}

MainLoop::~MainLoop() { detail::installedMainLoop.store(nullptr); }

}  // namespace foundation
