// Unsaved changes to an object store: objects are inserted, changed and deleted here, read back
// with the changes applied, and written together by save().
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/ObjectStore.h"

namespace store {

// Main thread only. Shares the store with whoever opened it.
class ObjectContext {
public:
    explicit ObjectContext(std::shared_ptr<ObjectStore> store);

    ObjectStore& store() const { return *store_; }

    // A new object with a new id; nothing when an attribute is not a scalar.
    std::optional<ObjectId> insert(std::string entity, Attributes attributes);
    // Replaces the attributes of an object; false when there is no such object or an attribute
    // is not a scalar.
    bool update(ObjectId id, Attributes attributes);
    // False when there is no such object.
    bool remove(ObjectId id);

    // The object as it is with the unsaved changes.
    StoreResult<std::optional<StoredObject>> object(ObjectId id) const;
    // The objects of an entity with the unsaved changes, in id order.
    StoreResult<std::vector<StoredObject>> objects(std::string_view entity) const;

    bool hasChanges() const { return !changes_.empty(); }
    // Writes every change in one transaction. On failure the changes stay here, the file keeps
    // its last saved state, and a later save() tries again.
    StoreStatus save();
    // Forgets the unsaved changes.
    void rollback() { changes_.clear(); }

private:
    bool exists(ObjectId id) const;

    std::shared_ptr<ObjectStore> store_;
    // Unsaved state by id: the object as written, or nothing for a deletion.
    std::map<ObjectId, std::optional<StoredObject>> changes_;
};

}  // namespace store
