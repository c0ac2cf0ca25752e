// One step of the request thread (main, a stream event, a status check, a cancel, a redirect, the
// end of a request), run under the request's lock.
#pragma once

#include <foundation/RunLoop.h>

#include <mutex>
#include <utility>

#include "net/request/HTTPRequest.h"

namespace net {

// The reports a step schedules for the main thread go out as the outermost step ends: the main
// thread hears of the step once its work is done (a cancelled download's partial file is gone when
// its failure is told), without ever waiting for the request's lock.
// A request that ended in the step leaves its queue after them: whoever waits for the queue to
// empty finds the reports on the main loop.
class HTTPRequest::Step {
public:
    explicit Step(HTTPRequest& request) : request_(request), lock_(request.cancelledLock_) { ++request_.stepDepth_; }
    ~Step() {
        if (--request_.stepDepth_ > 0) return;
        // Posted before the lock is let go, so the reports of one step precede those of the next.
        for (auto& report : std::exchange(request_.stepReports_, {})) foundation::runOnMainThread(std::move(report));
        if (!std::exchange(request_.leavesQueueAtStepEnd_, false)) return;
        const auto keep = request_.self();   // the queue may hold the request's last reference
        request_.markFinished();
        lock_.unlock();
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

private:
    HTTPRequest& request_;
    std::unique_lock<std::recursive_mutex> lock_;
};

}  // namespace net
