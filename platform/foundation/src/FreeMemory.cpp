#include "foundation/FreeMemory.h"

#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/Sanitizers.h"

#if defined(MIRAVEL_ADDRESS_CHECKED)
extern "C" void __sanitizer_purge_allocator();
#endif

namespace foundation {
namespace {

std::atomic<uint64_t> releases{0};

// Walks the plain allocator's heaps and gives their free pages back (the sanitizers' allocators
// are left alone: see releaseFreeMemoryAside).
void trimHeaps() {
#if !defined(MIRAVEL_ADDRESS_CHECKED) && !defined(MIRAVEL_THREAD_CHECKED)
    malloc_trim(0);
#endif
}

// The thread that trims, started at the first ask and joined when the process ends. The heaps
// are trimmed one at a time, each locked while it is walked: a thread that allocates past its own
// cache from the one being walked waits for the walk (the main loop, now and then, for up to a
// quarter of a second after 100,000 places: of wall time, not of its CPU).
class Trimmer {
public:
    ~Trimmer() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    void ask() {
        std::lock_guard lock(mutex_);
        asked_ = true;
        if (thread_.joinable()) {
            wake_.notify_one();
            return;
        }
        thread_ = std::thread([this] {
            ::pthread_setname_np(::pthread_self(), "FreeMemory");
            run();
        });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return asked_ || ending_; });
            if (ending_) return;
            asked_ = false;
            lock.unlock();
            trimHeaps();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool asked_ = false, ending_ = false;
    std::thread thread_;
};

}  // namespace

void releaseFreeMemory() {
    releases.fetch_add(1, std::memory_order_relaxed);
#if defined(MIRAVEL_ADDRESS_CHECKED)
    __sanitizer_purge_allocator();
#endif
    trimHeaps();
}

void releaseFreeMemoryAside() {
    releases.fetch_add(1, std::memory_order_relaxed);
    static Trimmer trimmer;
    trimmer.ask();
}

uint64_t freeMemoryReleases() { return releases.load(std::memory_order_relaxed); }

}  // namespace foundation
