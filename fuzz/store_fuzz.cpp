// The stores' readers of what lies on disk: the secrets file, and the rows of the object store
// as another program or a damaged disk may have left them. A secrets file that decodes encodes
// to one that decodes the same; rows of any kind and value read back as storable attributes.
//
// Input: a byte that picks the reader (even: the secrets file, odd: object rows), then the
// bytes. Rows are records of an object number byte, a kind (signed byte), a value type (0
// null, 1 integer, 2 real, 3 text, 4 blob), a length byte and that many value bytes.
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <foundation/Files.h>
#include <foundation/Log.h>

#include "PickedReader.h"
#include "ScratchFolder.h"
#include "SecretFileFormat.h"
#include "store/ObjectStore.h"

namespace {

void readSecrets(std::string_view text) {
    const auto entries = store::secret_file::decode(text);
    if (!entries) return;
    const auto again = store::secret_file::decode(store::secret_file::encode(*entries));
    if (!again || *again != *entries) std::abort();
}

// Writes the rows straight into a store file the store made, as another writer could.
void writeRows(const std::string& file, std::string_view bytes) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_stmt* object = nullptr;
    sqlite3_stmt* attribute = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO objects(id, entity) VALUES(?1, 'E')", -1, &object, nullptr);
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO attributes(object, name, kind, value) VALUES(?1, ?2, ?3, ?4)", -1,
                       &attribute, nullptr);
    if (!object || !attribute) std::abort();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int row = 0; bytes.size() >= 4; ++row) {
        const int64_t id = uint8_t(bytes[0]) % 8 + 1;
        const int64_t kind = int8_t(bytes[1]);
        const uint8_t type = uint8_t(bytes[2]) % 5;
        const size_t length = std::min<size_t>(uint8_t(bytes[3]), bytes.size() - 4);
        const std::string_view value = bytes.substr(4, length);
        bytes.remove_prefix(4 + length);
        sqlite3_bind_int64(object, 1, id);
        sqlite3_step(object);
        sqlite3_reset(object);
        const std::string name = "a" + std::to_string(row % 6);
        sqlite3_bind_int64(attribute, 1, id);
        sqlite3_bind_text(attribute, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(attribute, 3, kind);
        int64_t whole = 0;
        double real = 0;
        std::memcpy(&whole, value.data(), std::min(value.size(), sizeof whole));
        std::memcpy(&real, value.data(), std::min(value.size(), sizeof real));
        switch (type) {
        case 0: sqlite3_bind_null(attribute, 4); break;
        case 1: sqlite3_bind_int64(attribute, 4, whole); break;
        case 2: sqlite3_bind_double(attribute, 4, real); break;
        case 3: sqlite3_bind_text(attribute, 4, value.data(), int(value.size()), SQLITE_TRANSIENT); break;
        default: sqlite3_bind_blob(attribute, 4, value.data(), int(value.size()), SQLITE_TRANSIENT); break;
        }
        sqlite3_step(attribute);
        sqlite3_reset(attribute);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(object);
    sqlite3_finalize(attribute);
    sqlite3_close(db);
}

void readRows(std::string_view bytes) {
    static const bool quiet = (foundation::log::setMinimumLevel(foundation::log::Level::Error), true);
    (void)quiet;
    const std::string file = fuzzing::scratchFolder("store_fuzz") + "objects.sqlite";
    (void)foundation::Files::remove(file);
    if (!store::ObjectStore::open(file)) std::abort();   // made with the store's own tables
    writeRows(file, bytes);
    auto opened = store::ObjectStore::open(file);
    if (!opened) std::abort();
    auto& objects = *opened.value();
    const auto found = objects.objects("E");
    if (!found) return;
    for (const store::StoredObject& object : found.value()) {
        if (!store::isStorable(object.attributes)) std::abort();
        for (const auto& [name, value] : object.attributes) (void)value.description();
        const auto one = objects.object(object.id);
        if (!one || !one.value() || one.value()->attributes.size() != object.attributes.size()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::runPickedReader(data, size, {readSecrets, readRows});
    return 0;
}
