#include "vi/com/http/VDNSCache.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VTime.h"
#include "vi/vos/vsi/posix/VThreadControl.h"

namespace _tavin_vi {
namespace {

constexpr int kDnsGate = 200;

// Both singletons are made under this one lock. Once made they are never deleted: the
// socket workers and the resolver thread use them without the lock, and a worker of a new
// socket manager may still do so while the old manager's Destroy runs.
std::mutex& SingletonLock() {
    static std::mutex lock;
    return lock;
}
VDNSCache* g_cache = nullptr;
VDNSResolver* g_resolver = nullptr;

// The instance when it has been made (it stays), read under the lock that makes it.
template <class T>
T* Existing(T* const& instance) {
    std::lock_guard<std::mutex> hold(SingletonLock());
    return instance;
}

int LookupByGetaddrinfo(const char* host, uint32_t* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result) return 0;
    *address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return 1;
}
std::atomic<VDNSLookupFn> g_lookup{LookupByGetaddrinfo};
std::atomic<uint32_t (*)()> g_clock{V_GetTickCount};

}  // namespace

VDNSCache::VDNSCache() : hosts_(10) {}

VDNSCache::~VDNSCache() { RemoveAll(); }

void VDNSCache::RemoveAll() {
    CVHttpHold hold(mutex_);
    void* position = hosts_.GetStartPosition();
    while (position) {
        CVString host;
        void* entry = nullptr;
        hosts_.GetNextAssoc(position, host, entry);
        VDelete(static_cast<Entry*>(entry));
    }
    hosts_.RemoveAll();
}

VDNSCache* VDNSCache::GetInstance() {
    std::lock_guard<std::mutex> hold(SingletonLock());
    if (!g_cache) g_cache = VNew<VDNSCache>(V_FILE_LINE);
    return g_cache;
}

void VDNSCache::Destroy() {
    if (VDNSCache* cache = Existing(g_cache)) cache->RemoveAll();
}

void VDNSCache::SetClock(uint32_t (*now)()) { g_clock = now ? now : V_GetTickCount; }

int VDNSCache::Set(const CVString& host, uint32_t address, uint32_t lifetimeMs) {
    if (host.IsEmpty()) return 0;
    CVHttpHold hold(mutex_);
    void* found = nullptr;
    Entry* entry = hosts_.Lookup(host, found) ? static_cast<Entry*>(found) : nullptr;
    if (!entry) {
        entry = VNew<Entry>(V_FILE_LINE);
        if (!entry) return 0;
        hosts_.SetAt(host, entry);
    }
    entry->address = address;
    entry->expires = g_clock.load()() + lifetimeMs;
    return 1;
}

int VDNSCache::Get(const CVString& host, uint32_t* address) {
    if (host.IsEmpty()) return 0;
    CVHttpHold hold(mutex_);
    void* found = nullptr;
    if (!hosts_.Lookup(host, found)) return 0;
    auto* entry = static_cast<Entry*>(found);
    if (int32_t(g_clock.load()() - entry->expires) >= 0) {
        hosts_.RemoveKey(host);
        VDelete(entry);
        return 0;
    }
    *address = entry->address;
    return 1;
}

void VDNSCache::Remove(const CVString& host) {
    CVHttpHold hold(mutex_);
    void* found = nullptr;
    if (!hosts_.Lookup(host, found)) return;
    hosts_.RemoveKey(host);
    VDelete(static_cast<Entry*>(found));
}

VDNSResolver::VDNSResolver() : pending_(10) { pending_.InitHashTable(10); }

VDNSResolver::~VDNSResolver() { StopThread(); }

VDNSResolver* VDNSResolver::GetInstance() {
    std::lock_guard<std::mutex> hold(SingletonLock());
    if (!g_resolver) g_resolver = VNew<VDNSResolver>(V_FILE_LINE);
    return g_resolver;
}

void VDNSResolver::Destroy() {
    // Joins outside SingletonLock: the thread may be fetching the cache.
    if (VDNSResolver* resolver = Existing(g_resolver)) resolver->StopThread();
    VDNSCache::Destroy();
}

void VDNSResolver::SetLookup(VDNSLookupFn lookup) { g_lookup = lookup ? lookup : LookupByGetaddrinfo; }

