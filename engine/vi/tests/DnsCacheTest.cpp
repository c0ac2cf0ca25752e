// The address table and the resolver thread.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <testkit/Patience.h>

#include "ViTestSupport.h"
#include "vi/com/http/VDNSCache.h"

using namespace _tavin_vi;

namespace {

// These flags are shared by HeldLookup and the tests that release it. g_release is read and
// written only under g_lock, so a waiter cannot miss the change when it is set before notify_all.
std::mutex g_lock;
std::condition_variable g_changed;
bool g_release = false;
// The lookup function and the resolved callback bump these counters from the resolver's threads,
// so they are atomic.
std::atomic<int> g_lookups{0};
std::atomic<int> g_resolved{0};

// Holds every lookup until the test releases it.
int HeldLookup(const char*, uint32_t* address) {
    // The count goes up before the lookup blocks, so a second lookup of the same host would show
    // in g_lookups even while the first one is still held.
    ++g_lookups;
    std::unique_lock<std::mutex> hold(g_lock);
    // The wait is bounded by testkit::duration(), so a test that never releases still finishes.
    // Either way, the host then resolves to the same fixed address in network order.
    g_changed.wait_for(hold, testkit::duration(), [] { return g_release; });
    *address = htonl(0x7F000002);
    return 1;
}

// Waits (bounded) until the resolved callback has run.
bool WaitForResolved() {
    // This spins with yield rather than a condition variable because the callback only bumps an
    // atomic. It returns false if the deadline passes first.
    const auto end = std::chrono::steady_clock::now() + testkit::duration();
    while (!g_resolved && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    return g_resolved > 0;
}

// Builds a zeroed request. snprintf copies the host, truncating it to the field size and always
// adding the terminator.
tag_DomainParam Request(const char* host) {
    tag_DomainParam request{};
    std::snprintf(request.host, sizeof(request.host), "%s", host);
    return request;
}

}  // namespace

// An empty host is refused with 0. A second Set for the same host replaces the address, so Get
// gives 12, not 11. After Remove, Get reports 0.
TEST(DnsCache, KeepsAddressesByHostAndForgetsOnRequest) {
    ASSERT_TRUE(vitest::EngineStarted());
    VDNSCache* cache = VDNSCache::GetInstance();
    uint32_t address = 0;
    EXPECT_EQ(cache->Set(CVString(""), 1), 0);
    EXPECT_EQ(cache->Set(CVString("a.test"), 11), 1);
    EXPECT_EQ(cache->Set(CVString("a.test"), 12), 1);
    ASSERT_EQ(cache->Get(CVString("a.test"), &address), 1);
    EXPECT_EQ(address, 12u);
    cache->Remove(CVString("a.test"));
    EXPECT_EQ(cache->Get(CVString("a.test"), &address), 0);
    VDNSResolver::Destroy();  // also drops the table
}

TEST(DnsCache, EntriesExpireSoAMovedHostIsLookedUpAgain) {
    ASSERT_TRUE(vitest::EngineStarted());
    EXPECT_EQ(VDNSCache::kLifetimeMs, 60000u);
    // Entries are dated by a clock the test moves, from just below the 32-bit wrap.
    static std::atomic<uint32_t> now{0xFFFFFFF0u};
    // now is static so that a capture-less lambda can read it. The clock starts 16 ticks below the
    // wrap. short.test gets a lifetime of 2: it is found at age 1 and gone at age 2. long.test
    // gets kLifetimeMs: it is found at age 2 + 59997 = 59999 and gone at 60000. By then the clock
    // has wrapped to 0xEA50, so ages must be taken across the wrap.
    VDNSCache::SetClock([] { return now.load(); });
    VDNSCache* cache = VDNSCache::GetInstance();
    ASSERT_EQ(cache->Set(CVString("short.test"), 21, 2), 1);
    ASSERT_EQ(cache->Set(CVString("long.test"), 22), 1);
    uint32_t address = 0;
    now += 1;
    EXPECT_EQ(cache->Get(CVString("short.test"), &address), 1);
    EXPECT_EQ(address, 21u);
    now += 1;  // the lifetime has passed
    EXPECT_EQ(cache->Get(CVString("short.test"), &address), 0);
    now += VDNSCache::kLifetimeMs - 3;
    ASSERT_EQ(cache->Get(CVString("long.test"), &address), 1);
    EXPECT_EQ(address, 22u);
    now += 1;
    EXPECT_EQ(cache->Get(CVString("long.test"), &address), 0);
    // Restores the default clock so later tests see real time.
    VDNSCache::SetClock(nullptr);
    VDNSResolver::Destroy();
}

// Both requests arrive while the first lookup is held in HeldLookup, so the second must join the
// pending one. After release, exactly one lookup runs and the callback fires once.
TEST(DnsCache, TwoAsksForAPendingHostMakeOneLookup) {
    ASSERT_TRUE(vitest::EngineStarted());
    g_release = false;
    g_lookups = 0;
    g_resolved = 0;
    VDNSResolver::SetLookup(HeldLookup);
    VDNSResolver* resolver = VDNSResolver::GetInstance();
    resolver->SetResolvedCallback([](void*) { ++g_resolved; }, nullptr);
    resolver->AddRequest(Request("m.test"));
    resolver->AddRequest(Request("m.test"));
    {
        // g_release changes under the lock the lookup waits on, and notify_all then wakes the
        // lookup.
        std::lock_guard<std::mutex> hold(g_lock);
        g_release = true;
    }
    g_changed.notify_all();
    uint32_t address = 0;
    ASSERT_TRUE(WaitForResolved());
    ASSERT_EQ(g_resolved.load(), 1);
    ASSERT_EQ(VDNSCache::GetInstance()->Get(CVString("m.test"), &address), 1);
    EXPECT_EQ(address, htonl(0x7F000002));
    EXPECT_EQ(g_lookups.load(), 1);
    // Destroy comes before SetLookup(nullptr), so the resolver is torn down before its lookup
    // function is cleared.
    VDNSResolver::Destroy();
    VDNSResolver::SetLookup(nullptr);
}

// A host whose name server keeps silent holds only its own lookup: hosts asked for after it are
// looked up meanwhile, each on its own.
TEST(DnsCache, ASlowHostHoldsNoOtherHostsLookup) {
    ASSERT_TRUE(vitest::EngineStarted());
    // s_heldEnded counts slow.test lookups that got past their wait. It is static so that the
    // capture-less lambda can use it.
    static std::atomic<int> s_heldEnded{0};
    g_release = false;
    g_resolved = 0;
    s_heldEnded = 0;
    VDNSResolver::SetLookup([](const char* host, uint32_t* address) {
        if (std::strcmp(host, "slow.test") == 0) {
            // Held a while at most, so that a resolver that waits for it fails the test soon.
            std::unique_lock<std::mutex> hold(g_lock);
            g_changed.wait_for(hold, testkit::duration(5), [] { return g_release; });
            ++s_heldEnded;
        }
        *address = htonl(0x7F000004);
        return 1;
    });
    VDNSResolver* resolver = VDNSResolver::GetInstance();
    resolver->SetResolvedCallback([](void*) { ++g_resolved; }, nullptr);
    resolver->AddRequest(Request("slow.test"));
    for (const char* host : {"fast.test", "quick.test"}) resolver->AddRequest(Request(host));
    uint32_t address = 0;
    // Two callbacks while s_heldEnded is still 0 means fast.test and quick.test resolved during
    // slow.test's wait, not after it.
    ASSERT_TRUE(testkit::pollUntil([] { return g_resolved.load() >= 2; }));
    EXPECT_EQ(s_heldEnded.load(), 0) << "the other hosts waited for the slow one";
    for (const char* host : {"fast.test", "quick.test"}) EXPECT_EQ(VDNSCache::GetInstance()->Get(CVString(host), &address), 1) << host;
    // slow.test is not cached yet because its lookup is still waiting.
    EXPECT_EQ(VDNSCache::GetInstance()->Get(CVString("slow.test"), &address), 0);
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_release = true;
    }
    g_changed.notify_all();
    // Releasing slow.test brings the third callback and its cache entry.
    ASSERT_TRUE(testkit::pollUntil([] { return g_resolved.load() == 3; }));
    EXPECT_EQ(VDNSCache::GetInstance()->Get(CVString("slow.test"), &address), 1);
    VDNSResolver::Destroy();
    VDNSResolver::SetLookup(nullptr);
}

