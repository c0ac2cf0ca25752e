// An observer that records a client's events for the HTTP client tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "HttpTestServer.h"
#include "ViTestSupport.h"
#include "vi/com/http/VHttpClient.h"

namespace vitest {

class RecordingObserver : public _tavin_vi::CVHttpEventObserver {
public:
    // Runs inside Update (on the socket worker), e.g. to follow a redirect.
    std::function<void(_tavin_vi::CVHttpClient*, int event)> onEvent;

    int Update(_tavin_vi::CVHttpClient* client, int event, void* data, int length,
               const _tavin_vi::tagHttpEventInfo& info) override {
        if (event == _tavin_vi::kVHttpEventFirstActivity) return 0;  // once per process
        {
            std::lock_guard<std::mutex> hold(lock_);
            ++handlersRunning_;
            events_.push_back(event);
            requestIds_.push_back(info.requestId);
            if (event == _tavin_vi::kVHttpEventData && data) {
                body_.append(static_cast<const char*>(data), size_t(length));
                pieces_.emplace_back(static_cast<const char*>(data), size_t(length));
            }
            if (event == _tavin_vi::kVHttpEventComplete && data) completeData_.assign(static_cast<const char*>(data), size_t(length));
        }
        if (onEvent) onEvent(client, event);
        {
            std::lock_guard<std::mutex> hold(lock_);
            --handlersRunning_;
        }
        changed_.notify_all();
        return 0;
    }

    // Waits (bounded) until the event has been seen count times and `onEvent` is done with it
    // (what it recorded is there to read).
    bool WaitFor(int event, int count = 1, int ms = kPatienceMs) {
        return WaitUntil(lock_, changed_, [&] {
            return handlersRunning_ == 0 && std::count(events_.begin(), events_.end(), event) >= count;
        }, ms);
    }
    // Waits for the end of a request: completion or any failure.
    bool WaitForEnd(int ms = kPatienceMs) {
        return WaitUntil(lock_, changed_, [&] {
            if (handlersRunning_ != 0) return false;
            for (int e : events_)
                if (e == 1003 || (e >= 1004 && e <= 1016) || e == 1120) return true;
            return false;
        }, ms);
    }
    std::vector<int> Events() {
        std::lock_guard<std::mutex> hold(lock_);
        return events_;
    }
    // The events with consecutive repeats of 1002 folded into one.
    std::vector<int> Shape() {
        std::vector<int> shape;
        for (int e : Events())
            if (shape.empty() || !(e == 1002 && shape.back() == 1002)) shape.push_back(e);
        return shape;
    }
    std::string Body() {
        std::lock_guard<std::mutex> hold(lock_);
        return body_;
    }
    std::vector<std::string> Pieces() {
        std::lock_guard<std::mutex> hold(lock_);
        return pieces_;
    }
    std::string CompleteData() {
        std::lock_guard<std::mutex> hold(lock_);
        return completeData_;
    }
    std::vector<int> RequestIds() {
        std::lock_guard<std::mutex> hold(lock_);
        return requestIds_;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        events_.clear();
        requestIds_.clear();
        body_.clear();
        pieces_.clear();
        completeData_.clear();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int handlersRunning_ = 0;   // events recorded whose onEvent has not returned yet
    std::vector<int> events_;
    std::vector<int> requestIds_;
    std::string body_;
    std::vector<std::string> pieces_;
    std::string completeData_;
};

// The HTTP module started once for the test program, as the engine manager does.
inline bool HttpStarted() {
    static const bool started = EngineStarted() && _tavin_vi::CVHttpClient::GlobalInit() == 1;
    return started;
}

inline _tavin_vi::CVString Text(const std::string& s) { return _tavin_vi::CVString(s.c_str()); }

// Runs body in a new run of this test program, so state kept once per process (the
// first-activity event, the socket manager's connections) starts afresh; passes when
// body returns true. What body writes to stderr is shown when it fails.
inline void ExpectInFreshProcess(const std::function<bool()>& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(body() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace vitest
