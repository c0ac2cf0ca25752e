// Where MainLoop publishes the loop that RunLoop::main() answers.
#pragma once

#include "foundation/RunLoop.h"

#include <atomic>

namespace foundation::detail {

extern std::atomic<RunLoop*> installedMainLoop;

}  // namespace foundation::detail
