// Moving one element of a list to another place.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace shell {

// Takes the element at `from` out and puts it at `to` (at the end when `to`
// is not below the shortened size). Equal indices, or a `from` outside the
// list, leave it unchanged.
template <class T>
void moveObjectFromIndex(std::vector<T>& items, size_t from, size_t to) {
    if (from == to || from >= items.size()) return;
    T moved = std::move(items[from]);
    items.erase(items.begin() + std::ptrdiff_t(from));
    if (to < items.size())
        items.insert(items.begin() + std::ptrdiff_t(to), std::move(moved));
    else
        items.push_back(std::move(moved));
}

}  // namespace shell
