// A frame's walk over a map view's list of models (annotations, overlays), in order from the first.
// The walk reads the list itself until a delegate is to be asked for a view: a delegate may change
// the list, so `holdList` first copies the models still to be walked as they stand and the walk
// goes on over the copy (the rest only: a line made at the end of forty thousand copied them all
// every frame). Models taken off the map meanwhile are told by `stillListed`, which the walk asks
// before each model and after each view it made.
#pragma once

#include <algorithm>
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

    size_t size() const { return heldFrom_ + walked_->size(); }
    // Good until the next `holdList`; once the list is held, for indices from where it was held.
    const std::shared_ptr<Model>& operator[](size_t index) const { return (*walked_)[index - heldFrom_]; }

    // Before a delegate is asked anything about the model at `index`: from here on the walk goes
    // over the models from there on as they are now.
    void holdList(size_t index) {
        if (walked_ == &held_) return;
        heldFrom_ = std::min(index, list_.size());
        held_.assign(list_.begin() + ptrdiff_t(heldFrom_), list_.end());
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
    size_t heldFrom_ = 0;   // the index of held_'s first model
    const uint64_t atStart_;
    uint64_t listedAt_;
    std::unordered_set<const Model*> listed_;
};

}  // namespace sdk
