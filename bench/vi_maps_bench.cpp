// The engine's fixed-bucket hash maps against std::unordered_map: inserting and looking
// up n keys (u32 keys and UTF-16 string keys). The engine maps keep 17 buckets unless
// sized first, so their cost grows with n; the "sized" runs give them n buckets.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "RatioReporter.h"
#include "vi/vos/VGlobalInit.h"
#include "vi/vos/vbase/VMapSimple.h"

using namespace _tavin_vi;

namespace {

// Each key comes from one step of a 32-bit xorshift from a fixed nonzero seed, so every run and
// both maps get the same keys in the same order; a nonzero state never becomes zero, so no key is
// 0.
std::vector<uint32_t> Keys(int n) {
    std::vector<uint32_t> keys(static_cast<size_t>(n));
    uint32_t x = 2463534242u;
    for (auto& k : keys) {  // xorshift: spread keys, deterministic
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        k = x;
    }
    return keys;
}

std::vector<std::u16string> TextKeys(int n) {
    std::vector<std::u16string> keys;
    for (uint32_t k : Keys(n)) {
        std::u16string s = u"tile_";
        // Digits are appended lowest first, so k = 123 gives "tile_321".
        for (; k; k /= 10) s += char16_t(u'0' + k % 10);
        keys.push_back(s);
    }
    return keys;
}

// char16_t and unsigned short have the same size, so the engine reads the string's own buffer; the
// pointer holds only while s lives.
const unsigned short* U(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }

// range(0) is the key count n, and range(1) asks for n buckets up front; the map is built and
// destroyed inside each iteration, so both count in the time.
void BM_U32Ours(benchmark::State& state) {
    const auto keys = Keys(int(state.range(0)));
    for (auto _ : state) {
        CVMapULongToULong map(10);
        if (state.range(1)) map.InitHashTable(uint32_t(keys.size()), true);
        for (uint32_t k : keys) map[k] = k;
        uint32_t v, sum = 0;
        // Lookup fills v only on a hit; summing the values keeps the look-ups from being dropped.
        for (uint32_t k : keys) sum += map.Lookup(k, v) ? v : 0;
        benchmark::DoNotOptimize(sum);
    }
}

// Mirrors BM_U32Ours, with reserve(n) standing in for InitHashTable.
void BM_U32Peer(benchmark::State& state) {
    const auto keys = Keys(int(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<uint32_t, uint32_t> map;
        if (state.range(1)) map.reserve(keys.size());
        for (uint32_t k : keys) map[k] = k;
        uint32_t sum = 0;
        for (uint32_t k : keys) {
            auto it = map.find(k);
            sum += it != map.end() ? it->second : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_StringOurs(benchmark::State& state) {
    const auto keys = TextKeys(int(state.range(0)));
    for (auto _ : state) {
        CVMapStringToPtr map(10);
        if (state.range(1)) map.InitHashTable(uint32_t(keys.size()), true);
        // The value is a pointer into the key's own text; keys outlives every map built from it.
        for (const auto& k : keys) map.SetAt(U(k), const_cast<char16_t*>(k.data()));
        size_t found = 0;
        void* v;
        // Each hit adds 1 to found.
        for (const auto& k : keys) found += map.Lookup(U(k), v);
        benchmark::DoNotOptimize(found);
    }
}

void BM_StringPeer(benchmark::State& state) {
    const auto keys = TextKeys(int(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<std::u16string, const void*> map;
        if (state.range(1)) map.reserve(keys.size());
        // The peer stores its own copy of each key.
        for (const auto& k : keys) map[k] = k.data();
        size_t found = 0;
        for (const auto& k : keys) found += map.count(k);
        benchmark::DoNotOptimize(found);
    }
}

// Registers eight argument pairs, each named like BM_U32Ours/1000/1.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int sized : {0, 1})
        for (int n : {100, 1000, 10000, 100000}) b->Args({n, sized});
}

BENCHMARK(BM_U32Ours)->Apply(Sizes);
BENCHMARK(BM_U32Peer)->Apply(Sizes);
BENCHMARK(BM_StringOurs)->Apply(Sizes);
BENCHMARK(BM_StringPeer)->Apply(Sizes);

// Rebuilds the registered names so the reporter can match them: kind "String", n = 1000 and sized
// = 0 give the label "String n=1000 17 buckets", ours "BM_StringOurs/1000/0" and peer
// "BM_StringPeer/1000/0".
std::vector<RatioReporter::Pair> Pairs() {
    std::vector<RatioReporter::Pair> pairs;
    for (const char* kind : {"U32", "String"})
        for (int sized : {0, 1})
            for (int n : {100, 1000, 10000, 100000}) {
                char label[64], ours[64], peer[64];
                std::snprintf(label, sizeof label, "%s n=%d %s", kind, n, sized ? "sized" : "17 buckets");
                std::snprintf(ours, sizeof ours, "BM_%sOurs/%d/%d", kind, n, sized);
                std::snprintf(peer, sizeof peer, "BM_%sPeer/%d/%d", kind, n, sized);
                pairs.push_back({label, ours, peer});
            }
    return pairs;
}

}  // namespace

int main(int argc, char** argv) {
    // Engine maps are used only after global init returns 1; otherwise the process exits with
    // status 1.
    if (V_GlobalInit() != 1) return 1;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(Pairs());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
