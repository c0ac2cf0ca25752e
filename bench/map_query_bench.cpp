// The vector-map data road against reading the same bytes from disk and inflating them.
// Cold query: a 1024 x 768 screen at levels 12, 16 and 18 with an empty store and cache: the
// covering identifiers, the batches fetched from the stand-in map server on loopback (serving
// prepared records), stored, read back, decoded and turned into entity sets; the same with the
// records already stored (the engine's own work without the network); the peer reads the
// records of the same identifiers from one file each, the empty blocks' (no data there) too,
// and inflates them with zlib. CPU time is the whole process's, beside wall time: the engine
// queries on its own threads while the caller waits, and the cold query's CPU time holds the
// in-process map server's share as well. City file: every block
// the generated town file holds, read by the city file reader (tables, read-ahead window,
// inflate, entity decode), against pread + uncompress of the same records.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <map>
#include <mutex>

#include "QueryTestSupport.h"
#include "RatioReporter.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/config/BVDCUpdateCheck.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/geo/BVDBIconCache.h"
#include "framework/data/query/BVDEMapQuery.h"
#include "framework/data/vmap/BVMDFrame.h"
#include "map_server/CityFile.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVRect;
using _tavin_vi::CVString;
namespace ms = map_server;

namespace {

using datatest::Screen;

// Reads one whole file and inflates a record's payload, as plainly as it can be done; an empty
// file is an empty block. False when the file cannot be read or its record is damaged.
bool ReadAndInflate(const std::string& path, std::vector<uint8_t>& file, std::vector<uint8_t>& out) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const ssize_t n = ::read(fd, file.data(), file.size());
    ::close(fd);
    if (n == 0) return true;
    if (n < 16) return false;
    const auto u32 = [&](int at) { return uint32_t(file[at]) | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t(file[at + 3]) << 24; };
    uLongf size = u32(8);
    if (u32(12) == 0) return true;
    return uncompress(out.data(), &size, file.data() + 16, u32(12)) == Z_OK;
}

// Everything both sides of the cold query read: the server (answering from prepared records),
// a query object over a scratch store, and the records as one file per block.
class ColdQuery {
public:
    static ColdQuery& Get() {
        static ColdQuery instance;
        return instance;
    }

    // Starts the query object over the scratch store. Its start sends the version check,
    // whose exchange (the server's answer, the engine's reading of it) is waited out here:
    // it is no part of a query and would otherwise run on other threads while one is timed.
    bool Start() {
        query.Reset();
        const int checks = messages.Count(kBVDCVersionReplyApplied);
        return query.Init(dirs_.Dir("cfg"), dirs_.Dir("vmp"), dirs_.Dir("tmp"), CVString(), dirs_.Dir("import"),
                          &config_, &buffer_, 144, 144, 2, 2000, 64 << 20) == 1 &&
               queue.RunUntil([&] { return messages.Count(kBVDCVersionReplyApplied) > checks; });
    }

private:
    datatest::ScratchDir dirs_{"map-query-bench"};
    std::unique_ptr<ms::MapServer> server_;
    std::mutex lock_;
    std::map<std::string, std::string> records_;
    CBVDCConfig config_;
    _tavin_vi::CVBuffer buffer_;

public:
    datatest::MainQueue queue;
    datatest::DataMessages messages;
    std::map<int, std::vector<std::string>> recordFiles;  // level -> files of its blocks, empty ones too
    // After what it uses, so that it goes first when the program ends: its loader may still be
    // fetching from the server into the configuration's folders.
    CBVDEMapQuery query;

private:
    ColdQuery() {
        if (!datatest::QueryEngineStarted()) std::abort();
        server_ = datatest::StartMapServer(1);
        if (!server_) std::abort();
        server_->setHandler("vUnit", [this](const ms::ReceivedRequest& request) -> std::optional<ms::Reply> {
            return ms::Reply(200, "application/octet-stream", Reply(datatest::SplitList(request.params.at("c"))));
        });
        config_.Init(dirs_.Dir("cfg"), dirs_.Dir("style"), dirs_.Dir("vmp"), dirs_.Dir("tmp"));
        config_.version.local.d = 1;
        if (!Start()) std::abort();
        std::filesystem::create_directories(dirs_.Path() / "records");
        for (int level : {12, 16, 18}) {
            CVArray<CBVDBID> ids;
            const _tavin_vi::tagQuadrangle view = datatest::ViewOf(Screen(level));
            query.QueryIDs(level, &view, ids, 0, 0, nullptr);
            for (int i = 0; i < ids.GetSize(); ++i) {
                CVString key;
                ids[i].GetUnitKey(key);
                const std::string record = RecordOf(datatest::Narrow(key));
                const std::string path = (dirs_.Path() / "records" / datatest::Narrow(key)).string();
                std::ofstream(path, std::ios::binary) << record;
                recordFiles[level].push_back(path);
            }
        }
    }

