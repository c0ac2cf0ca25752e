// The application's object store: objects of named entities with scalar attributes, kept in one
// SQLite file. A file that is not a sound store is moved aside at open and a new one is made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <foundation/Value.h>

#include "store/StoreError.h"

struct sqlite3;

namespace store {

class Statement;

using ObjectId = int64_t;

// Attribute names to scalar values: null, boolean, integer, decimal, double or text.
using Attributes = foundation::ValueDictionary;

struct StoredObject {
    ObjectId id = 0;
    std::string entity;
    Attributes attributes;
};

// What one save writes: objects to insert or replace, ids to delete.
struct ChangeSet {
    std::vector<StoredObject> written;
    std::vector<ObjectId> deleted;
};

struct ObjectStoreOptions {
    // The SQLite file layer to use; empty for the default one (tests pass one that fails on cue).
    std::string vfs;
};

// True when every attribute is a scalar the store can hold.
bool isStorable(const Attributes& attributes);

// One open store file. Main thread only, like the context that uses it.
class ObjectStore {
public:
    // Opens or creates the store. A file that is not a database, or fails its integrity check, is
    // renamed to "<name>.corrupt" (with its journal) and a new store is made in its place; an I/O
    // error is reported and leaves the file alone.
    static StoreResult<std::unique_ptr<ObjectStore>> open(const std::filesystem::path& file,
                                                          const ObjectStoreOptions& options = {});
    ~ObjectStore();
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    const std::filesystem::path& file() const { return file_; }
    // Where a corrupt file was moved at open; empty when the file was sound or new.
    const std::filesystem::path& movedAsideTo() const { return movedAsideTo_; }

    // A new id, never given before by this file.
    ObjectId newObjectId() { return nextId_++; }

    StoreResult<std::optional<StoredObject>> object(ObjectId id) const;
    // The saved objects of an entity in id order.
    StoreResult<std::vector<StoredObject>> objects(std::string_view entity) const;

    // Writes the changes in one transaction: after any failure, or a crash, the file holds
    // either all of them or none.
    StoreStatus apply(const ChangeSet& changes);

private:
    ObjectStore(std::filesystem::path file, sqlite3* db, std::filesystem::path movedAsideTo);
    StoreError failure(std::string_view doing) const;
    StoreResult<std::vector<StoredObject>> readObjects(Statement& objects) const;
    StoreStatus applyInTransaction(const ChangeSet& changes);

    std::filesystem::path file_;
    sqlite3* db_;
    std::filesystem::path movedAsideTo_;
    ObjectId nextId_ = 1;
};

}  // namespace store
