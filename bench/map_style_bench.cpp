// The style engine's two bulk reads beside reading the same bytes from the file system:
// - the first GetStyle of a large style file (20 levels of 6000 ids, 60000 records, about
//   2.5 MB), which reads the file, checks it, indexes the asked level and parses one
//   record, against reading the file whole;
// - a pack merge (an 8 MB pack of 400 entries and a 1 MB update replacing 40 of them), which
//   reads both and writes the merged pack, against reading the bytes the merge reads, and
//   against copying the two files (what any merge that writes its output cannot beat).
// The target is within 2x of the read. Files go to $MIRAVEL_BENCH_DIR, else /dev/shm (the
// merge syncs its output to disk, so on a disk it measures the disk); every read comes from
// the page cache. CPU time is the thread's, system time included.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "framework/map/style/ResPackMerge.h"
#include "framework/map/style/StyleTable.h"
#include "packgen/Pack.h"
#include "packgen/StyleFile.h"
#include "vi/vos/VGlobalInit.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using _tavin_vi::CVString;

fs::path Folder() {
    const char* chosen = std::getenv("MIRAVEL_BENCH_DIR");
    const fs::path base = chosen ? chosen : fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
    const fs::path folder = base / ("map_style_bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

void Write(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// Reads files whole, as the readers do: the peer of both benchmarks.
size_t ReadWhole(const std::vector<fs::path>& paths, Bytes& buffer) {
    size_t total = 0;
    for (const fs::path& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const size_t size = fs::file_size(path);
        if (buffer.size() < size) buffer.resize(size);
        for (size_t done = 0; done < size;) {
            const ssize_t n = ::read(fd, buffer.data() + done, size - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::close(fd);
        total += size;
    }
    return total;
}

struct Files {
    fs::path folder = Folder();
    fs::path styleFile = folder / "mapstyle.sty";
    fs::path pack = folder / "ResPack.rs";
    fs::path update = folder / "update";
    fs::path download = folder / "ResPack.rs_svc";
    fs::path merged = folder / "ResPack.rs_new";

    Files() {
        _tavin_vi::V_GlobalInit();
        Write(styleFile, LargeStyleFile());
        std::vector<packgen::PackEntry> entries, replaced;
        for (int i = 0; i < 400; ++i) {
            const std::string name = "MapRes/image" + std::to_string(i) + ".png";
            entries.push_back({name, Bytes(8000 + size_t(i % 40) * 1000, uint8_t(i))});
            if (i % 10 == 0) replaced.push_back({entries.back().name, Bytes(entries.back().bytes.size() + 1000, 7)});
        }
        Write(pack, packgen::writePack({1, 1, 0}, entries));
        Write(update, packgen::writePack({2, 1, 1}, replaced));
    }
    ~Files() { fs::remove_all(folder); }

    static Bytes LargeStyleFile() {
        packgen::StyleFileModel model;
        model.modes.resize(1);
        for (int level = 0; level < 20; ++level) {
            std::vector<packgen::StyleEntry> entries;
            for (uint16_t id = 0; id < 6000; ++id)
                entries.push_back({id, {uint16_t(1 + (id * 7 + level) % 60000), uint16_t(1 + (id * 13) % 60000)}});
            model.modes[0].levels.push_back(entries);
        }
        model.kinds.resize(6);
        for (size_t k = 0; k < 6; ++k) model.kinds[k].recordSize = packgen::kRecordSizes[k];
        packgen::LineRecord line{0xFF00FF00, 0xFF000000, 0x11, 6, 8, 0, 0, "road", 0, "", 0};
        for (uint16_t key = 1; key <= 60000; ++key) model.kinds[1].records.push_back(packgen::encodeRecord(key, line));
        return packgen::writeStyleFile(model);
    }
};

Files& TheFiles() {
    static Files files;
    return files;
}

void BM_FirstGetStyleOfALargeStyleFile(benchmark::State& state) {
    Files& files = TheFiles();
    const CVString folder((files.folder.string() + "/").c_str());
    _tavin_framework::CStyleTable table;
    for (auto _ : state) {
        table.SetMode(folder, 160, 0, 1.0f);  // drops what was read: the next GetStyle reads again
        benchmark::DoNotOptimize(table.GetStyle(4321, 12, _tavin_framework::kStyleKindLine, 0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(files.styleFile)));
}

void BM_ReadTheStyleFile(benchmark::State& state) {
    Files& files = TheFiles();
    Bytes buffer;
    for (auto _ : state) benchmark::DoNotOptimize(ReadWhole({files.styleFile}, buffer));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(files.styleFile)));
}

void BM_MergePack(benchmark::State& state) {
    Files& files = TheFiles();
    const CVString pack(files.pack.c_str()), download(files.download.c_str()), merged(files.merged.c_str());
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();  // a download waits and no merged pack does, as after an install
        fs::copy_file(files.update, files.download, fs::copy_options::overwrite_existing);
        fs::remove(files.merged);
        state.ResumeTiming();
        if (_tavin_framework::MergeUpdate(pack, download, merged) != 1) state.SkipWithError("merge failed");
        bytes += int64_t(fs::file_size(files.merged));
    }
    state.SetBytesProcessed(bytes);
}

// The floor of any merge that writes its output: the same files copied by the file system.
void BM_CopyWhatTheMergeReads(benchmark::State& state) {
    Files& files = TheFiles();
    const fs::path copies[] = {files.folder / "pack copy", files.folder / "update copy"};
    for (auto _ : state) {
        state.PauseTiming();
        for (const fs::path& copy : copies) fs::remove(copy);
        state.ResumeTiming();
        fs::copy_file(files.pack, copies[0]);
        fs::copy_file(files.update, copies[1]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(fs::file_size(files.pack) + fs::file_size(files.update)));
}

void BM_ReadWhatTheMergeReads(benchmark::State& state) {
    Files& files = TheFiles();
    Bytes buffer;
    for (auto _ : state) benchmark::DoNotOptimize(ReadWhole({files.pack, files.update}, buffer));
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(fs::file_size(files.pack) + fs::file_size(files.update)));
}

BENCHMARK(BM_FirstGetStyleOfALargeStyleFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadTheStyleFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergePack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadWhatTheMergeReads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyWhatTheMergeReads)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({{"first GetStyle of a large style file", "BM_FirstGetStyleOfALargeStyleFile",
                             "BM_ReadTheStyleFile"},
                            {"pack merge", "BM_MergePack", "BM_ReadWhatTheMergeReads"},
                            {"pack merge beside a plain file copy", "BM_MergePack", "BM_CopyWhatTheMergeReads"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