    std::string RecordOf(const std::string& key) {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = records_.find(key);
        if (it != records_.end()) return it->second;
        const auto decoded = ms::decodeUnitKey(key);
        return records_[key] = decoded ? server_->city().dataRecord(decoded->block) : std::string();
    }

    std::string Reply(const std::vector<std::string>& keys) {
        std::string head, body;
        const auto put = [&](uint32_t v) {
            for (int b = 0; b < 4; ++b) head += char(v >> (8 * b));
        };
        put(uint32_t(keys.size()));
        for (const std::string& key : keys) {
            const std::string record = RecordOf(key);
            put(record.empty() ? uint32_t(-1) : uint32_t(record.size()));
            put(0);
            body += record;
        }
        return head + body;
    }
};

// The entity set of each block, one at a time as the base-map layer asks; false at the first
// block without one.
bool GetEntitySets(CBVDEMapQuery& query, const CVArray<CBVDBID>& ids) {
    for (int i = 0; i < ids.GetSize(); ++i) {
        CBVDBEntiySet* set = nullptr;
        if (!query.GetEntitySet(&ids[i], 1, &set)) return false;
    }
    return true;
}

void BM_ColdQueryOurs(benchmark::State& state) {
    ColdQuery& cold = ColdQuery::Get();
    const int level = int(state.range(0));
    const _tavin_vi::tagQuadrangle view = datatest::ViewOf(Screen(level));
    int blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cold.query.Command(302, nullptr, nullptr);  // an empty store and cache
        CBVDBIconCache::Clear();                    // no icon decoded by the last query either
        cold.queue.RunPending();
        cold.messages.received.clear();
        state.ResumeTiming();
        CVArray<CBVDBID> ids;
        cold.query.QueryIDs(level, &view, ids, 1, 0, nullptr);
        const int batches = (ids.GetSize() + 29) / 30;
        if (!cold.queue.RunUntil([&] { return cold.messages.Count(11) >= batches; })) {
            state.SkipWithError("no reply");
            break;
        }
        if (!GetEntitySets(cold.query, ids)) {
            state.SkipWithError("no entity set");
            break;
        }
        blocks = ids.GetSize();
    }
    state.counters["blocks"] = blocks;
}

// The same query with the records already stored and nothing cached: the engine's own work
// (identifiers, store reads, inflate, decode, entity sets) without the network, as a map that
// pans into stored data meets it. The query object and its store stay open, as they do in the
// application; between queries the memory cache is emptied, the last query is forgotten (a
// query at another level) and the store's connection is opened again, so its records come
// through the kernel as the peer's files do, not from pages the last query left cached.
void BM_StoredQueryOurs(benchmark::State& state) {
    ColdQuery& cold = ColdQuery::Get();
    const int level = int(state.range(0));
    const _tavin_vi::tagQuadrangle view = datatest::ViewOf(Screen(level));
    const _tavin_vi::tagQuadrangle other = datatest::ViewOf(Screen(level - 1));
    {
        CVArray<CBVDBID> ids;
        cold.query.QueryIDs(level, &view, ids, 1, 0, nullptr);
        if (!cold.queue.RunUntil([&] { return cold.query.IsDataReady(ids) == 1; })) {
            state.SkipWithError("no reply");
            return;
        }
    }
    CBVMDDataset& dataset = cold.query.GetDataset();
    for (auto _ : state) {
        state.PauseTiming();
        CVArray<CBVDBID> away;
        cold.query.QueryIDs(level - 1, &other, away, 0, 0, nullptr);
        dataset.GetCache().RequestClear();  // as a pan evicts: the entities go during the next query
        CBVDBIconCache::Clear();            // and no icon the last query decoded is at hand
        if (!dataset.GetTemporaryStore().CloseStore() || !dataset.GetTemporaryStore().ReopenStore()) {
            state.SkipWithError("reopen");
            break;
        }
        state.ResumeTiming();
        CVArray<CBVDBID> ids;
        cold.query.QueryIDs(level, &view, ids, 1, 0, nullptr);
        if (!GetEntitySets(cold.query, ids)) {
            state.SkipWithError("no entity set");
            break;
        }
    }
}

void BM_ColdQueryPeer(benchmark::State& state) {
    ColdQuery& cold = ColdQuery::Get();
    const std::vector<std::string>& files = cold.recordFiles[int(state.range(0))];
    std::vector<uint8_t> file(1 << 22), out(1 << 24);
    for (auto _ : state)
        for (const std::string& path : files)
            if (!ReadAndInflate(path, file, out)) state.SkipWithError("read failed");
    state.counters["blocks"] = double(files.size());
}