TEST(DnsCache, PointersFetchedBeforeDestroyStayUsableAndTheResolverStartsAgain) {
    // A socket worker keeps what GetInstance gave it while another thread's Destroy runs.
    ASSERT_TRUE(vitest::EngineStarted());
    // These pointers are kept across Destroy. The entries are gone afterwards, yet the same
    // resolver pointer accepts a new request and the same cache pointer receives its result.
    VDNSCache* cache = VDNSCache::GetInstance();
    VDNSResolver* resolver = VDNSResolver::GetInstance();
    ASSERT_EQ(cache->Set(CVString("old.test"), 31), 1);
    VDNSResolver::Destroy();
    uint32_t address = 0;
    EXPECT_EQ(cache->Get(CVString("old.test"), &address), 0);  // the entries went
    g_resolved = 0;
    // The lookup returns an address no earlier test used, so this result cannot be mistaken for a
    // leftover entry.
    VDNSResolver::SetLookup([](const char*, uint32_t* found) {
        *found = htonl(0x7F000003);
        return 1;
    });
    resolver->SetResolvedCallback([](void*) { ++g_resolved; }, nullptr);
    resolver->AddRequest(Request("new.test"));
    ASSERT_TRUE(WaitForResolved());
    ASSERT_EQ(cache->Get(CVString("new.test"), &address), 1);
    EXPECT_EQ(address, htonl(0x7F000003));
    VDNSResolver::Destroy();
    VDNSResolver::SetLookup(nullptr);
}
