/*
 * Starts the opener program with posix_spawnp, which searches PATH, and keeps each child's pid
 * until waitpid reports it gone. Each open and the destructor first collect finished children
 * without waiting.
 */
#include "host/DesktopOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>

#include <foundation/Log.h>

extern char** environ;

namespace ui {

DesktopOpener::DesktopOpener(std::string program) : program_(std::move(program)) {}

// Children still running at destruction are neither waited for nor stopped.
DesktopOpener::~DesktopOpener() { reapFinished(); }

bool DesktopOpener::open(const std::string& url) {
    reapFinished();
    // Copies, since argv wants writable char* while program_ and url must stay untouched.
    std::string program = program_;
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (const int error = ::posix_spawnp(&pid, program_.c_str(), nullptr, nullptr, argv, environ); error != 0) {
        foundation::log::warning("cannot start ", program_, ": ", std::strerror(error));
        return false;
    }
    running_.push_back(pid);
    return true;
}

void DesktopOpener::reapFinished() {
    std::erase_if(running_, [](pid_t pid) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        return done == pid || done < 0;   // finished, or no longer ours to wait for
    });
}

}  // namespace ui
