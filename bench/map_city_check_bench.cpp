// The check a finished offline city file passes before it is taken over (header, then the MD5
// of its data: whole up to 1 MiB, else three 204800-byte samples), against what md5sum does
// for the same bytes: open, read them with pread and digest them with OpenSSL. Two files: the
// generated town (whole digest) and the town padded to 24 MiB (sampled digest). The padded
// file is also digested whole by the peer, which is what a check without sampling would cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "framework/data/offline/BVMDCityFileCheck.h"
#include "map_server/CityFile.h"
#include "map_server/CityGenerator.h"

using namespace _tavin_framework;

namespace {

constexpr size_t kDataStart = 32;
constexpr size_t kWholeLimit = 1048576;
constexpr size_t kSample = 204800;
constexpr size_t kLargeFile = 24u << 20;

// The two files on disk for the whole run.
class CityFiles {
public:
    static CityFiles& Get() {
        static CityFiles instance;
        return instance;
    }
    const std::string& Path(bool large) const { return large ? large_ : small_; }

private:
    CityFiles() {
        folder_ = std::filesystem::temp_directory_path() / ("city-check-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        std::string town = map_server::writeCityFile(map_server::CityGenerator(1, 1));
        small_ = Write("small.dat", town);
        // Padded with varying bytes and its check text written again for the new length.
        for (size_t i = town.size(); i < kLargeFile; ++i) town.push_back(char(i * 131 + i / 4096));
        const std::string check = map_server::sampledMd5Hex(town);
        town.replace(0, check.size(), check);
        large_ = Write("large.dat", town);
    }
    ~CityFiles() { std::filesystem::remove_all(folder_); }

    std::string Write(const char* name, const std::string& bytes) const {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }

    std::filesystem::path folder_;
    std::string small_;
    std::string large_;
};

void BM_CheckOurs(benchmark::State& state) {
    const _tavin_vi::CVString path(CityFiles::Get().Path(state.range(0) != 0).c_str());
    for (auto _ : state) {
        CBVMDInfo header;
        uint32_t length = 0;
        if (BVMDCheckCityFile(path, header, length) != BVMDCityFileCheck::kGood) state.SkipWithError("check failed");
        benchmark::DoNotOptimize(length);
    }
    state.SetLabel(std::to_string(std::filesystem::file_size(CityFiles::Get().Path(state.range(0) != 0))) + " bytes");
}

// The same stretches as the check reads (or, with whole set, every byte from 32 on) through
// pread, digested as one message.
void Md5Of(const std::string& path, bool whole, std::vector<unsigned char>& bytes, unsigned char* digest) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const off_t length = ::lseek(fd, 0, SEEK_END);
    const size_t data = size_t(length) - kDataStart;
    std::vector<std::pair<off_t, size_t>> stretches;
    if (whole || data <= kWholeLimit) {
        stretches = {{off_t(kDataStart), data}};
    } else {
        stretches = {{off_t(kDataStart), kSample}, {length / 2, kSample}, {length - off_t(kSample), kSample}};
    }
    size_t total = 0;
    for (const auto& s : stretches) total += s.second;
    bytes.resize(total);
    size_t at = 0;
    for (const auto& [offset, count] : stretches) {
        if (::pread(fd, bytes.data() + at, count, offset) != ssize_t(count)) break;
        at += count;
    }
    ::close(fd);
    unsigned int size = 0;
    EVP_Digest(bytes.data(), at, digest, &size, EVP_md5(), nullptr);
}

void PeerBench(benchmark::State& state, bool whole) {
    const std::string& path = CityFiles::Get().Path(state.range(0) != 0);
    std::vector<unsigned char> bytes;
    unsigned char digest[EVP_MAX_MD_SIZE];
    for (auto _ : state) {
        Md5Of(path, whole, bytes, digest);
        benchmark::DoNotOptimize(digest);
    }
}

void BM_CheckPeer(benchmark::State& state) { PeerBench(state, false); }
void BM_WholeFilePeer(benchmark::State& state) { PeerBench(state, true); }

BENCHMARK(BM_CheckOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckPeer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeFilePeer)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(
        {
            {"town file, whole digest", "BM_CheckOurs/0", "BM_CheckPeer/0"},
            {"24 MiB file, three samples", "BM_CheckOurs/1", "BM_CheckPeer/1"},
            {"24 MiB file, samples vs whole-file md5", "BM_CheckOurs/1", "BM_WholeFilePeer/1"},
        });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
