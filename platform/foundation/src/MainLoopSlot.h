// Where MainLoop publishes the loop that RunLoop::main() answers.
#pragma once

#include "foundation/RunLoop.h"

#include <atomic>
#include <memory>

namespace foundation {
class LoopCore;
}

namespace foundation::detail {

extern std::atomic<RunLoop*> installedMainLoop;

// The installed main loop's core, or null. Other threads post through it: the copy they hold
// keeps the core alive, and a core closed by the loop's end drops what is posted.
std::shared_ptr<LoopCore> installedMainCore();

}  // namespace foundation::detail
