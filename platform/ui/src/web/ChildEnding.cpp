#include "web/ChildEnding.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <foundation/RunLoop.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace ui::web {
namespace {

struct Ending {
    pid_t pid;
    int fd;   // readable once the child has ended; -1 when the kernel gave none
    std::function<void(int)> ended;
    foundation::FdSource source;
    bool reaped = false;
};

std::vector<std::unique_ptr<Ending>>& endings() {
    static auto* list = new std::vector<std::unique_ptr<Ending>>;
    return *list;
}

// True once the child is gone (reaped here, or by someone else before).
bool reap(Ending& ending) {
    int status = 0;
    pid_t got;
    do {
        got = waitpid(ending.pid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    if (got == ending.pid && ending.ended) ending.ended(status);
    return true;
}

void watch(Ending& ending);

// Reaps what has ended and lets it go; one whose loop went away (a test's loop, say) is watched on
// this thread's loop again.
void sweep() {
    std::vector<std::unique_ptr<Ending>> gone;
    auto& list = endings();
    for (auto& ending : list) {
        if (!ending->reaped && !reap(*ending)) {
            if (!ending->source.isActive()) watch(*ending);
            continue;
        }
        ending->reaped = true;
        gone.push_back(std::move(ending));
    }
    std::erase(list, nullptr);
    for (auto& ending : gone) {
        ending->source.remove();
        if (ending->fd >= 0) ::close(ending->fd);
    }
}

void watch(Ending& ending) {
    if (ending.fd < 0) return;
    // The source is let go of outside its own call.
    ending.source = foundation::RunLoop::current().addFdSource(ending.fd, foundation::FdEvent::Readable,
                                                               [](foundation::FdEvent) { foundation::RunLoop::current().post(sweep); });
}

}  // namespace

void endChild(pid_t pid, bool endsOfItself, std::function<void(int status)> ended) {
    if (pid <= 0) return;
    // Readable once the child has ended; close-on-exec, as every such descriptor.
    const int fd = int(syscall(SYS_pidfd_open, pid, 0));
    if (!endsOfItself) kill(pid, SIGKILL);
    auto ending = std::make_unique<Ending>(Ending{pid, fd, std::move(ended), {}, false});
    watch(*ending);
    endings().push_back(std::move(ending));
    sweep();
}

}  // namespace ui::web
