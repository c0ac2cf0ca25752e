// Ending the web view's layout processes without waiting on them: a process is killed (or left to
// end of itself) and reaped once it has ended, when the descriptor the kernel gives for it becomes
// readable on the run loop, so that the main thread never sleeps on a child's end however long
// its end takes (a process holding a large page takes tens of milliseconds to go).
#pragma once

#include <sys/types.h>

#include <functional>

namespace ui::web {

// Main thread only. Kills the child `pid` unless `endsOfItself`, and reaps it once it has ended;
// `ended` then runs with its status, on this thread's run loop. Where the kernel gives no such
// descriptor, the child is reaped by a later call, still without waiting.
void endChild(pid_t pid, bool endsOfItself, std::function<void(int status)> ended = {});

}  // namespace ui::web
