/*
 * Reads a port from text, and blocks SIGINT and SIGTERM in the calling thread's mask so sigwait
 * can take them.
 */
#include "stand_in/CommandLine.h"

#include <pthread.h>

#include <charconv>
#include <csignal>

namespace stand_in {
namespace {

sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

std::optional<int> parsePort(std::string_view text) {
    // Five digits at most keeps from_chars within int. "+1" and "-1" are refused here, and "65536"
    // by the check below.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int port = 0;
    std::from_chars(text.data(), text.data() + text.size(), port);
    if (port > 65535) return std::nullopt;
    return port;
}

void blockStopSignals() {
    // A client that hangs up mid-reply must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t signals = stopSignals();
    // sigwait can take these signals only while they are blocked, and threads started later
    // inherit this mask.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int waitForStopSignal() {
    const sigset_t signals = stopSignals();
    int received = 0;
    sigwait(&signals, &received);
    return received;
}

}  // namespace stand_in
