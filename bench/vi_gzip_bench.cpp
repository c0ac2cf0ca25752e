// The engine's gzip reader against a plain zlib inflate into a buffer sized in advance,
// at 1, 10 and 100 MB of output: shows what growing the output costs.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

#include "RatioReporter.h"
#include "vi/com/util/gzip/GZipHelper.h"
#include "vi/vos/VMem.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Text-like data that compresses about 4:1.
Bytes Plain(size_t size) {
    // Each byte is drawn from a xorshift generator with a fixed seed, so both benchmarks inflate
    // the same data at every size.
    Bytes data(size);
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // In 48 of 64 cases the byte follows the repeating cycle 'a' + i % 13; otherwise it is a
        // random one of 26 letters. For i = 15 and x % 64 = 10, the byte is 'a' + 2, which is 'c'.
        data[i] = static_cast<unsigned char>('a' + (x % 64 < 48 ? i % 13 : x % 26));
    }
    return data;
}

Bytes Gzip(const Bytes& plain) {
    z_stream s = {};
    // Window bits 15 + 16 make zlib write a gzip header and trailer instead of a zlib one, which
    // is what both inflate paths expect.
    deflateInit2(&s, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The buffer is sized from deflateBound, with room to spare, so that one Z_FINISH call can
    // write the whole stream; the resize below trims it to what was written.
    Bytes out(deflateBound(&s, plain.size()) + 32);
    s.next_in = const_cast<unsigned char*>(plain.data());
    s.avail_in = unsigned(plain.size());
    s.next_out = out.data();
    s.avail_out = unsigned(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

void BM_GzipOurs(benchmark::State& state) {
    // The argument counts megabytes: 10 << 20 is 10,485,760 bytes.
    const size_t size = size_t(state.range(0)) << 20;
    const Bytes gz = Gzip(Plain(size));
    for (auto _ : state) {
        unsigned char* out = nullptr;
        unsigned int length = 0;
        // Decompress allocates the output itself; a wrong length counts as a failure just as a
        // false return does.
        if (!_tavin_vi::GZipHelper::Decompress(gz.data(), unsigned(gz.size()), &out, &length) || length != size)
            state.SkipWithError("inflate failed");
        _tavin_vi::CVMem::Deallocate(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void BM_GzipPeer(benchmark::State& state) {
    const size_t size = size_t(state.range(0)) << 20;
    const Bytes gz = Gzip(Plain(size));
    for (auto _ : state) {
        // The peer knows the output size in advance, so it allocates once, from the same CVMem
        // allocator that frees the engine's output.
        auto* out = static_cast<unsigned char*>(_tavin_vi::CVMem::Allocate(unsigned(size) + 1, V_FILE_LINE));
        z_stream s = {};
        inflateInit2(&s, 15 + 16);
        s.next_in = const_cast<unsigned char*>(gz.data());
        s.avail_in = unsigned(gz.size());
        s.next_out = out;
        s.avail_out = unsigned(size) + 1;
        // A single Z_FINISH call must reach Z_STREAM_END, so the whole output has to fit the
        // buffer given above.
        if (inflate(&s, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
        inflateEnd(&s);
        _tavin_vi::CVMem::Deallocate(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

BENCHMARK(BM_GzipOurs)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzipPeer)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The run names are the ones Google Benchmark builds from the function name and its argument,
    // so they must match the Arg values registered above.
    RatioReporter reporter({
        {"gzip 1 MB", "BM_GzipOurs/1", "BM_GzipPeer/1"},
        {"gzip 10 MB", "BM_GzipOurs/10", "BM_GzipPeer/10"},
        {"gzip 100 MB", "BM_GzipOurs/100", "BM_GzipPeer/100"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