void VDNSResolver::SetResolvedCallback(void (*callback)(void*), void* argument) {
    CVHttpHold hold(mutex_);
    resolved_ = callback;
    resolvedArgument_ = argument;
}

void VDNSResolver::AddRequest(const tag_DomainParam& request) {
    CVHttpHold hold(mutex_);
    if (stop_) return;
    if (!started_) {
        if (!thread_.CreateThread(ThreadEntry, this)) return;
        started_ = 1;
    }
    CVString host(request.host);
    CVString ignored;
    if (host.IsEmpty() || pending_.Lookup(host, ignored)) return;
    pending_.SetAt(host, host);
    queue_.Add(request);
    CVThreadControlMan::GetInstance()->Resume(kDnsGate, 0);
}

void VDNSResolver::StopThread() {
    std::lock_guard<std::mutex> serial(stopMutex_);
    {
        CVHttpHold hold(mutex_);
        stop_ = 1;  // AddRequest starts no thread until the reset below
        CVThreadControlMan::GetInstance()->Resume(kDnsGate, 0);
    }
    thread_.Close();  // joins; it never waits for a lookup
    CVHttpHold hold(mutex_);
    // The lookups under way are left to end by themselves: the new generation drops what they
    // find and no longer counts them.
    ++generation_;
    lookupsUnderWay_ = 0;
    // A host left pending would otherwise never be looked up again.
    queue_.RemoveAll();
    pending_.RemoveAll();
    resolved_ = nullptr;  // it may name a manager that is being deleted
    resolvedArgument_ = nullptr;
    stop_ = started_ = 0;
}

void* VDNSResolver::ThreadEntry(void* self) {
    CVThread::SetName("Rirez-Dns");
    static_cast<VDNSResolver*>(self)->Run();
    return nullptr;
}

void VDNSResolver::Run() {
    CVThreadControlMan* hub = CVThreadControlMan::GetInstance();
    hub->CheckPoint(kDnsGate);
    while (Dispatch()) hub->CheckPoint(kDnsGate);
}

int VDNSResolver::Dispatch() {
    CVHttpHold hold(mutex_);
    if (stop_) return 0;
    while (queue_.GetSize() > 0 && lookupsUnderWay_ < kMostLookupsAtOnce) {
        if (!StartLookup(queue_[0])) break;  // the next pass tries again
        queue_.RemoveAt(0);
        ++lookupsUnderWay_;
    }
    // Parks until a request comes or a lookup ends (under the lock, so either cancels it).
    CVThreadControlMan::GetInstance()->Suspend(kDnsGate);
    return 1;
}

int VDNSResolver::StartLookup(const tag_DomainParam& request) {
    Lookup* lookup = VNew<Lookup>(V_FILE_LINE);
    if (!lookup) return 0;
    lookup->owner = this;
    lookup->request = request;
    lookup->generation = generation_;
    pthread_attr_t detached;
    pthread_attr_init(&detached);
    pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int started = pthread_create(&thread, &detached, LookupEntry, lookup) == 0;
    pthread_attr_destroy(&detached);
    if (!started) VDelete(lookup);
    return started;
}

void* VDNSResolver::LookupEntry(void* lookup) {
    CVThread::SetName("Rirez-Dns");
    auto* one = static_cast<Lookup*>(lookup);
    one->owner->LookUp(*one);
    VDelete(one);
    return nullptr;
}

void VDNSResolver::LookUp(const Lookup& lookup) {
    uint32_t address = 0;
    const int found = g_lookup.load()(lookup.request.host, &address);
    const CVString host(lookup.request.host);
    void (*resolved)(void*) = nullptr;
    void* argument = nullptr;
    {
        CVHttpHold hold(mutex_);
        if (lookup.generation != generation_) return;  // left behind by a Destroy: nobody waits
        // Kept under the lock, so a Destroy that runs meanwhile empties the table after it.
        if (found)
            if (VDNSCache* cache = VDNSCache::GetInstance()) cache->Set(host, address);
        pending_.RemoveKey(host);
        --lookupsUnderWay_;
        if (!stop_) {
            resolved = resolved_;
            argument = resolvedArgument_;
        }
        CVThreadControlMan::GetInstance()->Resume(kDnsGate, 0);  // starts the next
    }
    if (found && resolved) resolved(argument);
}

}  // namespace _tavin_vi
