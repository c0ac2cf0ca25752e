// An Xvfb server for tests that open a real window: started on a display number of its own and
// stopped when the object goes. Used by the window host's tests and by those of modules that
// show their views in a window.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ui::testing {

inline bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// An Xvfb server on a display number of its own, stopped on destruction. Servers
// that pick a free number themselves (-displayfd alone) race each other when
// tests run side by side, so each test process asks for a number derived from
// its pid and moves on when that one is taken; -displayfd still says when the
// server accepts connections. The pipe stays open while the server lives. Keys do not repeat on
// it: a key a test holds down (xdotool's keydown) is held as long as a busy machine takes to send
// what comes next, past the delay after which it would repeat.
class VirtualDisplay {
public:
    VirtualDisplay() {
        for (int attempt = 0; attempt < 8 && name_.empty(); ++attempt) start(100 + (getpid() * 8 + attempt) % 30000);
    }
    ~VirtualDisplay() { stop(); }
    const std::string& name() const { return name_; }

private:
    void start(int number) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string display = ":" + std::to_string(number), fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "800x1200x24",
                   "-nolisten", "tcp", "-r", nullptr);
            _exit(127);
        }
        close(fds[1]);
        readFd_ = fds[0];
        // The server writes the display number once it accepts connections; a
        // server that cannot have the number exits, which ends the pipe.
        pollfd ready{readFd_, POLLIN, 0};
        char buffer[16] = {};
        if (pid_ > 0 && poll(&ready, 1, 20'000) == 1 && read(readFd_, buffer, sizeof buffer - 1) > 0)
            name_ = ":" + std::to_string(std::atoi(buffer));
        else
            stop();
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (readFd_ >= 0) close(readFd_);
        pid_ = -1;
        readFd_ = -1;
    }

    pid_t pid_ = -1;
    int readFd_ = -1;
    std::string name_;
};

}  // namespace ui::testing
