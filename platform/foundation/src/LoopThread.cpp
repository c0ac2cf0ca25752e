#include "foundation/LoopThread.h"

#include <pthread.h>

#include <cassert>
#include <future>
#include <memory>

namespace foundation {

LoopThread::LoopThread(std::string name, Clock& clock) {
    // Shared with the thread, so set_value() never touches a promise this frame already dropped.
    auto ready = std::make_shared<std::promise<void>>();
    std::future<void> started = ready->get_future();
    thread_ = std::thread([this, ready, &clock, name = std::move(name)] {
        ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
        loop_ = std::make_unique<RunLoop>(clock);
        ready->set_value();
        loop_->run();
    });
    started.wait();
}

LoopThread::~LoopThread() { stop(); }

void LoopThread::stop() {
    if (!thread_.joinable()) return;
    assert(thread_.get_id() != std::this_thread::get_id() && "a loop thread cannot join itself");
    RunLoop* loop = loop_.get();
    loop->post([loop] { loop->stop(); });
    thread_.join();
    // Dropping the loop now releases anyone still waiting on it; its handles see it gone.
    loop_.reset();
}

}  // namespace foundation
