/*
 * Tests the key-value data store that the factory makes, running most cases once for the "file"
 * engine and once for the "sqlite" engine, so that callers see the same behaviour from both. The
 * cases cover the arguments Open accepts, how typed values are encoded, the rules for keys (empty,
 * cut at a zero unit, quotes, long keys stored as a digest), and replace, remove, destroy and
 * reopen. They also cover batched commits, which happen when a batch is full by count or by bytes,
 * when it reaches its age on a clock the test injects, or inside an explicit group. Store wraps a
 * factory-made object and releases it at the end. DataStorageTest reads the committed state
 * straight from the files to see what a crash would leave, and RefusingStore overrides CommitBatch
 * to count commit attempts and make them fail on demand. The last tests check engine-specific key
 * order, the sqlite schema, factory registration and the thin database wrappers.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "vi/com/datastorage/VDataStorage.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/com/datastorage/VDatabase.h"
#include "vi/com/util/md5/MD5.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVMem;
using _tavin_vi::CVString;
using vitest::P;
using vitest::U16;

namespace {

// Wraps a UTF-16 literal as a CVString through vitest::W, so tests can write keys such as u"汉字"
// directly.
CVString S(const std::u16string& s) { return CVString(vitest::W(s.c_str())); }

// Returns no copy, only the string's own bytes. A call such as BytesOf("v") builds a temporary
// std::string, and that temporary lives until the end of the full expression, which is long enough
// for the SetData call that receives the pointer.
const unsigned char* BytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// A store made by the factory and released at the end.
class Store {
public:
    // If the factory fails, store_ stays null and operator bool reports false. The static_cast
    // takes for granted that the object the factory returns is a CVDataStorage.
    explicit Store(const char* interfaceName) {
        IVInterface* object = nullptr;
        if (_tavin_vi::V_CreateDataStorage(interfaceName, &object) == _tavin_vi::kVComOk)
            store_ = static_cast<CVDataStorage*>(object);
    }
    // Gives back the one reference the factory handed out.
    ~Store() {
        if (store_) store_->Release();
    }
    // Copying is deleted so that Release runs exactly once for each factory object.
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    // Returns the pointer unchecked, so callers must already know the factory succeeded.
    CVDataStorage* operator->() const { return store_; }
    explicit operator bool() const { return store_ != nullptr; }

    std::string Get(const std::u16string& key) {
        unsigned char* data = nullptr;
        int length = 0;
        if (!store_->GetData(S(key), &data, &length)) return "<none>";
        std::string value(reinterpret_cast<const char*>(data), size_t(length));
        CVMem::Deallocate(data);
        return value;
    }
    // Passes SetData's result through unchanged: the tests expect 1 on success and 0 when a key or
    // value is refused.
    int Set(const std::u16string& key, const std::string& value) {
        return store_->SetData(S(key), BytesOf(value), int(value.size()));
    }
    // Lists every key as a std::u16string so that keys compare with ordinary vector equality.
    std::vector<std::u16string> AllKeys() {
        CVArray<CVString> keys;
        store_->GetAllKeys(keys);
        std::vector<std::u16string> out;
        for (int i = 0; i < keys.GetSize(); ++i) out.push_back(U16(keys[i]));
        return out;
    }

private:
    CVDataStorage* store_ = nullptr;
};

// Builds the interface name from the engine name, for example "file" gives
// "tavin_base_datastorage_file_engine", the same literal later tests pass directly.
std::string InterfaceFor(const std::string& engine) { return "tavin_base_datastorage_" + engine + "_engine"; }

// Runs for both engines: the behaviour callers see must not depend on the engine.
class DataStorageTest : public ::testing::TestWithParam<std::string> {
protected:
    // Each test needs a started engine and a fresh scratch folder; a failure here stops the test
    // before it touches any store.
    void SetUp() override {
        ASSERT_TRUE(vitest::EngineStarted());
        ASSERT_FALSE(dir_.path().empty());
    }
    std::string interfaceName() const { return InterfaceFor(GetParam()); }
    // The folder handed to Open always ends in "/".
    CVString dir() const { return P(dir_.path() + "/"); }
    // Shared defaults: mode "fifo", memory count 10, file count 1000, and 1 << 22 as the last
    // argument. Passing memory 0 opens the store without a memory cache, so every read goes to the
    // disk table.
    int Open(Store& store, const char* name = "kv", int memory = 10) {
        return store->Open(dir(), name, "fifo", memory, 1000, 1 << 22);
    }
    // How many keys the last commit of store "kv" holds, read from its files as a crash
    // would leave them: the index's record count, or the table's rows through a
    // connection of its own.
    int CommittedCount() const {
        // For the file engine, reads a 32-bit record count at byte offset 8 of kv.idx. An index
        // shorter than 12 bytes gives -1.
        if (GetParam() == "file") {
            const std::string index = vitest::ReadFile(dir_.file("kv.idx"));
            return index.size() >= 12 ? int(vitest::U32At(index, 8)) : -1;
        }
        // For the sqlite engine, uses a separate read-only connection, which sees only rows that
        // have been committed. Any failure to open, prepare or step leaves rows at -1.
        sqlite3* db = nullptr;
        sqlite3_stmt* count = nullptr;
        int rows = -1;
        if (sqlite3_open_v2(dir_.file("kv.sdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "select count(*) from kv", -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            rows = sqlite3_column_int(count, 0);
        // sqlite3_finalize and sqlite3_close accept null, so this cleanup also runs after an early
        // failure.
        sqlite3_finalize(count);
        sqlite3_close(db);
        return rows;
    }

    // A scratch folder for each test, so the engines and the test cases never share files.
    vitest::ScratchDir dir_;
};

// Every TEST_P below runs twice, once with "file" and once with "sqlite".
INSTANTIATE_TEST_SUITE_P(Engines, DataStorageTest, ::testing::Values("file", "sqlite"));

TEST_P(DataStorageTest, OpenChecksItsArguments) {
    // One Open call per case. The field opened holds the return value Open is expected to give.
    struct Case {
        const char* what;
        const char* dir;  // "*": the scratch folder
        const char* name;
        const char* mode;
        int memory;
        int file;
        int opened;
    };
    // Only lowercase "fifo" is accepted as a mode. A count of 20481 is refused for either the
    // memory or the file count, while a memory count of -1 opens the store. An empty folder gives
    // a store held only in memory, which needs a nonzero memory count. Names with "..", a
    // separator or a quote are refused, but an SQL keyword such as "order" works as a name.
    const Case cases[] = {
        {"plain", "*", "kv", "fifo", 10, 10, 1},
        {"mode in capitals", "*", "kv", "FIFO", 10, 10, 0},
        {"empty mode", "*", "kv", "", 10, 10, 0},
        {"memory count above the cap", "*", "kv", "fifo", 20481, 10, 0},
        {"file count above the cap", "*", "kv", "fifo", 10, 20481, 0},
        {"negative memory count is the cap", "*", "kv", "fifo", -1, 10, 1},
        {"memory only", "", "kv", "fifo", 10, 10, 1},
        {"no disk and no memory", "", "kv", "fifo", 0, 10, 0},
        {"name climbs out of the folder", "*", "../kv", "fifo", 10, 10, 0},
        {"name with a separator", "*", "a/b", "fifo", 10, 10, 0},
        {"name with a quote", "*", "k\"v", "fifo", 10, 10, 0},
        {"name with an apostrophe", "*", "k'v", "fifo", 10, 10, 0},
        {"name that is an SQL keyword", "*", "order", "fifo", 10, 10, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new store, so a refused Open leaves nothing behind for the next case.
        Store store(interfaceName().c_str());
        ASSERT_TRUE(store);
        // "*" stands for the scratch folder; any other text is passed as the folder itself.
        const CVString where = std::string(c.dir) == "*" ? dir() : CVString(c.dir);
        ASSERT_EQ(store->Open(where, c.name, c.mode, c.memory, c.file, 1 << 20), c.opened);
        // A store that opened must also write and read back, which shows that the case produced a
        // usable store.
        if (c.opened) {
            EXPECT_EQ(store.Set(u"k", "v"), 1);
            EXPECT_EQ(store.Get(u"k"), "v");
        }
    }
}

TEST_P(DataStorageTest, TypedValuesRoundTripAsTheirBytes) {
    Store store(interfaceName().c_str());
    ASSERT_EQ(Open(store), 1);
    // Each typed setter stores the value's native bytes; the checks at the end of the test look at
    // those raw bytes.
    ASSERT_EQ(store->SetInt("i", -7), 1);
    ASSERT_EQ(store->SetUInt("u", 0xFFFFFFF0u), 1);
    ASSERT_EQ(store->SetShort("s", short(-2)), 1);
    ASSERT_EQ(store->SetFloat("f", 1.5f), 1);
    ASSERT_EQ(store->SetDouble("d", 0.1), 1);
    ASSERT_EQ(store->SetString("t", S(u"汉字")), 1);
    int i = 0;
    unsigned u = 0;
    short s = 0;
    float f = 0;
    double d = 0;
    CVString t;
    EXPECT_TRUE(store->GetInt("i", i) && i == -7);
    EXPECT_TRUE(store->GetUInt("u", u) && u == 0xFFFFFFF0u);
    EXPECT_TRUE(store->GetShort("s", s) && s == -2);
    EXPECT_TRUE(store->GetFloat("f", f) && f == 1.5f);
    EXPECT_TRUE(store->GetDouble("d", d) && d == 0.1);
    EXPECT_TRUE(store->GetString("t", t) && U16(t) == u"汉字");
    // The short -2 is stored as its two bytes, 0xFE then 0xFF.
    EXPECT_EQ(store.Get(u"s"), std::string("\xFE\xFF", 2)) << "little-endian native bytes";
    EXPECT_EQ(store.Get(u"t"), std::string("\x49\x6C\x57\x5B", 4)) << "UTF-16 units, no terminator";
    // A value shorter than the type is refused, not over-read.
    EXPECT_EQ(store->GetDouble("i", d), 0);
    EXPECT_EQ(store->GetInt("s", i), 0);
    // Text of an odd number of bytes (another writer's, or damaged) ends in a unit of its last
    // byte; the read stops at the value's end.
    ASSERT_EQ(store.Set(u"odd", "abc"), 1);
    // The three bytes "abc" give the units 0x6261 (from 'a' 0x61 and 'b' 0x62, low byte first) and
    // then 0x0063, which comes from the lone 'c'.
    EXPECT_TRUE(store->GetString("odd", t) && U16(t) == u"\u6261\u0063");
}

TEST_P(DataStorageTest, RefusesEmptyKeysAndValues) {
    Store store(interfaceName().c_str());
    ASSERT_EQ(Open(store), 1);
    // An empty key and an empty value are both refused. So are an empty CVString and a null data
    // pointer, even when the null pointer comes with a nonzero length of 4.
    EXPECT_EQ(store.Set(u"", "v"), 0);
    EXPECT_EQ(store.Set(u"k", ""), 0);
    EXPECT_EQ(store->SetString("k", CVString()), 0);
    EXPECT_EQ(store->SetData("k", nullptr, 4), 0);
    // None of the refused writes created key k.
    EXPECT_EQ(store->IsKeyExist("k"), 0);
}

// As in the zero-terminated key field of the cache files. The store is opened without a
// memory cache, so the table alone must agree.
TEST_P(DataStorageTest, AKeyEndsAtItsFirstZeroUnit) {
    Store store(interfaceName().c_str());
    // Memory count 0 means no cache can hide a difference between the key as given and the key as
    // stored.
    ASSERT_EQ(Open(store, "kv", 0), 1);
    // The key is built as the three units 'a', 0, 'b'; the assertion on its length checks that
    // CVString kept the zero unit.
    CVString key("a");
    key += static_cast<unsigned short>(0);
    key += static_cast<unsigned short>('b');
    ASSERT_EQ(key.GetLength(), 3);
    ASSERT_EQ(store->SetData(key, BytesOf("v"), 1), 1);
    // The value is found under "a" alone, because everything from the zero unit on is dropped
    // before the key is stored.
    EXPECT_EQ(store.Get(u"a"), "v");
    EXPECT_EQ(store->IsKeyExist(key), 1);
    EXPECT_EQ(store.AllKeys(), std::vector<std::u16string>{u"a"});
    // A key that starts with a zero unit is cut down to nothing and is refused, just like an empty
    // key.
    CVString cutToNothing;
    cutToNothing += static_cast<unsigned short>(0);
    cutToNothing += static_cast<unsigned short>('k');
    EXPECT_EQ(store->SetData(cutToNothing, BytesOf("v"), 1), 0);
}

TEST_P(DataStorageTest, SettingAnExistingKeyReplacesItsValue) {
    {
        Store store(interfaceName().c_str());
        ASSERT_EQ(Open(store), 1);
        ASSERT_EQ(store.Set(u"k", "old"), 1);
        ASSERT_EQ(store.Set(u"k", "new"), 1);
        EXPECT_EQ(store.Get(u"k"), "new");
        // Update replaces the value of an existing key. The memory cache must follow the change,
        // because the store was opened with the default memory count of 10.
        ASSERT_EQ(store->Update("k", BytesOf("newer"), 5), 1);
        EXPECT_EQ(store.Get(u"k"), "newer") << "the cached copy follows Update";
        // Replacing a value twice still leaves one key, not three.
        EXPECT_EQ(store->GetCount(), 1);
        // ReOpen keeps the data.
        ASSERT_EQ(store->ReOpen(), 1);
        EXPECT_EQ(store.Get(u"k"), "newer");
    }
    // The first store was released at the end of the block. This second store, opened with no
    // memory cache, reads the replaced value from disk.
    Store reopened(interfaceName().c_str());
    ASSERT_EQ(Open(reopened, "kv", 0), 1);
    EXPECT_EQ(reopened.Get(u"k"), "newer");
    EXPECT_EQ(reopened.AllKeys(), std::vector<std::u16string>{u"k"});
}

TEST_P(DataStorageTest, KeysWithQuotesAreJustKeys) {
    Store store(interfaceName().c_str());
    ASSERT_EQ(Open(store, "kv", 0), 1);
    ASSERT_EQ(store.Set(u"it's", "apostrophe"), 1);
    ASSERT_EQ(store.Set(u"other", "other"), 1);
    // This text looks like an SQL condition, but it must be treated as a plain key that simply
    // does not exist.
    const std::u16string hostile = u"x' OR '1'='1";
    EXPECT_EQ(store.Get(hostile), "<none>");
    EXPECT_EQ(store->IsKeyExist(S(hostile)), 0);
    // Removing a key that is absent returns 0 and deletes nothing.
    EXPECT_EQ(store->Remove(S(hostile)), 0);
    EXPECT_EQ(store.Get(u"it's"), "apostrophe");
    ASSERT_EQ(store->Remove("it's"), 1);
    EXPECT_EQ(store.Get(u"it's"), "<none>");
    EXPECT_EQ(store.Get(u"other"), "other");
}

TEST_P(DataStorageTest, LongKeysAreStoredAsTheirDigest) {
    Store store(interfaceName().c_str());
    ASSERT_EQ(Open(store, "kv", 0), 1);
    // A key of 31 units is stored as it is. A key of 32 units, ending in a non-ASCII unit, is
    // stored under its digest instead.
    const std::u16string key31(31, u'k');
    const std::u16string key32 = std::u16string(31, u'k') + u"汉";
    ASSERT_EQ(store.Set(key31, "short"), 1);
    ASSERT_EQ(store.Set(key32, "long"), 1);
    EXPECT_EQ(store.Get(key32), "long");
    EXPECT_EQ(store.Get(key31), "short");

    // md5hex of the key's UTF-16LE bytes, two hexadecimal characters to a unit.
    std::string utf16le;
    // Each unit becomes two bytes, low byte first, which gives the UTF-16LE form that the digest
    // is computed over.
    for (char16_t c : key32) utf16le += {char(c & 0xFF), char(c >> 8)};
    // 32 hexadecimal characters plus a terminating zero.
    char hex[33] = {};
    _tavin_vi::MD5().GetHexDigest(hex, reinterpret_cast<const unsigned char*>(utf16le.data()), unsigned(utf16le.size()));
    std::u16string digestKey;
    // The stored key packs two hex characters into each unit, the first character in the low byte.
    // For example, "ab" becomes the unit 0x6261, so the 32 characters become 16 units.
    for (int i = 0; i < 16; ++i) digestKey += char16_t(uint8_t(hex[2 * i]) | uint8_t(hex[2 * i + 1]) << 8);
    std::vector<std::u16string> keys = store.AllKeys();
    // Both lists are sorted because this test makes no claim about the order of keys.
    std::sort(keys.begin(), keys.end());
    std::vector<std::u16string> expected{key31, digestKey};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
}

TEST_P(DataStorageTest, RemoveExistsAndKeyListing) {
    Store store(interfaceName().c_str());
    ASSERT_EQ(Open(store, "kv", 0), 1);
    ASSERT_EQ(store.Set(u"a", "1"), 1);
    ASSERT_EQ(store.Set(u"b", "2"), 1);
    EXPECT_EQ(store->IsKeyExist("a"), 1);
    EXPECT_EQ(store->Remove("a"), 1);
    // A second Remove of the same key returns 0.
    EXPECT_EQ(store->Remove("a"), 0);
    EXPECT_EQ(store->IsKeyExist("a"), 0);
    EXPECT_EQ(store->GetCount(), 1);
    CVArray<CVString> notEmpty;
    notEmpty.Add("x");
    // GetAllKeys refuses an array that already holds items and leaves its contents as they were.
    EXPECT_EQ(store->GetAllKeys(notEmpty), 0);
    EXPECT_EQ(notEmpty.GetSize(), 1);
    // Clear empties the store but keeps it open for further writes.
    EXPECT_EQ(store->Clear(), 1);
    EXPECT_EQ(store->GetCount(), 0);
    EXPECT_EQ(store.Set(u"c", "3"), 1) << "usable after Clear";
    EXPECT_EQ(store.Get(u"c"), "3");
}

TEST_P(DataStorageTest, DestroyDropsTheDataAndReOpenStartsAfresh) {
    Store store(interfaceName().c_str());
    ASSERT_EQ(Open(store, "kv", 0), 1);
    ASSERT_EQ(store.Set(u"k", "v"), 1);
    // Destroy drops the data and leaves the store closed. Until ReOpen, writes fail, reads find
    // nothing and the count is 0.
    EXPECT_EQ(store->Destroy(), 1);
    EXPECT_EQ(store.Set(u"k", "w"), 0) << "nothing to write into until reopened";
    EXPECT_EQ(store.Get(u"k"), "<none>");
    EXPECT_EQ(store->GetCount(), 0);
    // ReOpen starts from an empty store, not from the data that was there before Destroy.
    ASSERT_EQ(store->ReOpen(), 1);
    EXPECT_EQ(store.Get(u"k"), "<none>");
    EXPECT_EQ(store.Set(u"k", "w"), 1);
    EXPECT_EQ(store.Get(u"k"), "w");
}

TEST_P(DataStorageTest, CommitMakesWritesDurableWithoutClose) {
    Store store(interfaceName().c_str());
    ASSERT_EQ(Open(store, "kv", 0), 1);
    ASSERT_EQ(store.Set(u"k", "v"), 1);
    // Commit makes the write durable without closing the store.
    ASSERT_EQ(store->Commit(), 1);
    // A second store over the same files sees the committed value while the first is open.
    Store reader(interfaceName().c_str());
    // A second store with no memory cache reads the files while the writer is still open.
    ASSERT_EQ(Open(reader, "kv", 0), 1);
    EXPECT_EQ(reader.Get(u"k"), "v");
}

// The test's milliseconds clock for the age of a batch.
uint32_t& BatchAgeTestMs() {
    // A function-local static shared by every test that sets the clock, so each of those tests
    // sets its own starting time.
    static uint32_t ms = 0;
    return ms;
}
uint32_t BatchAgeTestClock() { return BatchAgeTestMs(); }

// Every store's batch ages on the test's clock for the scope.
struct BatchAgeClockInUse {
    // Every store reads batch ages from the test's counter, so time moves only when a test changes
    // the counter.
    BatchAgeClockInUse() { CVDataStorage::SetClock(BatchAgeTestClock); }
    // Sets the clock back to nullptr when the scope ends, so that later tests do not keep reading
    // this counter.
    ~BatchAgeClockInUse() { CVDataStorage::SetClock(nullptr); }
};

TEST_P(DataStorageTest, ABatchCommitsItselfWhenFull) {
    const BatchAgeClockInUse clock;  // however long the sets take, no batch comes of age
    // Room for a whole batch plus ten more keys.
    constexpr int kFileCount = CVDataStorage::kCommitBatch + 10;
    Store store(interfaceName().c_str());
    // Memory 0, and a last argument of 1 << 25, big enough that the two large values below do not
    // hit it.
    ASSERT_EQ(store->Open(dir(), "kv", "fifo", 0, kFileCount, 1 << 25), 1);
    // The key is "k" followed by the unit 0x4E00 + i, which gives a distinct key for each i.
    auto key = [](int i) { return u"k" + std::u16string(1, char16_t(0x4E00 + i)); };
    // One-byte values and removes weigh next to nothing, yet so many of them are a full batch.
    for (int i = 0; i < CVDataStorage::kCommitBatch - 1; ++i) ASSERT_EQ(store.Set(key(i), "v"), 1);
    // One change short of a full batch, nothing has been committed yet.
    EXPECT_EQ(CommittedCount(), 0);
    // The kCommitBatch-th change fills the batch, and the batch commits during that same call.
    ASSERT_EQ(store.Set(key(CVDataStorage::kCommitBatch - 1), "v"), 1);
    EXPECT_EQ(CommittedCount(), CVDataStorage::kCommitBatch);
    ASSERT_EQ(store->Commit(), 1);  // the removes start a batch of their own either way
    // kCommitBatch removes also fill a batch, so after the last one the committed count drops to
    // 0.
    for (int i = 0; i < CVDataStorage::kCommitBatch; ++i) ASSERT_EQ(store->Remove(S(key(i))), 1);
    EXPECT_EQ(CommittedCount(), 0);
    // Either commits once it holds enough bytes, however few changes; the reader, still
    // open, holds no lock that would keep that commit back.
    Store reader(interfaceName().c_str());
    ASSERT_EQ(reader->Open(dir(), "kv", "fifo", 0, kFileCount, 1 << 25), 1);
    // Two values of half kCommitBytes each reach the byte limit together. The committed count is
    // then 2: big1 and big2, since every k key is gone.
    const std::string big(CVDataStorage::kCommitBytes / 2, 'b');
    ASSERT_EQ(store.Set(u"big1", big), 1);
    ASSERT_EQ(store.Set(u"big2", big), 1);
    EXPECT_EQ(CommittedCount(), 2);
}

// A store whose own commits fail while the test says so, as when another connection holds
// the file (each try waiting takesMs on the test's clock); it counts every commit tried.
class RefusingStore : public CVDataStorage {
public:
    // Counts every attempt and advances the test clock by takesMs, which mimics a wait for the
    // file. While refusing is set it fails; otherwise it runs the real commit.
    int CommitBatch() override {
        ++tried;
        BatchAgeTestMs() += takesMs;
        return refusing ? 0 : CVDataStorage::CommitBatch();
    }
    int tried = 0;
    // Starts out refusing, so the first commit a test triggers fails.
    bool refusing = true;
    // How far each attempt moves the test clock. At 0 an attempt takes no time at all.
    uint32_t takesMs = 0;
};

// A full batch whose commit fails is tried again an age later, as an aged one is, not at every
// change that follows (each try may wait seconds for the file); nothing given is lost.
TEST_P(DataStorageTest, AFailedCommitOfAFullBatchIsTriedAgainAnAgeLaterWithEveryChangeKept) {
    const BatchAgeClockInUse clock;
    // The test starts its clock at 7000 ms.
    BatchAgeTestMs() = 7000;
    constexpr int kChanges = CVDataStorage::kCommitBatch + 100;
    RefusingStore store;
    // Selects the engine from the test parameter, because this object is made directly and not
    // through the factory.
    ASSERT_TRUE(store.SetEngine(CVString(GetParam().c_str())));
    ASSERT_EQ(store.Open(dir(), "kv", "fifo", 0, kChanges, 1 << 25), 1);
    auto set = [&](int i) { return store.SetInt(CVString("k") + CVString(std::to_string(i).c_str()), i); };
    // The kCommitBatch-th set fills the batch; the attempt it triggers is the first, and it fails.
    for (int i = 0; i < CVDataStorage::kCommitBatch; ++i) ASSERT_EQ(set(i), 1);
    EXPECT_EQ(store.tried, 1) << "full";
    // The sets that follow, up to one before kChanges, keep the batch open without triggering
    // another attempt.
    for (int i = CVDataStorage::kCommitBatch; i < kChanges - 1; ++i) ASSERT_EQ(set(i), 1);
    EXPECT_EQ(store.tried, 1) << "not again at each change";
    // One ms short of an age after the failed attempt, a read does not retry the commit.
    BatchAgeTestMs() += CVDataStorage::kCommitAgeMs - 1;
    int value = 0;
    EXPECT_EQ(store.GetInt("k0", value), 1);
    EXPECT_EQ(store.tried, 1) << "nor at a read";
    // Exactly an age after the failure, the read does retry. This second attempt fails too,
    // because refusing is still set.
    BatchAgeTestMs() += 1;
    EXPECT_EQ(store.GetInt("k0", value), 1);
    EXPECT_EQ(store.tried, 2) << "an age after the failure";

    // With refusing off, another age later, the final set triggers the third attempt. It commits
    // all kChanges keys, so no change is lost.
    store.refusing = false;
    BatchAgeTestMs() += CVDataStorage::kCommitAgeMs;
    ASSERT_EQ(set(kChanges - 1), 1);
    EXPECT_EQ(store.tried, 3);
    EXPECT_EQ(CommittedCount(), kChanges);

    // A failure that a later commit made good holds back no later batch.
    store.refusing = true;
    // Rewriting the first kCommitBatch keys counts as changes and fills a new batch; its attempt
    // (the fourth) fails.
    for (int i = 0; i < CVDataStorage::kCommitBatch; ++i) ASSERT_EQ(set(i), 1);
    ASSERT_EQ(store.tried, 4);
    store.refusing = false;
    // An explicit Commit succeeds on the fifth attempt.
    ASSERT_EQ(store.Commit(), 1);
    // The next full batch commits straight away on the sixth attempt, with no wait left over from
    // the earlier failure.
    for (int i = 0; i < CVDataStorage::kCommitBatch; ++i) ASSERT_EQ(set(i), 1);
    EXPECT_EQ(store.tried, 6) << "the next full batch, at once";
}

// A failed commit that waited for the file longer than an age is not tried again at the next
// change: the age counts from the end of the failed try.
TEST_P(DataStorageTest, AFailedCommitThatWaitedIsTriedAgainAnAgeAfterItEnded) {
    const BatchAgeClockInUse clock;
    // The test starts its clock at 3000 ms.
    BatchAgeTestMs() = 3000;
    RefusingStore store;
    ASSERT_TRUE(store.SetEngine(CVString(GetParam().c_str())));
    ASSERT_EQ(store.Open(dir(), "kv", "fifo", 0, 100, 1 << 25), 1);
    // With age A = kCommitAgeMs, a failed attempt moves the clock by 2A + 100, much longer than
    // one age.
    store.takesMs = 2 * CVDataStorage::kCommitAgeMs + 100;
    // The batch opens at 3000.
    ASSERT_EQ(store.SetInt("a", 1), 1);
    BatchAgeTestMs() += CVDataStorage::kCommitAgeMs;
    // At 3000 + A the batch is due, so this set triggers an attempt that fails and moves the clock
    // to 3000 + 3A + 100.
    ASSERT_EQ(store.SetInt("b", 2), 1);
    ASSERT_EQ(store.tried, 1) << "due by its age";
    store.takesMs = 0;
    ASSERT_EQ(store.SetInt("c", 3), 1);
    // At A − 1 after the failed attempt ended, no retry happens, although more than an age has
    // passed since it began.
    BatchAgeTestMs() += CVDataStorage::kCommitAgeMs - 1;
    ASSERT_EQ(store.SetInt("d", 4), 1);
    EXPECT_EQ(store.tried, 1) << "tried again before an age after the failure ended";
    store.refusing = false;
    // Exactly A after it ended, the retry succeeds and commits all five keys.
    BatchAgeTestMs() += 1;
    ASSERT_EQ(store.SetInt("e", 5), 1);
    EXPECT_EQ(store.tried, 2);
    EXPECT_EQ(CommittedCount(), 5);
}

// The file engine's index write that fails (here: its temporary's name is taken by a folder)
// leaves the batch open, and its age commits it once the write can be made.
TEST(DataStorageFileEngine, AFailedIndexWriteIsTriedAgainByAge) {
    ASSERT_TRUE(vitest::EngineStarted());
    const BatchAgeClockInUse clock;
    BatchAgeTestMs() = 9000;
    vitest::ScratchDir dir;
    Store store(InterfaceFor("file").c_str());
    ASSERT_EQ(store->Open(P(dir.path() + "/"), "kv", "fifo", 0, 100, 1 << 22), 1);
    ASSERT_EQ(store.Set(u"a", "1"), 1);
    ASSERT_EQ(store->Commit(), 1);
    // A folder with something inside it sits at the index's temporary path, so writing the index
    // there fails.
    const std::string blocker = dir.file("kv.idx.tmp");
    std::filesystem::create_directories(blocker + "/inside");
    ASSERT_EQ(store.Set(u"b", "2"), 1);
    // Commit reports the failure, and the batch stays open.
    EXPECT_EQ(store->Commit(), 0);
    std::filesystem::remove_all(blocker);

    // Once the path is clear and an age has passed, CommitIfDue writes the index, which then holds
    // both a and b.
    BatchAgeTestMs() += CVDataStorage::kCommitAgeMs;
    EXPECT_EQ(store->CommitIfDue(), 1) << "the batch was given up";
    const std::string index = vitest::ReadFile(dir.file("kv.idx"));
    ASSERT_GE(index.size(), 12u);
    EXPECT_EQ(vitest::U32At(index, 8), 2u) << "keys in the committed index";
}

// What a group holds commits with the owner's Commit, never by the store's own count or age
// before it; an open group is not committed at Close.
TEST(DataStorageSqliteEngine, AGroupCommitsWithTheOwnersCommitOnly) {
    ASSERT_TRUE(vitest::EngineStarted());
    const BatchAgeClockInUse clock;
    BatchAgeTestMs() = 1000;
    vitest::ScratchDir dir;
    // Each check opens a separate reader, so it sees only what has been committed. It returns
    // "<closed>" if that reader cannot open.
    auto committed = [&](const char* key) {
        Store reader(InterfaceFor("sqlite").c_str());
        if (!reader->Open(P(dir.path() + "/"), "kv", "fifo", 0, 100, 1 << 22)) return std::string("<closed>");
        return reader.Get(vitest::U16(CVString(key)));
    };
    // More changes than a full batch, which outside a group would trigger a commit by count.
    constexpr int kChanges = CVDataStorage::kCommitBatch + 10;
    {
        Store store(InterfaceFor("sqlite").c_str());
        ASSERT_EQ(store->Open(P(dir.path() + "/"), "kv", "fifo", 0, kChanges, 1 << 22), 1);
        // From BeginGroup on, neither the count nor the age commits the batch.
        ASSERT_EQ(store->BeginGroup(), 1);
        ASSERT_EQ(store.Set(u"first", "1"), 1);
        for (int i = 0; i < kChanges; ++i) ASSERT_EQ(store->SetInt(CVString(std::to_string(i).c_str()), i), 1);
        // Two whole ages pass inside the group.
        BatchAgeTestMs() += 2 * CVDataStorage::kCommitAgeMs;
        ASSERT_EQ(store.Set(u"last", "2"), 1);
        // CommitIfDue returns 0 while the group is open.
        EXPECT_EQ(store->CommitIfDue(), 0);
        EXPECT_EQ(committed("first"), "<none>") << "committed by count or age inside the group";
        // The owner's Commit writes everything the group holds, and the store returns to
        // committing on its own.
        ASSERT_EQ(store->Commit(), 1);
        EXPECT_EQ(committed("first"), "1");
        EXPECT_EQ(committed("last"), "2");

        // After the group the store commits on its own again.
        ASSERT_EQ(store.Set(u"after", "3"), 1);
        BatchAgeTestMs() += CVDataStorage::kCommitAgeMs;
        EXPECT_EQ(store->CommitIfDue(), 1);

        // A group still open when the store is released is not committed, so "unfinished" is lost
        // and "after" is kept.
        ASSERT_EQ(store->BeginGroup(), 1);
        ASSERT_EQ(store.Set(u"unfinished", "4"), 1);
    }
    EXPECT_EQ(committed("after"), "3");
    EXPECT_EQ(committed("unfinished"), "<none>") << "an open group committed at Close";
}

TEST_P(DataStorageTest, ABatchCommitsAtItsFirstUseOnceItsFirstChangeHasWaitedItsAge) {
    const BatchAgeClockInUse clock;
    Store store(interfaceName().c_str());
    ASSERT_EQ(Open(store, "kv", 0), 1);
    // The clock starts 256 ms before 2^32, so it wraps during the wait while the age must still
    // come out right.
    BatchAgeTestMs() = 0xFFFFFF00u;  // the clock wraps on the way
    ASSERT_EQ(store.Set(u"a", "1"), 1);
    // The age counts from the batch's first change, "a", not from the latest one.
    BatchAgeTestMs() += CVDataStorage::kCommitAgeMs - 1;
    ASSERT_EQ(store.Set(u"b", "2"), 1);
    // A read one ms short of the age does not commit.
    EXPECT_EQ(store.Get(u"a"), "1");
    EXPECT_EQ(CommittedCount(), 0) << "younger than its age: still open";
    BatchAgeTestMs() += 1;
    // A read exactly at the age commits the batch, so the committed count becomes 2.
    EXPECT_EQ(store.Get(u"b"), "2");
    EXPECT_EQ(CommittedCount(), 2) << "a read commits it";
    // The next batch ages from its own first change, and a change commits it as well.
    ASSERT_EQ(store->Remove(S(u"a")), 1);
    BatchAgeTestMs() += CVDataStorage::kCommitAgeMs - 1;
    ASSERT_EQ(store->Remove(S(u"b")), 1);
    EXPECT_EQ(CommittedCount(), 2);
    BatchAgeTestMs() += 1;
    // This set lands exactly an age after the first remove, so it commits both removes together
    // with c, leaving only c.
    ASSERT_EQ(store.Set(u"c", "3"), 1);
    EXPECT_EQ(CommittedCount(), 1) << "c alone";
}

// Changes and then silence: the owner's periodic call commits them once due, and only then.
TEST_P(DataStorageTest, ABatchNothingFollowsIsCommittedByTheOwnersCallOnceItHasWaitedItsAge) {
    const BatchAgeClockInUse clock;
    Store store(interfaceName().c_str());
    ASSERT_EQ(Open(store, "kv", 0), 1);
    BatchAgeTestMs() = 5000;
    // With no batch open, CommitIfDue does nothing and returns 0.
    EXPECT_EQ(store->CommitIfDue(), 0) << "no batch open";
    ASSERT_EQ(store.Set(u"a", "1"), 1);
    ASSERT_EQ(store.Set(u"b", "2"), 1);
    BatchAgeTestMs() += CVDataStorage::kCommitAgeMs - 1;
    EXPECT_EQ(store->CommitIfDue(), 0);
    EXPECT_EQ(CommittedCount(), 0) << "younger than its age: still open";
    BatchAgeTestMs() += 1;
    // Exactly at the age it commits and returns 1; a second call has nothing left to commit.
    EXPECT_EQ(store->CommitIfDue(), 1);
    EXPECT_EQ(CommittedCount(), 2);
    EXPECT_EQ(store->CommitIfDue(), 0) << "committed already";
}

TEST(DataStorageFileEngine, KeysInListOrder) {
    ASSERT_TRUE(vitest::EngineStarted());
    Store store("tavin_base_datastorage_file_engine");
    // An empty folder and name with memory count 20 give a store held only in memory.
    ASSERT_EQ(store->Open("", "", "fifo", 20, 0, 0), 1);
    // The key list runs most recent first: position p holds key "k(9-p)".
    for (int i = 0; i < 10; ++i) ASSERT_EQ(store.Set(u"k" + std::u16string(1, char16_t('0' + i)), "v"), 1);
    // Strips the leading "k" from each key and joins what remains, so the keys k0, k1, k2 read as
    // "012".
    auto keysAt = [](CVArray<CVString>& keys) {
        std::u16string out;
        for (int i = 0; i < keys.GetSize(); ++i) out += U16(keys[i]).substr(1);
        return out;
    };
    CVArray<CVString> asc;
    // GetKeysAsc starts from the far end of the list. From position 0 with a count of 3 it returns
    // the three oldest keys.
    EXPECT_EQ(store->GetKeysAsc(asc, 0, 3), 3);
    EXPECT_EQ(keysAt(asc), u"012") << "positions 9, 8, 7";
    CVArray<CVString> desc;
    // From position 8 with a count of 5, only two keys remain, so 2 is returned.
    EXPECT_EQ(store->GetKeysDesc(desc, 8, 5), 2);
    EXPECT_EQ(keysAt(desc), u"10") << "positions 8 and 9";
}

TEST(DataStorageSqliteEngine, KeysInInsertionOrderAndSchema) {
    ASSERT_TRUE(vitest::EngineStarted());
    vitest::ScratchDir dir;
    {
        Store store("tavin_base_datastorage_sqlite_engine");
        ASSERT_EQ(store->Open(P(dir.path() + "/"), "kv", "fifo", 0, 10, 1 << 20), 1);
        for (const char16_t* key : {u"a", u"b", u"c", u"d"}) ASSERT_EQ(store.Set(key, "v"), 1);
        // The replaced value stays in b's row, so b keeps its place in the insertion order.
        ASSERT_EQ(store.Set(u"b", "w"), 1);  // replacing keeps the key's place
        CVArray<CVString> asc, desc;
        // GetKeysAsc counts from the oldest key: position 1 with a count of 2 gives b and c.
        EXPECT_EQ(store->GetKeysAsc(asc, 1, 2), 2);
        EXPECT_EQ(U16(asc[0]) + U16(asc[1]), u"bc");
        // GetKeysDesc counts from the newest key: position 0 with a count of 3 gives d, c, b.
        EXPECT_EQ(store->GetKeysDesc(desc, 0, 3), 3);
        EXPECT_EQ(U16(desc[0]) + U16(desc[1]) + U16(desc[2]), u"dcb");
        EXPECT_GT(store->GetSize(), 0);
    }
    // The store has been closed; the file is now read directly through SQLite.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() + "/kv.sdb").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // The expected schema is the table kv, its index kv_idx_key, and sqlite_sequence, which SQLite
    // creates for AUTOINCREMENT tables.
    ASSERT_EQ(sqlite3_prepare_v2(db, "select name from sqlite_master order by name", -1, &stmt, nullptr), SQLITE_OK);
    std::vector<std::string> names;
    while (sqlite3_step(stmt) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    // An auto_vacuum value of 1 is SQLite's full mode.
    ASSERT_EQ(sqlite3_prepare_v2(db, "pragma auto_vacuum", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
    sqlite3_finalize(stmt);
    // Joins each row's key and value bytes in id order, so replacing b's value leaves "bw" in its
    // original position.
    ASSERT_EQ(sqlite3_prepare_v2(db, "select key, value from kv order by id", -1, &stmt, nullptr), SQLITE_OK);
    std::string rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        rows += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        rows += std::string(static_cast<const char*>(sqlite3_column_blob(stmt, 1)), size_t(sqlite3_column_bytes(stmt, 1)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    EXPECT_EQ(names, (std::vector<std::string>{"kv", "kv_idx_key", "sqlite_sequence"}));
    EXPECT_EQ(rows, "avbwcvdv") << "one row per key, value replaced in place";
}

TEST(DataStorageSqliteEngine, ReadsTheNewestRowOfOldDuplicates) {
    ASSERT_TRUE(vitest::EngineStarted());
    vitest::ScratchDir dir;
    {
        Store store("tavin_base_datastorage_sqlite_engine");
        // This first Open only creates the file and its table before the store is closed.
        ASSERT_EQ(store->Open(P(dir.path() + "/"), "kv", "fifo", 0, 10, 1 << 20), 1);
    }
    // Stores written before values were replaced can hold two rows for one key.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() + "/kv.sdb").c_str(), &db), SQLITE_OK);
    // Inserts two rows for one key directly. The second row has the higher id.
    ASSERT_EQ(sqlite3_exec(db, "insert into kv (key, value) values ('k', x'31'), ('k', x'32')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    Store store("tavin_base_datastorage_sqlite_engine");
    ASSERT_EQ(store->Open(P(dir.path() + "/"), "kv", "fifo", 0, 10, 1 << 20), 1);
    // The read returns the newest row's value.
    EXPECT_EQ(store.Get(u"k"), "2");
    // Setting the key afterwards makes later reads return the new value.
    ASSERT_EQ(store.Set(u"k", "3"), 1);
    EXPECT_EQ(store.Get(u"k"), "3");
}

TEST(DataStorageFactory, MakesStoresByInterfaceName) {
    ASSERT_TRUE(vitest::EngineStarted());
    IVInterface* object = nullptr;
    // A null out-pointer gets kVComNoInterface.
    EXPECT_EQ(_tavin_vi::V_CreateDataStorage("tavin_base_datastorage_file_engine", nullptr), _tavin_vi::kVComNoInterface);
    // An unknown interface name also gets kVComNoInterface, and the out-pointer stays null.
    EXPECT_EQ(_tavin_vi::V_CreateDataStorage("tavin_base_datastorage_other_engine", &object), _tavin_vi::kVComNoInterface);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(_tavin_vi::CVComServer::InitComServer(), _tavin_vi::kVComOk);
    // Engine start-up registers the store right after InitComServer; a second
    // registration under the same name is refused and the first one stays.
    ASSERT_EQ(_tavin_vi::V_RegisterDataStorage(), _tavin_vi::kVComOk);
    EXPECT_EQ(_tavin_vi::V_RegisterDataStorage(), _tavin_vi::kVComUnexpected);
    EXPECT_STREQ(_tavin_vi::kVDataStorageComponent, "tavin_base_datastorage_sqlite_0");
    for (const char* name : {"tavin_base_datastorage_file_engine", "tavin_base_datastorage_sqlite_engine"}) {
        SCOPED_TRACE(name);
        // Creates the store component under each interface name in turn.
        ASSERT_EQ(_tavin_vi::CVComServer::CreateInstance(_tavin_vi::kVDataStorageComponent, name, &object),
                  _tavin_vi::kVComOk);
        ASSERT_NE(object, nullptr);
        IVInterface* again = nullptr;
        // Either engine answers to either interface name.
        EXPECT_EQ(object->QueryInterface("tavin_base_datastorage_file_engine", &again), _tavin_vi::kVComOk);
        EXPECT_EQ(again->Release(), 1);
        EXPECT_EQ(object->QueryInterface("tavin_base_other", &again), _tavin_vi::kVComNoInterface);
        // Releasing the last reference returns 0.
        EXPECT_EQ(object->Release(), 0);
    }
}

}  // namespace

namespace {

TEST(DatabaseWrappers, StatementsRowsAndBlobs) {
    ASSERT_TRUE(vitest::EngineStarted());
    _tavin_vi::CVDatabase db;
    // Closing a database that was never opened returns kNotOpen.
    EXPECT_EQ(db.Close(), _tavin_vi::CVDatabase::kNotOpen);
    // ":memory:" opens an SQLite database held in memory. Opening an already open database also
    // returns 0.
    ASSERT_EQ(db.Open(":memory:"), 0);
    EXPECT_EQ(db.Open(":memory:"), 0) << "already open";
    _tavin_vi::CVStatement statement;
    EXPECT_EQ(statement.Finalize(), _tavin_vi::CVStatement::kNothingPrepared);
    // Empty SQL returns 0 but leaves the statement unprepared.
    EXPECT_EQ(db.Prepare("", statement), 0);
    EXPECT_FALSE(statement.IsPrepared());
    ASSERT_EQ(db.Prepare("create table t ( k text, v blob )", statement), 0);
    EXPECT_EQ(statement.Execute(), 1);
    EXPECT_TRUE(db.TableExists("t"));
    // The quoted text is checked as a table name, so the injected condition finds no table.
    EXPECT_FALSE(db.TableExists("t' or '1'='1"));

    _tavin_vi::CVStatement insert;
    ASSERT_EQ(db.Prepare("insert into t values ( ?, ? )", insert), 0);
    const char blob[] = "\x01\x02\x03";
    // Bind indexes start at 1.
    ASSERT_EQ(insert.BindText(1, S(u"键")), 0);
    ASSERT_EQ(insert.BindBlob(2, blob, 3), 0);
    EXPECT_EQ(insert.Execute(), 1);
    ASSERT_EQ(insert.BindText(1, CVString()), 0);  // empty text binds NULL
    ASSERT_EQ(insert.BindBlob(2, nullptr, 3), 0);
    EXPECT_EQ(insert.Execute(), 1);

    _tavin_vi::CVStatement select;
    ASSERT_EQ(db.Prepare("select k, v from t order by rowid", select), 0);
    _tavin_vi::CVResultSet rows;
    // Query returns 0 and attaches the statement's rows to the result set.
    ASSERT_EQ(select.Query(rows), 0);
    ASSERT_TRUE(rows.HasStatement());
    // Counting the rows walks them all. Next then starts again from the first row.
    EXPECT_EQ(rows.GetRowCount(), 2);
    ASSERT_EQ(rows.Next(), 1) << "rows read again from the start after counting";
    CVString key;
    EXPECT_EQ(rows.GetString(0, key), 1);
    EXPECT_EQ(U16(key), u"键");
    int length = 0;
    // A null buffer returns 0 and reports the blob's size, 3.
    EXPECT_EQ(rows.GetBlob(1, nullptr, &length), 0);
    EXPECT_EQ(length, 3);
    char small[2];
    length = 2;
    EXPECT_EQ(rows.GetBlob(1, small, &length), 0) << "too small: only the size";
    EXPECT_EQ(length, 3);
    char buffer[8] = {};
    length = 8;
    // A buffer large enough returns 1, copies the bytes and sets length to 3.
    EXPECT_EQ(rows.GetBlob(1, buffer, &length), 1);
    EXPECT_EQ(std::string(buffer, size_t(length)), std::string(blob, 3));
    ASSERT_EQ(rows.Next(), 1);
    // GetString returns 0 for NULL text, which is what the second row holds.
    EXPECT_EQ(rows.GetString(0, key), 0) << "NULL text";
    EXPECT_EQ(rows.Next(), 0);

    _tavin_vi::CVStatement none;
    ASSERT_EQ(db.Prepare("select k from t where k = 'absent'", none), 0);
    _tavin_vi::CVResultSet empty;
    // A query that finds no row returns 101, SQLite's SQLITE_DONE, and attaches nothing to the
    // result set.
    EXPECT_EQ(none.Query(empty), 101) << "SQLITE_DONE, nothing attached";
    EXPECT_FALSE(empty.HasStatement());
    // Beginning and committing a transaction both return 0 on success.
    EXPECT_EQ(db.BeginTransaction(), 0);
    EXPECT_EQ(db.CommitTransaction(), 0);
}

// A statement keeps no pointer to bytes bound in place once it has run or its rows are
// read: running it again without binding sees NULLs.
TEST(DatabaseWrappers, BindingsInPlaceEndWithTheRun) {
    ASSERT_TRUE(vitest::EngineStarted());
    _tavin_vi::CVDatabase db;
    ASSERT_EQ(db.Open(":memory:"), 0);
    ASSERT_EQ(db.Exec("create table t ( k text, v blob )"), 0);
    _tavin_vi::CVStatement insert;
    ASSERT_EQ(db.Prepare("insert into t values ( ?, ? )", insert), 0);
    {
        const std::u16string key = u"k1";
        const std::string value = "v1";
        // The key and value live only inside this block, so the statement must not keep pointers
        // to them after Execute.
        ASSERT_EQ(insert.BindTextInPlace(1, vitest::W(key.c_str()), 2), 0);
        ASSERT_EQ(insert.BindBlobInPlace(2, value.data(), 2), 0);
        EXPECT_EQ(insert.Execute(), 1);
    }
    // Running the statement again without new bindings inserts a row of NULLs rather than reading
    // bytes that no longer exist.
    EXPECT_EQ(insert.Execute(), 1);

    _tavin_vi::CVStatement find;
    ASSERT_EQ(db.Prepare("select v from t where k = ?", find), 0);
    const std::u16string k1 = u"k1";
    ASSERT_EQ(find.BindTextInPlace(1, vitest::W(k1.c_str()), 2), 0);
    // The first run finds the k1 row. The second run has no binding, and a NULL key matches no
    // row.
    EXPECT_EQ(find.HasRow(), 1);
    EXPECT_EQ(find.HasRow(), 0) << "the key went with the first run";
    ASSERT_EQ(find.BindTextInPlace(1, vitest::W(k1.c_str()), 2), 0);
    {
        _tavin_vi::CVResultSet rows;
        // The result set is read inside the block. When it goes out of scope, the bound key goes
        // with it.
        find.Select(rows);
        ASSERT_EQ(rows.Next(), 1);
        char value[4] = {};
        int length = 4;
        EXPECT_EQ(rows.GetBlob(0, value, &length), 1);
        EXPECT_EQ(std::string(value, size_t(length)), "v1");
    }
    EXPECT_EQ(find.HasRow(), 0) << "the key went with the rows";
    const std::u16string k2 = u"k2";
    ASSERT_EQ(find.BindTextInPlace(1, vitest::W(k2.c_str()), 2), 0);
    _tavin_vi::CVResultSet none;
    // A query that finds nothing also drops the binding, so the k2 row inserted afterwards is not
    // found.
    EXPECT_NE(find.Query(none), 0) << "no row has k2 yet";
    ASSERT_EQ(db.Exec("insert into t values ( 'k2', 'v2' )"), 0);
    EXPECT_EQ(find.HasRow(), 0) << "the key went with the query that found nothing";

    _tavin_vi::CVStatement nulls;
    ASSERT_EQ(db.Prepare("select count(*) from t where k is null and v is null", nulls), 0);
    _tavin_vi::CVResultSet count;
    ASSERT_EQ(nulls.Query(count), 0);
    ASSERT_EQ(count.Next(), 1);
    // Exactly one row has both columns NULL: the one from the second run of the insert at the top
    // of the test.
    EXPECT_EQ(count.GetInt(0), 1) << "the second insert ran without the first one's bytes";
}

}  // namespace
