/*
 * Installs a RunLoop as the process's main loop. The constructor sets the atomic pointer that
 * RunLoop::main() answers and publishes the loop's core under a mutex. The destructor clears both.
 */
#include "foundation/MainLoop.h"

#include "MainLoopSlot.h"

#include <cassert>
#include <mutex>

namespace foundation {
namespace {

std::mutex mainCoreMutex;
std::shared_ptr<LoopCore> mainCore;   // guarded by mainCoreMutex

void publishMainCore(std::shared_ptr<LoopCore> core) {
    std::lock_guard lock(mainCoreMutex);
    mainCore = std::move(core);
}

}  // namespace

std::atomic<RunLoop*> detail::installedMainLoop{nullptr};

std::shared_ptr<LoopCore> detail::installedMainCore() {
    std::lock_guard lock(mainCoreMutex);
    return mainCore;
}

MainLoop::MainLoop(Clock& clock) : loop_(clock) {
    [[maybe_unused]] RunLoop* previous = detail::installedMainLoop.exchange(&loop_);
    assert(!previous && "a main loop is already installed");
    publishMainCore(loop_.core_);
}

MainLoop::~MainLoop() {
    // Cleared while the loop member is still alive; a thread that fetched a copy earlier keeps
    // that core alive.
    publishMainCore(nullptr);
    detail::installedMainLoop.store(nullptr);
}

}  // namespace foundation
