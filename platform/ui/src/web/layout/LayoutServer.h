// The web view's layout process: reads pages from its socket, lays each out and sends it back,
// until the web view closes the socket. A layout that spends more than its share of processor
// time ends the process at once: the web view sees it end and shows the page plainly.
#pragma once

namespace ui::web {

// The process's exit status when a layout ran out of time.
inline constexpr int kLayoutOutOfTime = 75;

// Serves layouts on `fd`; each may take `cpuSeconds` of the process's processor time. Returns
// the process's exit status: 0 once the web view closed the socket, 1 on a broken message.
int serveLayouts(int fd, double cpuSeconds);

// The processor time a layout may take in this build: two seconds, where an ordinary chapter of
// 500 KB takes a third of that on a busy machine; longer as a sanitizer makes the same work take.
double layoutSeconds();

}  // namespace ui::web
