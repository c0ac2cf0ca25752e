// The engine's MD5 against OpenSSL's, over 64 B, 4 KB and 1 MB.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "RatioReporter.h"
#include "vi/com/util/md5/MD5.h"

namespace {

std::vector<unsigned char> Input(int64_t size) {
    std::vector<unsigned char> data(static_cast<size_t>(size));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 31 + i / 7);
    return data;
}

void BM_Md5Ours(benchmark::State& state) {
    const auto data = Input(state.range(0));
    char hex[33];
    for (auto _ : state) {
        _tavin_vi::MD5().GetHexDigest(hex, data.data(), unsigned(data.size()));
        benchmark::DoNotOptimize(hex);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The peer also writes lower-case hexadecimal, as ours does.
void BM_Md5Peer(benchmark::State& state) {
    const auto data = Input(state.range(0));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    char hex[33];
    static const char kHex[] = "0123456789abcdef";
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
        for (int i = 0; i < 16; ++i) {
            hex[2 * i] = kHex[digest[i] >> 4];
            hex[2 * i + 1] = kHex[digest[i] & 15];
        }
        hex[32] = 0;
        benchmark::DoNotOptimize(hex);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Md5Ours)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Md5Peer)->Arg(64)->Arg(4096)->Arg(1 << 20);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({
        {"md5 64 B", "BM_Md5Ours/64", "BM_Md5Peer/64"},
        {"md5 4 KB", "BM_Md5Ours/4096", "BM_Md5Peer/4096"},
        {"md5 1 MB", "BM_Md5Ours/1048576", "BM_Md5Peer/1048576"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
