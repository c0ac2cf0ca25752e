// Stream compression: DataCompressor and DataDecompressor fed in pieces, as request and response
// bodies arrive, against zlib called once over the whole body with a buffer of the right size.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <string>

#include "RatioReporter.h"
#include "net/codec/DataCompressor.h"
#include "net/codec/DataDecompressor.h"

namespace {

// 4 << 20 is 4,194,304 bytes (4 MiB). The inflate benchmarks check their output against this size
// and allocate it, so body() must be exactly this long.
constexpr size_t kBodySize = 4 << 20;

// A JSON-like reply body of 4 MiB: repetitive but not trivially so.
const net::Bytes& body() {
    // The function-local static is built on the first call and shared by every benchmark. Each
    // benchmark makes that call before its timed loop, so generating the body is never timed.
    static const net::Bytes bytes = [] {
        static const char* words[] = {"{\"id\":", "\"title\":\"\xe4\xb8\xad\xe6\x96\x87\xe6\xa0\x87\xe9\xa2\x98\",",
                                      "\"up\":", "\"resourceUrl\":\"http://res.example.com/b/", "},", "null,", "true,"};
        // The fixed seed gives the same body, and so the same compression ratio, on every run.
        std::mt19937 random(7);
        std::string text;
        while (text.size() < kBodySize) {
            text += words[random() % std::size(words)];
            text += std::to_string(random() % 100000);
        }
        // The loop overshoots by up to one word and number, so resizing trims the text to exactly
        // kBodySize.
        text.resize(kBodySize);
        return net::Bytes(text.begin(), text.end());
    }();
    return bytes;
}

const net::Bytes& gzipBody() {
    // The inflate benchmarks all decode this one gzip stream, made by our one-shot compressor.
    static const net::Bytes bytes = net::DataCompressor::compressData(body()).value();
    return bytes;
}

void compressOurs(benchmark::State& state) {
    const size_t piece = static_cast<size_t>(state.range(0));
    const net::Bytes& input = body();
    for (auto _ : state) {
        // A fresh compressor each iteration puts stream setup in the timing, as deflateInit2 is in
        // compressPeer.
        auto compressor = net::DataCompressor::compressor();
        size_t total = 0;
        for (size_t at = 0; at < input.size(); at += piece) {
            // 4 MiB divides evenly by 16, 64 and 256 KiB, so std::min only shortens the last piece
            // for other sizes.
            const size_t n = std::min(piece, input.size() - at);
            // The second argument is true only for the final piece, which is the one that ends the
            // stream.
            auto out = compressor->compressBytes(net::ByteView(input.data() + at, n), at + n == input.size());
            if (!out) std::abort();
            total += out.value().size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void compressPeer(benchmark::State& state) {
    const net::Bytes& input = body();
    for (auto _ : state) {
        z_stream zs{};
        // windowBits 31 is 15 + 16, which makes zlib write a gzip wrapper around a 32 KiB window.
        deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        // deflateBound is the most deflate can write for this input, so a single Z_FINISH call
        // must reach Z_STREAM_END.
        net::Bytes out(deflateBound(&zs, input.size()));
        zs.next_in = const_cast<Bytef*>(input.data());
        zs.avail_in = static_cast<uInt>(input.size());
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        if (deflate(&zs, Z_FINISH) != Z_STREAM_END) std::abort();
        // Shrinks the buffer to the bytes actually written.
        out.resize(zs.total_out);
        deflateEnd(&zs);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void inflateOurs(benchmark::State& state) {
    const size_t piece = static_cast<size_t>(state.range(0));
    const net::Bytes& input = gzipBody();
    for (auto _ : state) {
        auto decompressor = net::DataDecompressor::decompressor();
        size_t total = 0;
        for (size_t at = 0; at < input.size(); at += piece) {
            // Unlike compressBytes, no end-of-stream flag is passed here.
            auto out = decompressor->uncompressBytes(net::ByteView(input.data() + at, std::min(piece, input.size() - at)));
            if (!out) std::abort();
            total += out.value().size();
        }
        // The summed output must equal the original size, so a short decode aborts the run.
        if (total != kBodySize) std::abort();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

void inflatePeer(benchmark::State& state) {
    const net::Bytes& input = gzipBody();
    for (auto _ : state) {
        z_stream zs{};
        // 47 is 32 + 15: zlib detects a gzip or zlib header automatically and uses a 15-bit
        // window.
        inflateInit2(&zs, 47);
        // The decoded size is known exactly, so one inflate call with Z_FINISH is enough.
        net::Bytes out(kBodySize);
        zs.next_in = const_cast<Bytef*>(input.data());
        zs.avail_in = static_cast<uInt>(input.size());
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        if (inflate(&zs, Z_FINISH) != Z_STREAM_END) std::abort();
        inflateEnd(&zs);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

BENCHMARK(compressOurs)->Name("BM_DeflateOurs")->Arg(16 << 10)->Arg(64 << 10)->Arg(256 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(compressPeer)->Name("BM_DeflatePeer")->Unit(benchmark::kMillisecond);
BENCHMARK(inflateOurs)->Name("BM_InflateOurs")->Arg(16 << 10)->Arg(64 << 10)->Arg(256 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(inflatePeer)->Name("BM_InflatePeer")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Each entry is a label, our benchmark's name with its Arg suffix (for example /16384), and
    // the zlib benchmark it is compared against.
    RatioReporter reporter({
        {"deflate 16 KiB pieces", "BM_DeflateOurs/16384", "BM_DeflatePeer"},
        {"deflate 64 KiB pieces", "BM_DeflateOurs/65536", "BM_DeflatePeer"},
        {"deflate 256 KiB pieces", "BM_DeflateOurs/262144", "BM_DeflatePeer"},
        {"inflate 16 KiB pieces", "BM_InflateOurs/16384", "BM_InflatePeer"},
        {"inflate 64 KiB pieces", "BM_InflateOurs/65536", "BM_InflatePeer"},
        {"inflate 256 KiB pieces", "BM_InflateOurs/262144", "BM_InflatePeer"},
    });
    // The pairs reporter replaces the default console reporter.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
