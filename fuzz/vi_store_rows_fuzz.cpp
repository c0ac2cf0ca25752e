// The engine's sqlite key-value store reading back rows that another program, or a damaged
// disk, left in its table: keys and values of any type and length. Every key it lists reads
// back through each getter without a read outside the value; removing and writing still work.
//
// Input: rows of a byte of types (bits 0-2 the key's, bits 3-5 the value's: 0 null, 1 integer,
// 2 real, 3 text, 4 blob), a key length byte, a value length byte, then the key and value bytes.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "ScratchFolder.h"
#include "vi/com/datastorage/VDataStorage.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"

using _tavin_framework::CVDataStorage;
using _tavin_framework::IVInterface;
using _tavin_vi::CVArray;
using _tavin_vi::CVString;

namespace {

constexpr const char* kTable = "rows";

const std::string& folder() { return fuzzing::scratchFolder("vi_store_rows_fuzz"); }

CVString pathOf(const std::string& utf8) { return _tavin_vi::CVCMMap::Utf8ToUnicode(utf8.data(), int(utf8.size())); }

CVDataStorage* openStore() {
    IVInterface* object = nullptr;
    if (_tavin_vi::V_CreateDataStorage("tavin_base_datastorage_sqlite_engine", &object) != _tavin_vi::kVComOk)
        std::abort();
    auto* store = static_cast<CVDataStorage*>(object);
    if (store->Open(pathOf(folder()), kTable, "fifo", 0, 1000, 1 << 22) != 1) std::abort();
    return store;
}

void bind(sqlite3_stmt* statement, int index, uint8_t type, std::string_view bytes) {
    int64_t whole = 0;
    double real = 0;
    std::memcpy(&whole, bytes.data(), std::min(bytes.size(), sizeof whole));
    std::memcpy(&real, bytes.data(), std::min(bytes.size(), sizeof real));
    switch (type % 5) {
    case 0: sqlite3_bind_null(statement, index); break;
    case 1: sqlite3_bind_int64(statement, index, whole); break;
    case 2: sqlite3_bind_double(statement, index, real); break;
    case 3: sqlite3_bind_text(statement, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT); break;
    default: sqlite3_bind_blob(statement, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT); break;
    }
}

// Writes the rows straight into the store's table, as another writer could.
void writeRows(std::string_view bytes) {
    sqlite3* db = nullptr;
    if (sqlite3_open((folder() + kTable + ".sdb").c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO rows (key, value) VALUES (?1, ?2)", -1, &insert, nullptr);
    if (!insert) std::abort();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    while (bytes.size() >= 3) {
        const uint8_t types = uint8_t(bytes[0]);
        const size_t keyLength = std::min<size_t>(uint8_t(bytes[1]), bytes.size() - 3);
        const size_t valueLength = std::min<size_t>(uint8_t(bytes[2]), bytes.size() - 3 - keyLength);
        bind(insert, 1, types & 7, bytes.substr(3, keyLength));
        bind(insert, 2, (types >> 3) & 7, bytes.substr(3 + keyLength, valueLength));
        sqlite3_step(insert);
        sqlite3_reset(insert);
        bytes.remove_prefix(3 + keyLength + valueLength);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

void readBack(CVDataStorage& store) {
    CVArray<CVString> keys;
    store.GetAllKeys(keys);
    for (int i = 0; i < keys.GetSize() && i < 64; ++i) {
        const CVString& key = keys[i];
        unsigned char* data = nullptr;
        int length = 0;
        if (store.GetData(key, &data, &length)) {
            if (length < 1) std::abort();
            _tavin_vi::CVMem::Deallocate(data);
        }
        CVString text;
        store.GetString(key, text);
        int whole = 0;
        store.GetInt(key, whole);
        double real = 0;
        store.GetDouble(key, real);
        store.IsKeyExist(key);
    }
    CVArray<CVString> ascending, descending;
    store.GetKeysAsc(ascending, 1, 3);
    store.GetKeysDesc(descending, 0, 3);
    store.GetCount();
    if (keys.GetSize() > 0) store.Remove(keys[0]);
    const unsigned char value[] = {1, 2, 3};
    if (store.SetData("written", value, 3) != 1 || store.Commit() != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::remove((folder() + kTable + ".sdb").c_str());
    openStore()->Release();  // the store makes its file and table
    writeRows(std::string_view(reinterpret_cast<const char*>(data), size));
    CVDataStorage* store = openStore();
    readBack(*store);
    store->Release();
    return 0;
}
