// The engine as the tests and their helper programs run it: started with its registry and
// socket worker, a main queue the test thread drains while it waits, and the data messages
// (65289) that queue delivered.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "DataTestSupport.h"
#include "framework/data/sysconfig/VSysConfig.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/com/http/VHttpClient.h"
#include "vi/com/http/VHttpClientPool.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/vsi/posix/VMainLoop.h"
#include "vi/vos/vsi/posix/VMsg.h"

#include <testkit/Patience.h>

namespace datatest {

// How long a wait for the engine's threads and servers may take: a bound on a hang only.
inline const int kPatienceMs = testkit::milliseconds();

// The registry with what the datasets create through it and the engine's HTTP module, both made
// sure of on every call (see CommonParamsRegistered; a suite may stop the module).
inline bool QueryEngineStarted() {
    if (!CommonParamsRegistered() || _tavin_vi::CVHttpClient::GlobalInit() == 0) return false;
    _tavin_vi::V_RegisterDataStorage();
    _tavin_vi::CVComServer::RegisterComponent(_tavin_vi::CVString("tavin_base_httpclientpool_0"),
                                              _tavin_framework::CVHttpClientPool::CreateInstance);
    _tavin_vi::CVComServer::RegisterComponent(_tavin_vi::CVString(_tavin_framework::CVSysConfig::kComponentName),
                                              _tavin_framework::CVSysConfig::CreateInstance);
    return true;
}

// The main thread's queue: the engine posts its messages here and the test thread runs them
// while it waits for a condition.
class MainQueue {
public:
    MainQueue() {
        EngineStarted();            // starting the engine brings back the built-in queue
        _tavin_vi::V_RunMainQueue();   // what earlier tests left reaches none of this test's observers
        _tavin_vi::V_SetMainPoster([this](_tavin_vi::VMainTask task) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                tasks_.push_back(std::move(task));
            }
            posted_.notify_all();
        });
    }
    ~MainQueue() {
        _tavin_vi::V_SetMainPoster(nullptr);
        RunPending();
    }
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    // Runs what is queued.
    void RunPending() {
        for (;;) {
            _tavin_vi::VMainTask task;
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }
    // Runs pending tasks and looks again every few milliseconds until done() holds, for what
    // comes without a task (a reply the socket worker stores without posting); false when it
    // does not within ms.
    bool PollUntil(const std::function<bool()>& done, int ms = kPatienceMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            RunPending();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Runs tasks as they come until done() holds; false when it does not within ms.
    bool RunUntil(const std::function<bool()>& done, int ms = kPatienceMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            RunPending();
            if (done()) return true;
            std::unique_lock<std::mutex> hold(lock_);
            if (!posted_.wait_until(hold, deadline, [&] { return !tasks_.empty(); })) return done();
        }
    }

private:
    std::mutex lock_;
    std::condition_variable posted_;
    std::deque<_tavin_vi::VMainTask> tasks_;
};

// Every 65289 message delivered, as (wparam, lparam).
class DataMessages : public _tavin_vi::CVMsgObserver {
public:
    DataMessages() { _tavin_vi::CVMsg::AttachMsgObserver(65289, this); }
    ~DataMessages() override { _tavin_vi::CVMsg::DetachAllMsgObserver(this); }
    int Update(void*, uint32_t, int64_t wparam, int64_t lparam) override {
        received.push_back({wparam, lparam});
        return 0;
    }
    int Count(int64_t wparam) const {
        int n = 0;
        for (const auto& m : received) n += m.first == wparam ? 1 : 0;
        return n;
    }
    std::vector<std::pair<int64_t, int64_t>> received;
};

}  // namespace datatest
