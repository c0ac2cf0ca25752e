// The web view's layout process: reads pages from its socket, lays each out and sends it back,
// until the web view closes the socket. A layout that spends more than the processor time its
// request gives it ends the process at once: the web view sees it end and shows the page plainly.
// Told to let go of its page while it waits for the next, it frees what the page held.
#pragma once

namespace ui::web {

// The process's exit status when a layout ran out of time.
inline constexpr int kLayoutOutOfTime = 75;

// Serves layouts on `fd`. Returns the process's exit status: 0 once the web view closed the
// socket, 1 on a broken message.
int serveLayouts(int fd);

}  // namespace ui::web
