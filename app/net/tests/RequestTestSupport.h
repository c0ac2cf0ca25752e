// Shared by the request tests: the virtual clock of the request thread, a
// main loop pumped with a short real-time bound, and a delegate that records.
#pragma once

#include <foundation/Clock.h>
#include <foundation/MainLoop.h>
#include <foundation/RunLoop.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "ScriptedServer.h"
#include "net/request/HTTPRequest.h"

#include <testkit/Patience.h>

namespace testsupport {

// One virtual clock for the whole test program; installed before the request
// thread exists, so time-outs move only when a test advances it.
inline foundation::VirtualClock& requestClock() {
    static foundation::VirtualClock* clock = [] {
        auto* c = new foundation::VirtualClock();
        net::HTTPRequest::setClock(*c);
        return c;
    }();
    return *clock;
}

// Pumps the main loop until done() or `seconds` of real time (sockets are real).
// How long a wait for what must happen may take before the test gives up: it only bounds a hang,
// scaled for the build and the machine.
inline const double kPatienceSeconds = testkit::seconds();

inline bool pumpUntil(foundation::RunLoop& loop, const std::function<bool()>& done,
                      double seconds = kPatienceSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        loop.run(foundation::kDefaultRunLoopMode, 0.01, true);
    }
    return true;
}

// Waits for what another thread does on its own, without running the main loop (a test of what
// happens before the main thread hears of it): false when the patience runs out first. Nothing
// signals it, so it looks every few milliseconds and sleeps in between, leaving the cores to the
// threads it waits for.
inline bool waitWithoutTheMainLoop(const std::function<bool()>& done) { return testkit::pollUntil(done); }

// Lets the request thread handle everything due at the clock's time: one pass
// runs posted work, the next has fired the timers of the first.
inline void settleRequestThread() {
    for (int i = 0; i < 3; ++i) net::HTTPRequest::performOnRequestThread([] {}, foundation::RunLoop::Wait::UntilDone);
}

inline void advanceAndSettle(double seconds) {
    requestClock().advance(seconds);
    settleRequestThread();
}

// The code of a request's error; 0 when it has none.
inline int errorCode(const net::HTTPRequest& r) { return r.error() ? r.error()->code : 0; }

// Reads each request, counts it, and never answers (the count comes first so
// it exists before any connection can be served).
struct SilentCount {
    std::atomic<int> seen{0};
};
struct SilentServer : SilentCount, ScriptedServer {
    SilentServer()
        : ScriptedServer([this](Peer& peer) {
              if (peer.readRequest()) ++seen;
              peer.stayQuiet();
          }) {}
};

// Counts what the delegate hears, and how often it heard it off the main thread.
struct Recorder : net::HTTPRequestDelegate {
    int started = 0;
    int finished = 0;
    int failed = 0;
    int redirected = 0;
    std::atomic<int> offMainThread{0};
    net::HeaderMap headers;
    void requestStarted(net::HTTPRequest&) override { ++started, heard(); }
    void didReceiveResponseHeaders(net::HTTPRequest&, const net::HeaderMap& h) override { headers = h, heard(); }
    void requestFinished(net::HTTPRequest&) override { ++finished, heard(); }
    void requestFailed(net::HTTPRequest&) override { ++failed, heard(); }
    void requestRedirected(net::HTTPRequest&) override { ++redirected, heard(); }
    bool done() const { return finished + failed > 0; }

private:
    void heard() {
        if (!foundation::RunLoop::isMainThread()) ++offMainThread;
    }
};

// A main loop on the test thread and a request wired to a recorder.
struct RequestHarness {
    foundation::MainLoop main;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

    RequestHarness() { requestClock(); }

    std::shared_ptr<net::HTTPRequest> make(const std::string& url) {
        auto r = net::HTTPRequest::requestWithURL(foundation::Url::parse(url));
        r->setDelegate(recorder);
        return r;
    }
    bool run(const std::shared_ptr<net::HTTPRequest>& r, double seconds = kPatienceSeconds) {
        r->startAsynchronous();
        return waitForEnd(seconds);
    }
    bool waitForEnd(double seconds = kPatienceSeconds) {
        return pumpUntil(main.loop(), [this] { return recorder->done(); }, seconds);
    }
};

}  // namespace testsupport
