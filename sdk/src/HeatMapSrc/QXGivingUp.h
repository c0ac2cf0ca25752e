// Work over all of a heat map's nodes (its index, maxima and cell sums) looks at the heat map's
// obsolete flag now and then: a map view that goes waits for the job its queue is running, and
// the main thread must not wait out a whole index of a million nodes for a heat map nobody sees.
#pragma once

#include <atomic>
#include <cstddef>

namespace sdk {

// Whether work at node number `node` (counted from 0) gives up: the flag, when given, is read
// every 65536 nodes, from the first on.
inline bool givesUpAt(size_t node, const std::atomic<bool>* obsolete) {
    return obsolete && (node & 0xFFFF) == 0 && obsolete->load(std::memory_order_relaxed);
}

}  // namespace sdk
