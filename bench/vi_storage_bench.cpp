// The engine's key-value store against its peers on the same keys and values: the
// "sqlite" engine against raw SQLite (one prepared statement, a database of the same schema
// and text encoding, so both write the same bytes), and the "file" engine against raw
// pread/pwrite of 2 KB blocks in one file. Set and get of 10^4 keys with
// 1 KB and 100 KB values, and the time to reopen a filled file store; the stores live in
// a scratch folder under /tmp. Both wall and CPU time are compared: the store commits (and
// syncs) by itself, either engine at 4096 changes, 16 MB of values or a batch a second old,
// which CPU time alone hides; the raw SQLite peer commits and the raw block peer syncs its
// file at the same bounds, so each side leaves at most a batch to a crash. Every run also
// counts, per iteration, the SQLite commits of all connections ("commits") and the calls to
// fsync and fdatasync of the process ("syncs"), ours and the peer's alike; at the end it
// prints what each side of the sqlite set pair does per key and the settings its connection
// ran with.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "RatioReporter.h"
#include "vi/com/datastorage/VDataStorage.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/vos/VGlobalInit.h"
#include "vi/vos/VMem.h"

using namespace _tavin_framework;
using _tavin_vi::CVString;

std::atomic<long> g_syncs{0};
std::atomic<long> g_commits{0};
// The connection opened last, so that the store's own can be asked for its settings.
std::atomic<sqlite3*> g_lastConnection{nullptr};

// Every sync of the process, SQLite's and the store's, passes through these.
extern "C" int fsync(int fd) {
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    ++g_syncs;
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    ++g_syncs;
    return real(fd);
}

namespace {

// Installed on every SQLite connection the process opens, ours and the peer's.
int CountCommit(void*) {
    ++g_commits;
    return 0;  // let it commit
}

int WatchCommits(sqlite3* db, const char**, const sqlite3_api_routines*) {
    sqlite3_commit_hook(db, CountCommit, nullptr);
    g_lastConnection = db;
    return SQLITE_OK;
}

// The settings that decide how much work a set is, as a connection runs with them.
std::string SettingsOf(sqlite3* db) {
    std::string text;
    for (const char* name : {"encoding", "journal_mode", "synchronous", "page_size", "cache_size", "auto_vacuum"}) {
        sqlite3_stmt* pragma = nullptr;
        const std::string sql = std::string("PRAGMA ") + name;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &pragma, nullptr) == SQLITE_OK &&
            sqlite3_step(pragma) == SQLITE_ROW)
            text += std::string(text.empty() ? "" : ", ") + name + " " +
                    reinterpret_cast<const char*>(sqlite3_column_text(pragma, 0));
        sqlite3_finalize(pragma);
    }
    return text;
}

// What each side of the sqlite pairs does per set and the settings it ran with, printed
// after the figures.
std::map<std::string, std::string> g_sides;

void DescribeSide(const std::string& side, const char* work, sqlite3* db) {
    if (db && !g_sides.count(side)) g_sides[side] = std::string(work) + "; " + SettingsOf(db);
}

// Commits and syncs made while alive (the timed part of an iteration), added to the run's
// counters as averages per iteration.
class DurabilityCount {
public:
    explicit DurabilityCount(benchmark::State& state)
        : state_(state), commits_(g_commits.load()), syncs_(g_syncs.load()) {}
    ~DurabilityCount() {
        Add("commits", g_commits.load() - commits_);
        Add("syncs", g_syncs.load() - syncs_);
    }

private:
    void Add(const char* name, long count) {
        benchmark::Counter& counter = state_.counters[name];
        counter = benchmark::Counter(counter.value + double(count), benchmark::Counter::kAvgIterations);
    }
    benchmark::State& state_;
    long commits_, syncs_;
};

constexpr int kKeys = 10000;
constexpr uint32_t kBlock = 2048;

const std::string& Scratch() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/vi-storage-bench-XXXXXX";
        return std::string(mkdtemp(pattern) ? pattern : "/tmp");
    }();
    return dir;
}

