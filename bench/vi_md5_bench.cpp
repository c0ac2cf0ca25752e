// The engine's MD5 against OpenSSL's, over 64 B, 4 KB and 1 MB, both writing lower-case
// hexadecimal. The peer runs three ways: EVP_Digest per message (it fetches the digest and
// makes a context every call), one EVP context and digest kept across messages, and the
// one-shot MD5() function; the ratios name which.
// OpenSSL 3 marks MD5() deprecated, but it is the peer's plain one-shot call.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/md5.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "vi/com/util/md5/MD5.h"

namespace {

// Deterministic bytes, the same for every run and every side: i = 8 gives 8·31 + 1 = 249.
std::vector<unsigned char> Input(int64_t size) {
    std::vector<unsigned char> data(static_cast<size_t>(size));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 31 + i / 7);
    return data;
}

// High nibble first, so the byte 0xA3 becomes "a3"; hex needs 33 chars for the terminator at index
// 32.
void ToHex(const unsigned char digest[16], char hex[33]) {
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 15];
    }
    hex[32] = 0;
}

// A new MD5 object per message, writing hex directly, so setup, hashing and formatting all count
// as one message.
void BM_Md5Ours(benchmark::State& state) {
    const auto data = Input(state.range(0));
    char hex[33];
    for (auto _ : state) {
        _tavin_vi::MD5().GetHexDigest(hex, data.data(), unsigned(data.size()));
        benchmark::DoNotOptimize(hex);
    }
    // Bytes processed per run, so the report shows throughput as well as time per message.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Md5PeerEvpDigest(benchmark::State& state) {
    const auto data = Input(state.range(0));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    char hex[33];
    for (auto _ : state) {
        // The nullptr engine argument leaves the choice of implementation to OpenSSL; length
        // receives 16.
        EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
        ToHex(digest, hex);
        benchmark::DoNotOptimize(hex);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Md5PeerKeptContext(benchmark::State& state) {
    const auto data = Input(state.range(0));
    // The digest is fetched and the context made once, outside the timed loop; a failure stops the
    // run.
    EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!md5 || !context) std::abort();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    char hex[33];
    for (auto _ : state) {
        // The context is re-initialised for each message, and any failed step aborts, so no failed
        // digest is timed as a success.
        if (!EVP_DigestInit_ex2(context, md5, nullptr) || !EVP_DigestUpdate(context, data.data(), data.size()) ||
            !EVP_DigestFinal_ex(context, digest, &length))
            std::abort();
        ToHex(digest, hex);
        benchmark::DoNotOptimize(hex);
    }
    // Freed after the loop, so cleanup is not timed.
    EVP_MD_CTX_free(context);
    EVP_MD_free(md5);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Md5PeerOneShot(benchmark::State& state) {
    const auto data = Input(state.range(0));
    unsigned char digest[MD5_DIGEST_LENGTH];
    char hex[33];
    for (auto _ : state) {
        // Writes the 16-byte digest into digest; the hex formatting matches the other peers.
        MD5(data.data(), data.size(), digest);
        ToHex(digest, hex);
        benchmark::DoNotOptimize(hex);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// 1 << 20 registers as 1048576, the spelling main uses in the names.
BENCHMARK(BM_Md5Ours)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Md5PeerEvpDigest)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Md5PeerKeptContext)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Md5PeerOneShot)->Arg(64)->Arg(4096)->Arg(1 << 20);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<RatioReporter::Pair> pairs;
    const struct {
        const char* label;
        const char* name;
    } peers[] = {{"EVP_Digest per message", "BM_Md5PeerEvpDigest"},
                 {"kept EVP context", "BM_Md5PeerKeptContext"},
                 {"MD5()", "BM_Md5PeerOneShot"}};
    // Three sizes times three peers give nine pairs, each comparing BM_Md5Ours/<size> with one
    // peer at the same size.
    for (const char* size : {"64", "4096", "1048576"})
        for (const auto& peer : peers)
            pairs.push_back({std::string("md5 ") + size + " B vs " + peer.label, std::string("BM_Md5Ours/") + size,
                             std::string(peer.name) + "/" + size});
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
