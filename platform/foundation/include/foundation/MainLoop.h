// Installs the main run loop: the loop of the thread that makes a MainLoop, where
// views, drawing and every notification live.
#pragma once

#include "foundation/RunLoop.h"

namespace foundation {

// Makes a run loop on the calling thread and publishes it as RunLoop::main() for
// as long as this object lives. One at a time; the application makes it first
// thing in main(), a test makes one on the test thread and pumps it.
class MainLoop {
public:
    explicit MainLoop(Clock& clock = RealClock::shared());
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    RunLoop& loop() { return loop_; }

private:
    RunLoop loop_;
};

}  // namespace foundation
