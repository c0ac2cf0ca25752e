// Work that the media threads hand to the main thread.
#pragma once

#include <foundation/RunLoop.h>

namespace media {

// Queues `task` on the main loop; dropped when there is none (the program is ending).
inline void postToMainLoop(foundation::Task task) {
    if (foundation::RunLoop::hasMain()) foundation::RunLoop::main().post(std::move(task));
}

}  // namespace media
