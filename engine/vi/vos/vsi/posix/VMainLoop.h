// The engine's way onto the host's main thread. The host (the sdk layer) installs a
// poster that queues a task on its main loop; until then tasks wait in a thread-safe
// FIFO that the host or a test drains with V_RunMainQueue on its main thread.
#pragma once

#include <functional>

namespace _tavin_vi {

using VMainTask = std::function<void()>;
using VMainPoster = std::function<void(VMainTask)>;

// Installs the host's poster, handing it first what waits in the built-in FIFO (in
// order); an empty one brings back the built-in FIFO.
void V_SetMainPoster(VMainPoster poster);
// Queues task for the main thread, from any thread.
void V_PostToMain(VMainTask task);
// Runs the built-in FIFO's tasks in order, including tasks they queue, until it is
// empty. Returns how many ran. Call it on the main thread only.
int V_RunMainQueue();

}  // namespace _tavin_vi
