// What one removal takes off a map view's list of models (annotations, overlays): the models of
// the removal, the list's own references when the list itself is removed. The others are told by
// address in one pass over the list against one sorted array, where a hash set took a node a
// model and clearing thousands of models spent a good part of its time making and freeing them.
#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace sdk {

// `leaving` may be `list` itself. The result holds every model of `leaving`, nulls and models not
// listed included.
template <class Model>
std::vector<std::shared_ptr<Model>> takeLeaving(std::vector<std::shared_ptr<Model>>& list,
                                                const std::vector<std::shared_ptr<Model>>& leaving) {
    if (&leaving == &list) return std::exchange(list, {});
    std::vector<const Model*> addresses;
    addresses.reserve(leaving.size());
    for (const auto& model : leaving)
        if (model) addresses.push_back(model.get());
    std::sort(addresses.begin(), addresses.end());
    std::erase_if(list, [&](const std::shared_ptr<Model>& listed) {
        return std::binary_search(addresses.begin(), addresses.end(), listed.get());
    });
    return leaving;
}

}  // namespace sdk