// The generated town file and where each of its records lies.
class TownFile {
public:
    static TownFile& Get() {
        static TownFile instance;
        return instance;
    }
    struct Block {
        int level;
        CVRect rect;
        uint32_t offset, length;
    };
    std::vector<Block> blocks;
    std::string path;
    CVString dir;

private:
    TownFile() {
        if (!datatest::QueryEngineStarted()) std::abort();
        const ms::CityGenerator city(1);
        const std::string bytes = ms::writeCityFile(city);
        dir = dirs_.Dir();
        path = (dirs_.Path() / "mingdu.dat").string();
        std::ofstream(path, std::ios::binary) << bytes;
        for (int row = 0; row <= 3; ++row) {
            for (const ms::DataBlock& block : ms::cityFileBlocks(city, row)) {
                const std::string record = city.dataRecord(block);
                if (record.empty()) continue;
                const ms::Rect r = *ms::dataBlockRect(block);
                blocks.push_back({ms::levelRow(row).highestLevel,
                                  {int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)},
                                  uint32_t(bytes.find(record)), uint32_t(record.size())});
            }
        }
    }
    datatest::ScratchDir dirs_{"map-cityfile-bench"};
};

void BM_CityFileOurs(benchmark::State& state) {
    TownFile& town = TownFile::Get();
    _tavin_vi::CVBuffer buffer;
    CBVMDFrame frame;
    frame.Init(town.dir, 144, &buffer, nullptr);
    frame.SetEnabled(1);
    for (auto _ : state) {
        state.PauseTiming();
        frame.Reset();  // cold: the file opened again, no table cached
        state.ResumeTiming();
        for (const TownFile::Block& block : town.blocks) {
            CBVDBEntiy* entity = frame.ReadEntity(CVString("mingdu"), 0, block.level, block.rect);
            if (!entity) state.SkipWithError("read failed");
            _tavin_vi::VDelete(entity);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(town.blocks.size()));
}

void BM_CityFilePeer(benchmark::State& state) {
    TownFile& town = TownFile::Get();
    const int fd = ::open(town.path.c_str(), O_RDONLY);
    std::vector<uint8_t> record(1 << 22), out(1 << 24);
    for (auto _ : state) {
        for (const TownFile::Block& block : town.blocks) {
            if (::pread(fd, record.data(), block.length, block.offset) != ssize_t(block.length)) state.SkipWithError("pread");
            const auto u32 = [&](int at) {
                return uint32_t(record[at]) | record[at + 1] << 8 | record[at + 2] << 16 | uint32_t(record[at + 3]) << 24;
            };
            uLongf size = u32(8);
            if (u32(12) && uncompress(out.data(), &size, record.data() + 16, u32(12)) != Z_OK) state.SkipWithError("inflate");
        }
    }
    ::close(fd);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(town.blocks.size()));
}

BENCHMARK(BM_ColdQueryOurs)->Arg(12)->Arg(16)->Arg(18)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_StoredQueryOurs)->Arg(12)->Arg(16)->Arg(18)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ColdQueryPeer)->Arg(12)->Arg(16)->Arg(18)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_CityFileOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CityFilePeer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({{"cold query level 12: engine/inflate", "BM_ColdQueryOurs/12/process_time/real_time",
                             "BM_ColdQueryPeer/12/process_time/real_time", RatioReporter::Kind::Added},
                            {"cold query level 16: engine/inflate", "BM_ColdQueryOurs/16/process_time/real_time",
                             "BM_ColdQueryPeer/16/process_time/real_time", RatioReporter::Kind::Added},
                            {"cold query level 18: engine/inflate", "BM_ColdQueryOurs/18/process_time/real_time",
                             "BM_ColdQueryPeer/18/process_time/real_time", RatioReporter::Kind::Added},
                            {"stored, level 12: engine/inflate", "BM_StoredQueryOurs/12/process_time/real_time",
                             "BM_ColdQueryPeer/12/process_time/real_time", RatioReporter::Kind::Added},
                            {"stored, level 16: engine/inflate", "BM_StoredQueryOurs/16/process_time/real_time",
                             "BM_ColdQueryPeer/16/process_time/real_time", RatioReporter::Kind::Added},
                            {"stored, level 18: engine/inflate", "BM_StoredQueryOurs/18/process_time/real_time",
                             "BM_ColdQueryPeer/18/process_time/real_time", RatioReporter::Kind::Added},
                            {"city file blocks: reader/pread+inflate", "BM_CityFileOurs", "BM_CityFilePeer"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
