/*
 * Keeps unsaved changes over a shared ObjectStore in a map by id, where an empty entry marks a
 * deletion. Reads look in that map first and fall back to the store, so inserts, updates and
 * deletions are visible before save(). save() turns the map into one ChangeSet in id order and
 * clears the map only when the store applied it.
 */
#include "store/ObjectContext.h"

#include <algorithm>

namespace store {

ObjectContext::ObjectContext(std::shared_ptr<ObjectStore> store) : store_(std::move(store)) {}

std::optional<ObjectId> ObjectContext::insert(std::string entity, Attributes attributes) {
    if (!isStorable(attributes)) return std::nullopt;
    // The id is taken from the store at once, so rolling back this insert does not give the id
    // back.
    const ObjectId id = store_->newObjectId();
    changes_[id] = StoredObject{id, std::move(entity), std::move(attributes)};
    return id;
}

bool ObjectContext::exists(ObjectId id) const {
    auto found = object(id);
    // A failed store read counts as no object, so update and remove refuse it.
    return found && found.value();
}

bool ObjectContext::update(ObjectId id, Attributes attributes) {
    if (!isStorable(attributes)) return false;
    // Reads through the changes, so an unsaved insert can be updated too; the current entity is
    // kept.
    auto current = object(id);
    if (!current || !current.value()) return false;
    StoredObject changed = std::move(*current.value());
    changed.attributes = std::move(attributes);
    changes_[id] = std::move(changed);
    return true;
}

bool ObjectContext::remove(ObjectId id) {
    if (!exists(id)) return false;
    changes_[id] = std::nullopt;
    return true;
}

StoreResult<std::optional<StoredObject>> ObjectContext::object(ObjectId id) const {
    // A deletion entry yields an empty object without asking the store.
    if (auto change = changes_.find(id); change != changes_.end()) return change->second;
    return store_->object(id);
}

StoreResult<std::vector<StoredObject>> ObjectContext::objects(std::string_view entity) const {
    auto saved = store_->objects(entity);
    if (!saved) return saved;
    std::vector<StoredObject> merged;
    for (StoredObject& object : saved.value())
        if (!changes_.contains(object.id)) merged.push_back(std::move(object));
    for (const auto& [id, change] : changes_)
        if (change && change->entity == entity) merged.push_back(*change);
    // Unsaved objects were appended after the saved ones; for saved ids 1 and 3 with changes {2:
    // inserted, 3: deleted} the result is 1, 2.
    std::ranges::sort(merged, {}, &StoredObject::id);
    return merged;
}

StoreStatus ObjectContext::save() {
    if (changes_.empty()) return {};
    ChangeSet set;
    for (const auto& [id, change] : changes_) {
        if (change) set.written.push_back(*change);
        else set.deleted.push_back(id);
    }
    StoreStatus status = store_->apply(set);
    if (status) changes_.clear();
    return status;
}

}  // namespace store
