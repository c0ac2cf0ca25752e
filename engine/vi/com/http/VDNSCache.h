// Host-name resolution off the socket worker: a process-wide table of host -> IPv4
// address with an expiry, and a resolver thread ("Rirez-Dns", gate 200) whose lookups fill it.
#pragma once

#include <cstdint>
#include <mutex>

#include "vi/com/http/VHttpLock.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VMapSimple.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_vi {

// One resolution request: the host as 8-bit text, zero-terminated.
struct tag_DomainParam {
    char host[128];
};

// Host -> IPv4 address (network byte order). Entries expire after kLifetimeMs so a
// moved host is found again; a connection that fails drops its host's entry. The port
// is not part of an entry: every connection uses its own. Thread-safe.
class VDNSCache {
public:
    static constexpr uint32_t kLifetimeMs = 60000;

    // The table, made on first call and never deleted: workers keep the pointer without a
    // lock. Null only when allocation fails.
    static VDNSCache* GetInstance();
    // Forgets every entry.
    static void Destroy();
    // The clock that dates entries, V_GetTickCount by default (also for null); tests put
    // in one they move by hand. Process-wide.
    static void SetClock(uint32_t (*now)());

    // Keeps the address for lifetimeMs; 0 for an empty host, else 1.
    int Set(const CVString& host, uint32_t address, uint32_t lifetimeMs = kLifetimeMs);
    // 1 with the address when the host has a live entry, else 0 (an expired one is dropped).
    int Get(const CVString& host, uint32_t* address);
    void Remove(const CVString& host);

    // Made through GetInstance only.
    VDNSCache();
    ~VDNSCache();

private:
    void RemoveAll();

    struct Entry {
        uint32_t address;
        uint32_t expires;  // V_GetTickCount value
    };

    CVMapStringToPtr hosts_;  // host -> Entry*
    CVHttpLock mutex_;
};

// Looks one host up; 1 with the IPv4 address in network byte order, else 0.
using VDNSLookupFn = int (*)(const char* host, uint32_t* address);

// The resolver: a queue of hosts, taken in turn by one thread ("Rirez-Dns", gate 200), which
// hands each to a lookup on a thread of its own, so a host whose name server is slow or silent
// holds back no other host's lookup. At most kMostLookupsAtOnce hosts are looked up at once; the
// rest wait their turn (each socket's own DNS wait bounds it). Requests for a host already pending
// are dropped. After a successful lookup the resolved callback runs (on the lookup's thread) so
// the socket worker retries at once; a failed lookup leaves no entry and no call, and the
// socket's own DNS wait decides. A lookup's thread is let go, never joined: a lookup cannot be
// stopped, and nobody waits for one that a Destroy left behind (it ends when its name server
// answers or gives up, and its answer is dropped). Thread-safe.
class VDNSResolver {
public:
    // More hosts than the engine's servers name: only hosts whose name servers are all silent
    // fill it.
    static constexpr int kMostLookupsAtOnce = 8;

    // The resolver, made on first call and never deleted: workers and lookups keep the pointer
    // without a lock. Null only when allocation fails.
    static VDNSResolver* GetInstance();
    // Stops the thread and joins it, leaves the lookups under way behind (they no longer count,
    // and what they find is dropped), forgets the queue, the callback and the address table. The
    // next request starts the thread again. Never waits for a name server.
    static void Destroy();
    // getaddrinfo (IPv4) by default; tests put in a scripted one. Process-wide.
    static void SetLookup(VDNSLookupFn lookup);

    void SetResolvedCallback(void (*callback)(void*), void* argument);
    // Starts the thread when it does not run, then queues the host unless it is pending.
    void AddRequest(const tag_DomainParam& request);

    // Made through GetInstance only.
    VDNSResolver();
    ~VDNSResolver();

private:
    // One lookup: what it looks up and for which run of the resolver; its thread owns it.
    struct Lookup {
        VDNSResolver* owner = nullptr;
        tag_DomainParam request{};
        uint32_t generation = 0;
    };

    static void* ThreadEntry(void* self);
    static void* LookupEntry(void* lookup);
    void Run();
    // Starts the lookups the queue and the free places allow; 0 once stopped.
    int Dispatch();
    // Starts one lookup on a thread of its own, let go; 1 when it runs.
    int StartLookup(const tag_DomainParam& request);
    void LookUp(const Lookup& lookup);
    void StopThread();

    CVArray<tag_DomainParam> queue_;  // waiting for a lookup
    CVMapStringToString pending_;     // queued or being looked up
    int lookupsUnderWay_ = 0;         // of this generation
    uint32_t generation_ = 0;         // a Destroy starts the next one
    int stop_ = 0;
    int started_ = 0;
    CVThread thread_;  // started under mutex_, joined under stopMutex_
    CVHttpLock mutex_;  // guards everything above but the thread handle
    std::mutex stopMutex_;  // one StopThread at a time
    void (*resolved_)(void*) = nullptr;
    void* resolvedArgument_ = nullptr;
};

}  // namespace _tavin_vi
