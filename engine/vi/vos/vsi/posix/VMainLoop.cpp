#include "vi/vos/vsi/posix/VMainLoop.h"

#include <deque>
#include <mutex>
#include <utility>

#include "vi/vos/VMem.h"

namespace _tavin_vi {
namespace {

struct MainQueue {
    std::mutex lock;
    std::deque<VMainTask> tasks;
    VMainPoster poster;
};

// Never destroyed: any thread may post until the process ends, also during exit.
MainQueue& Queue() {
    static MainQueue* const queue = VNew<MainQueue>(V_FILE_LINE);
    return *queue;
}

}  // namespace

void V_SetMainPoster(VMainPoster poster) {
    MainQueue& q = Queue();
    if (!poster) {
        std::lock_guard<std::mutex> hold(q.lock);
        q.poster = nullptr;
        return;
    }
    // Tasks queued before the host was there go to it first, in order. Until the queue
    // is empty new tasks still join it, so none overtakes an older one; the poster is
    // called without the lock, as it may run a task that posts.
    for (;;) {
        std::deque<VMainTask> waiting;
        {
            std::lock_guard<std::mutex> hold(q.lock);
            if (q.tasks.empty()) {
                q.poster = std::move(poster);
                return;
            }
            waiting.swap(q.tasks);
        }
        for (VMainTask& task : waiting) poster(std::move(task));
    }
}

void V_PostToMain(VMainTask task) {
    MainQueue& q = Queue();
    VMainPoster poster;
    {
        std::lock_guard<std::mutex> hold(q.lock);
        if (!q.poster) {
            q.tasks.push_back(std::move(task));
            return;
        }
        poster = q.poster;
    }
    poster(std::move(task));
}

int V_RunMainQueue() {
    MainQueue& q = Queue();
    int ran = 0;
    for (;;) {
        VMainTask task;
        {
            std::lock_guard<std::mutex> hold(q.lock);
            if (q.tasks.empty()) return ran;
            task = std::move(q.tasks.front());
            q.tasks.pop_front();
        }
        task();
        ++ran;
    }
}

}  // namespace _tavin_vi
