// For tests that replay NMEA into a real gpsd: gpsfake (Debian package gpsd-clients) runs
// a daemon of its own on a free loopback port over a pseudo-terminal, no root needed, and
// in its single-step mode sends the next line of the log each time a newline reaches its
// standard input, so the test decides when each sentence goes.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/RunLoop.h"

#include <testkit/Patience.h>

extern char** environ;

namespace location::testsupport {

// Bounds every wait on the daemon and on the client under test.
inline const double kPatienceSeconds = testkit::seconds();

// A loopback port nobody listened on a moment ago.
inline int unusedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Runs `loop` (the calling thread's, on the real clock) until `done` holds or `seconds`
// have passed.
inline bool runLoopUntil(foundation::RunLoop& loop, const std::function<bool()>& done,
                         double seconds = kPatienceSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) loop.run(foundation::kDefaultRunLoopMode, 0.02);
    return done();
}

class GpsFake {
public:
    // Empty when gpsfake and gpsd are installed; else what is missing, for a skip message.
    static std::string unavailableReason() {
        if (!findProgram("gpsfake", false))
            return "gpsfake is not installed (Debian package gpsd-clients; scripts/setup installs it)";
        if (!findProgram("gpsd", true)) return "gpsd is not installed (Debian package gpsd; scripts/setup installs it)";
        return {};
    }

    // Starts gpsfake on the log, once through: after the last line it sends "# EOF", on
    // which gpsd closes the receiver as if it had been unplugged. Its output goes to `output`.
    GpsFake(const std::filesystem::path& log, const std::filesystem::path& output) : port_(unusedLoopbackPort()) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
        input_ = pair[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setpgroup(&attributes, 0);   // its own group: the daemon goes with it
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        std::string portText = std::to_string(port_), logText = log.string();
        std::vector<char*> argv = {const_cast<char*>("gpsfake"), const_cast<char*>("-P"), portText.data(),
                                   const_cast<char*>("-q"), const_cast<char*>("-1"), const_cast<char*>("-i"),
                                   const_cast<char*>("-W"), const_cast<char*>("600"), logText.data(), nullptr};
        if (posix_spawnp(&pid_, "gpsfake", &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(pair[1]);
    }

    ~GpsFake() {
        stop();
        if (input_ >= 0) ::close(input_);
    }
    GpsFake(const GpsFake&) = delete;
    GpsFake& operator=(const GpsFake&) = delete;

    std::string port() const { return std::to_string(port_); }

    // Waits until the daemon accepts connections; false when gpsfake ended first or the
    // patience ran out.
    bool waitUntilListening() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatienceSeconds);
        while (std::chrono::steady_clock::now() < end && isRunning()) {
            const int fd = connectToDaemon();
            if (fd >= 0) {
                ::close(fd);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Lets the next `count` lines of the log go to the daemon.
    void feed(size_t count) {
        const std::string newlines(count, '\n');
        (void)::send(input_, newlines.data(), newlines.size(), MSG_NOSIGNAL);
    }

    // Stops the daemon (SIGSTOP) the way a debugger or an overloaded machine does: its
    // connections stay open and say nothing. thawDaemon() lets it go on.
    void freezeDaemon() { signalDaemon(SIGSTOP); }
    void thawDaemon() { signalDaemon(SIGCONT); }

    // Stops the daemon as a service manager would (SIGTERM), which ends gpsfake too, and
    // waits for both. gpsfake itself is not signalled: its own handler can hang while it
    // reaps the daemon.
    void stop() {
        if (pid_ <= 0) return;
        signalDaemon(SIGCONT);   // a frozen daemon only takes the SIGTERM once it runs
        signalDaemon(SIGTERM);
        ::shutdown(input_, SHUT_RDWR);   // a gpsfake waiting for its next line ends too
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatienceSeconds);
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(-pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::unlink(controlSocketPath().c_str());   // gpsd leaves it behind
        pid_ = -1;
    }

private:
    static bool findProgram(const std::string& name, bool systemToo) {
        std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
        if (systemToo) path += ":/usr/sbin";
        size_t start = 0;
        while (start <= path.size()) {
            const size_t colon = std::min(path.find(':', start), path.size());
            const std::string candidate = path.substr(start, colon - start) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return true;
            start = colon + 1;
        }
        return false;
    }

    void signalDaemon(int signal) const {
        for (pid_t child : children()) ::kill(child, signal);
    }

    std::vector<pid_t> children() const {
        std::vector<pid_t> pids;
        const std::string path = "/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children";
        if (FILE* file = std::fopen(path.c_str(), "r")) {
            int child;
            while (std::fscanf(file, "%d", &child) == 1) pids.push_back(child);
            std::fclose(file);
        }
        return pids;
    }

    // Where gpsfake has the daemon put its control socket.
    std::string controlSocketPath() const {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder ? folder : "/tmp") + "/gpsfake-" + std::to_string(pid_) + ".sock";
    }

    bool isRunning() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

    int connectToDaemon() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        ::close(fd);
        return -1;
    }

    int port_ = 0;
    int input_ = -1;
    pid_t pid_ = -1;
};

}  // namespace location::testsupport