void RemoveStores() { std::system(("rm -rf '" + Scratch() + "'/*").c_str()); }

std::vector<std::u16string> Keys() {
    std::vector<std::u16string> keys;
    for (int i = 0; i < kKeys; ++i) {
        std::u16string key = u"tile_";
        for (int k = i + 100000; k; k /= 10) key += char16_t(u'0' + k % 10);
        keys.push_back(key);
    }
    return keys;
}

std::string Value(size_t length) {
    std::string value(length, '\0');
    uint32_t x = 2463534242u;
    for (auto& b : value) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = char(x);
    }
    return value;
}

const unsigned short* U(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }
const unsigned char* B(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// ---- ours ----------------------------------------------------------------------------

CVDataStorage* OpenOurs(const char* engine, const char* name) {
    IVInterface* object = nullptr;
    const std::string interfaceName = std::string("tavin_base_datastorage_") + engine + "_engine";
    if (_tavin_vi::V_CreateDataStorage(interfaceName.c_str(), &object) != _tavin_vi::kVComOk) std::abort();
    auto* store = static_cast<CVDataStorage*>(object);
    const std::string dir = Scratch() + "/";
    // A small memory cache, so reads of 10^4 keys go to the disk part.
    if (!store->Open(CVString(dir.c_str()), name, "fifo", 16, kKeys, -1)) std::abort();
    return store;
}

void SetAll(CVDataStorage* store, const std::vector<std::u16string>& keys, const std::string& value) {
    for (const auto& key : keys)
        if (!store->SetData(CVString(U(key)), B(value), int(value.size()))) std::abort();
    if (!store->Commit()) std::abort();
}

void GetAll(CVDataStorage* store, const std::vector<std::u16string>& keys, size_t length) {
    for (const auto& key : keys) {
        unsigned char* data = nullptr;
        int got = 0;
        if (!store->GetData(CVString(U(key)), &data, &got) || size_t(got) != length) std::abort();
        benchmark::DoNotOptimize(data[0]);
        _tavin_vi::CVMem::Deallocate(data);
    }
}

void BM_SetOurs(benchmark::State& state, const char* engine) {
    const auto keys = Keys();
    const std::string value = Value(size_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        RemoveStores();
        CVDataStorage* store = OpenOurs(engine, "set");
        state.ResumeTiming();
        {
            DurabilityCount count(state);
            SetAll(store, keys, value);
        }
        state.PauseTiming();
        if (std::string(engine) == "sqlite")
            DescribeSide("sqlite ours",
                         "a look-up of the key, then INSERT (UPDATE when found), key and value bound in place; "
                         "a copy into the memory cache",
                         g_lastConnection);
        store->Release();
        state.ResumeTiming();
    }
}

void BM_GetOurs(benchmark::State& state, const char* engine) {
    const auto keys = Keys();
    const size_t length = size_t(state.range(0));
    RemoveStores();
    CVDataStorage* store = OpenOurs(engine, "get");
    SetAll(store, keys, Value(length));
    for (auto _ : state) {
        DurabilityCount count(state);
        GetAll(store, keys, length);
    }
    store->Release();
}

// Opening a filled file store: the index is read and every chain on disk is checked.
void BM_ReopenOurs(benchmark::State& state) {
    const auto keys = Keys();
    RemoveStores();
    CVDataStorage* store = OpenOurs("file", "reopen");
    SetAll(store, keys, Value(size_t(state.range(0))));
    store->Release();
    for (auto _ : state) {
        CVDataStorage* again = OpenOurs("file", "reopen");
        state.PauseTiming();
        again->Release();
        state.ResumeTiming();
    }
}

// ---- the peers ----------------------------------------------------------------------

// A peer's changes in the store's batches: committed at its bounds (its count of changes, its
// bytes of values, its age) and at the end, so both sides leave the same at most a batch to a
// crash.
class StoreBatches {
public:
    StoreBatches(std::function<void()> begin, std::function<bool()> commit)
        : begin_(std::move(begin)), commit_(std::move(commit)) {}

    // Before a change: the first of a batch opens it.
    void Changing() {
        if (changes_ > 0) return;
        begin_();
        timing_.Changed(CVDataStorage::ClockNow());
    }
    // After a change of `bytes` of value: the batch is committed once due.
    void Changed(size_t bytes) {
        ++changes_;
        bytes_ += int64_t(bytes);
        const bool full = changes_ >= CVDataStorage::kCommitBatch || bytes_ >= CVDataStorage::kCommitBytes;
        if (timing_.IsDue(CVDataStorage::ClockNow(), full)) Commit();
    }
    void Finish() {
        if (changes_ > 0) Commit();
    }

private:
    void Commit() {
        if (!commit_()) std::abort();
        timing_.Committed();
        changes_ = 0;
        bytes_ = 0;
    }

    std::function<void()> begin_;
    std::function<bool()> commit_;
    CCommitTiming timing_;
    int changes_ = 0;
    int64_t bytes_ = 0;
};

// ---- raw SQLite ----------------------------------------------------------------------

sqlite3* OpenPeerDatabase(const char* name) {
    sqlite3* db = nullptr;
    const std::string path = Scratch() + "/" + name + ".sdb";
    // Opened as the store opens its own: a UTF-16 database, which keeps the keys as they come.
    const std::u16string path16(path.begin(), path.end());
    if (sqlite3_open16(path16.c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_exec(db,
                 "PRAGMA auto_vacuum = 1;"
                 "CREATE TABLE IF NOT EXISTS kv ( id INTEGER PRIMARY KEY AUTOINCREMENT,key varchar(64), value blob );"
                 "CREATE INDEX IF NOT EXISTS kv_idx_key ON kv( key );",
                 nullptr, nullptr, nullptr);
    return db;
}

void PeerSetAll(sqlite3* db, const std::vector<std::u16string>& keys, const std::string& value) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO kv ( key, value ) VALUES( ?, ? )", -1, &insert, nullptr);
    StoreBatches batches([db] { sqlite3_exec(db, "begin transaction", nullptr, nullptr, nullptr); },
                         [db] { return sqlite3_exec(db, "commit transaction", nullptr, nullptr, nullptr) == SQLITE_OK; });
    for (const auto& key : keys) {
        batches.Changing();
        sqlite3_bind_text16(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 2, value.data(), int(value.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
        sqlite3_reset(insert);
        batches.Changed(value.size());
    }
    batches.Finish();
    sqlite3_finalize(insert);
}

void BM_SqliteSetPeer(benchmark::State& state) {
    const auto keys = Keys();
    const std::string value = Value(size_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        RemoveStores();
        sqlite3* db = OpenPeerDatabase("set");
        state.ResumeTiming();
        {
            DurabilityCount count(state);
            PeerSetAll(db, keys, value);
        }
        state.PauseTiming();
        DescribeSide("sqlite peer",
                     "one INSERT, key and value bound as copies, no look-up; commits at the store's bounds", db);
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

void BM_SqliteGetPeer(benchmark::State& state) {
    const auto keys = Keys();
    const size_t length = size_t(state.range(0));
    RemoveStores();
    sqlite3* db = OpenPeerDatabase("get");
    PeerSetAll(db, keys, Value(length));
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM kv WHERE key = ?", -1, &select, nullptr);
    for (auto _ : state) {
        DurabilityCount count(state);
        sqlite3_exec(db, "begin transaction", nullptr, nullptr, nullptr);
        for (const auto& key : keys) {
            sqlite3_bind_text16(select, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(select) != SQLITE_ROW) std::abort();
            // A copy, as the store hands out.
            std::string copy(static_cast<const char*>(sqlite3_column_blob(select, 0)), size_t(sqlite3_column_bytes(select, 0)));
            if (copy.size() != length) std::abort();
            benchmark::DoNotOptimize(copy.data());
            sqlite3_reset(select);
        }
        sqlite3_exec(db, "commit transaction", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
}

// ---- raw 2 KB blocks -----------------------------------------------------------------

// Each value in consecutive 2 KB blocks at a fixed slot: no index, no chain headers. The file
// is synced in the store's batches.
void BlocksSetAll(int fd, size_t length, const std::string& value) {
    const size_t perValue = (length + kBlock - 1) / kBlock;
    std::vector<char> block(kBlock, 0);
    StoreBatches batches([] {}, [fd] { return fdatasync(fd) == 0; });
    for (int k = 0; k < kKeys; ++k) {
        batches.Changing();
        for (size_t b = 0; b < perValue; ++b) {
            const size_t part = std::min<size_t>(kBlock, length - b * kBlock);
            std::copy_n(value.data() + b * kBlock, part, block.data());
            if (pwrite(fd, block.data(), kBlock, off_t((k * perValue + b) * kBlock)) != off_t(kBlock)) std::abort();
        }
        batches.Changed(length);
    }
    batches.Finish();
}

void BM_FileSetPeer(benchmark::State& state) {
    const size_t length = size_t(state.range(0));
    const std::string value = Value(length);
    for (auto _ : state) {
        state.PauseTiming();
        RemoveStores();
        const int fd = open((Scratch() + "/set.blocks").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        state.ResumeTiming();
        {
            DurabilityCount count(state);
            BlocksSetAll(fd, length, value);
        }
        state.PauseTiming();
        close(fd);
        state.ResumeTiming();
    }
}

void BM_FileGetPeer(benchmark::State& state) {
    const size_t length = size_t(state.range(0));
    RemoveStores();
    const int fd = open((Scratch() + "/get.blocks").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    BlocksSetAll(fd, length, Value(length));
    const size_t perValue = (length + kBlock - 1) / kBlock;
    std::vector<char> block(kBlock);
    for (auto _ : state) {
        DurabilityCount count(state);
        for (int k = 0; k < kKeys; ++k) {
            std::string copy(length, '\0');
            for (size_t b = 0; b < perValue; ++b) {
                if (pread(fd, block.data(), kBlock, off_t((k * perValue + b) * kBlock)) != off_t(kBlock)) std::abort();
                const size_t part = std::min<size_t>(kBlock, length - b * kBlock);
                std::copy_n(block.data(), part, copy.data() + b * kBlock);
            }
            benchmark::DoNotOptimize(copy.data());
        }
    }
    close(fd);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1024)->Arg(100 * 1024)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_SetOurs, Sqlite, "sqlite")->Apply(Sizes);
BENCHMARK(BM_SqliteSetPeer)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_GetOurs, Sqlite, "sqlite")->Apply(Sizes);
BENCHMARK(BM_SqliteGetPeer)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_SetOurs, File, "file")->Apply(Sizes);
BENCHMARK(BM_FileSetPeer)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_GetOurs, File, "file")->Apply(Sizes);
BENCHMARK(BM_FileGetPeer)->Apply(Sizes);
BENCHMARK(BM_ReopenOurs)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    if (_tavin_vi::V_GlobalInit() != 1) return 1;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(WatchCommits));
    benchmark::Initialize(&argc, argv);
    std::vector<RatioReporter::Pair> pairs;
    for (const char* size : {"1024", "102400"}) {
        const std::string s = std::string("/") + size + "/iterations:1/repeats:7";
        pairs.push_back({std::string("sqlite set ") + size + " B", "BM_SetOurs/Sqlite" + s, "BM_SqliteSetPeer" + s});
        pairs.push_back({std::string("sqlite get ") + size + " B", "BM_GetOurs/Sqlite" + s, "BM_SqliteGetPeer" + s});
        pairs.push_back({std::string("file set ") + size + " B", "BM_SetOurs/File" + s, "BM_FileSetPeer" + s});
        pairs.push_back({std::string("file get ") + size + " B", "BM_GetOurs/File" + s, "BM_FileGetPeer" + s});
    }
    // CPU time (user and system, so the kernel's share of every write counts) beside wall
    // time, which holds the waits for the disk: the store and its peers commit (and sync) at
    // the same bounds on the way.
    RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [side, text] : g_sides) std::printf("%s set: %s\n", side.c_str(), text.c_str());
    std::system(("rm -rf '" + Scratch() + "'").c_str());
    return 0;
}
