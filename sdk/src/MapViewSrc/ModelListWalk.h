// A frame's walk over a map view's list of models (annotations, overlays). The walk reads the
// list itself until a delegate is to be asked for a view: a delegate may change the list, so
// `holdList` first copies the list as it stands and the walk goes on over the copy. Models taken
// off the map meanwhile are told by `stillListed`, which the walk asks before each model and after
// each view it made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace sdk {

// Main thread only. `changes` counts every model added to or taken off `list`.
template <class Model>
class ModelListWalk {
public:
    using List = std::vector<std::shared_ptr<Model>>;

    ModelListWalk(const List& list, const uint64_t& changes)
        : list_(list), changes_(changes), walked_(&list), atStart_(changes), listedAt_(changes) {}
    ModelListWalk(const ModelListWalk&) = delete;
    ModelListWalk& operator=(const ModelListWalk&) = delete;

    size_t size() const { return walked_->size(); }
    // Good until the next `holdList`.
    const std::shared_ptr<Model>& operator[](size_t index) const { return (*walked_)[index]; }

    // Before a delegate is asked anything: from here on the walk goes over the list as it is now.
    void holdList() {
        if (walked_ == &held_) return;
        held_ = list_;
        walked_ = &held_;
    }
    // Whether the model is on the map's list now.
    bool stillListed(const Model* model) {
        if (changes_ == atStart_) return true;
        if (listedAt_ != changes_) {
            listed_.clear();
            for (const auto& m : list_) listed_.insert(m.get());
            listedAt_ = changes_;
        }
        return listed_.contains(model);
    }

private:
    const List& list_;
    const uint64_t& changes_;
    const List* walked_;
    List held_;
    const uint64_t atStart_;
    uint64_t listedAt_;
    std::unordered_set<const Model*> listed_;
};

}  // namespace sdk
