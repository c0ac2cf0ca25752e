#include "web/layout/LayoutServer.h"

#include <foundation/FreeMemory.h>
#include <foundation/Sanitizers.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "web/layout/LayoutDeadline.h"
#include "web/layout/LayoutFrames.h"
#include "web/layout/LayoutMessages.h"
#include "web/layout/PageLayout.h"

namespace ui::web {
namespace {

// What the process may hold (a sanitizer's shadow memory cannot live within such a bound).
constexpr rlim_t kMostAddressSpace = 2ull << 30;
// Allocations up to this size come from, and go back to, the process's own heap.
constexpr size_t kKeptAllocationBytes = 32u << 20;

// Moves `bytes` through `step` (a read or a write of what is left, from `done` on), retried where
// a signal cut it short; false at the socket's end or on an error.
template <class Step>
bool whole(size_t bytes, Step step) {
    for (size_t done = 0; done < bytes;) {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool readWhole(int fd, char* into, size_t bytes) {
    return whole(bytes, [&](size_t done) { return ::read(fd, into + done, bytes - done); });
}

bool writeWhole(int fd, const char* from, size_t bytes) {
    return whole(bytes, [&](size_t done) { return ::write(fd, from + done, bytes - done); });
}

// None at the socket's end (or on a length no request has).
std::optional<std::string> readRequest(int fd, bool& broken) {
    char header[kFrameHeaderBytes];
    if (!readWhole(fd, header, sizeof header)) return std::nullopt;
    const uint64_t length = frameLength(header);
    if (length > kMostRequestBytes) {
        broken = true;
        return std::nullopt;
    }
    std::string bytes(length, '\0');
    if (!readWhole(fd, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
}

void outOfTime(int) { _exit(kLayoutOutOfTime); }

}  // namespace

int serveLayouts(int fd) {
#if !defined(MIRAVEL_THREAD_CHECKED) && !defined(MIRAVEL_ADDRESS_CHECKED)
    const rlimit memory{kMostAddressSpace, kMostAddressSpace};
    setrlimit(RLIMIT_AS, &memory);
    // A page's memory stays with the process for the next page rather than going back to the
    // system at every free and coming again, a fault a page, at every allocation (which cost
    // more than the page's picture did to record and send); an idle process gives it back
    // (foundation::releaseFreeMemory).
    mallopt(M_MMAP_THRESHOLD, int(kKeptAllocationBytes));
    mallopt(M_TRIM_THRESHOLD, int(kKeptAllocationBytes));
#endif
    const rlimit noCore{0, 0};   // a page that crashes the process leaves no core behind
    setrlimit(RLIMIT_CORE, &noCore);
    LayoutDeadline deadline(outOfTime);
    PageLayout layout;
    // The text system's start (fontconfig, Pango's fonts) and the default style sheet's parse, paid
    // while the process waits for its first page rather than within that page's time.
    LayoutRequest warmUp;
    warmUp.html = std::make_shared<const std::string>("<p>字 a <b>b</b> <i>c</i></p>");
    warmUp.width = warmUp.screenWidth = 320;
    warmUp.height = warmUp.screenHeight = 568;
    layout.layOut(warmUp);
    for (;;) {
        bool broken = false;
        const auto bytes = readRequest(fd, broken);
        if (!bytes) return broken ? 1 : 0;
        if (isLetGo(*bytes)) {
            layout.letGo();
            foundation::releaseFreeMemory();   // an idle process waits with little
            continue;
        }
        const auto request = decodeRequest(*bytes);
        if (!request) return 1;
        deadline.set(request->cpuMilliseconds / 1e3);
        const std::string reply = encode(layout.layOut(*request));
        deadline.set(0);
        if (!writeWhole(fd, frameHeader(reply.size()).data(), kFrameHeaderBytes) ||
            !writeWhole(fd, reply.data(), reply.size()))
            return 0;
    }
}

}  // namespace ui::web
