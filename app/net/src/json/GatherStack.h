// The stack the JSON parser gathers a container's elements or members on until it closes.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace net {

// A vector cut down to what the parser does with it, for one reason: its push is always made in
// place in the caller. The parser pushes once per element and member, and a call per push (as a
// vector's out-of-line emplace_back makes, taking what it makes through memory) costs as much as
// reading a short number. Growing stays out of line.
template <typename T>
class GatherStack {
    static_assert(std::is_nothrow_move_constructible_v<T>, "growing moves the gathered items");

public:
    GatherStack() = default;
    GatherStack(const GatherStack&) = delete;
    GatherStack& operator=(const GatherStack&) = delete;
    ~GatherStack() { release(); }

    template <typename... Args>
    [[gnu::always_inline]] inline T& emplace(Args&&... args) {
        if (end_ == limit_) grow();
        T* made = std::construct_at(end_, std::forward<Args>(args)...);
        ++end_;
        return *made;
    }

    T& back() { return end_[-1]; }
    T* data() { return first_; }
    size_t size() const { return static_cast<size_t>(end_ - first_); }
    size_t capacityBytes() const { return static_cast<size_t>(limit_ - first_) * sizeof(T); }

    // Lets go of the items from size on.
    void shrinkTo(size_t size) {
        std::destroy(first_ + size, end_);
        end_ = first_ + size;
    }

    // Lets go of every item and of the memory.
    void release() {
        shrinkTo(0);
        if (first_) std::allocator<T>().deallocate(first_, static_cast<size_t>(limit_ - first_));
        first_ = end_ = limit_ = nullptr;
    }

private:
    [[gnu::noinline]] void grow() {
        const size_t capacity = first_ ? 2 * static_cast<size_t>(limit_ - first_) : 256;
        T* const moved = std::allocator<T>().allocate(capacity);
        const size_t count = size();
        for (size_t i = 0; i < count; ++i) {
            std::construct_at(moved + i, std::move(first_[i]));
            std::destroy_at(first_ + i);
        }
        if (first_) std::allocator<T>().deallocate(first_, static_cast<size_t>(limit_ - first_));
        first_ = moved;
        end_ = moved + count;
        limit_ = moved + capacity;
    }

    T* first_ = nullptr;
    T* end_ = nullptr;
    T* limit_ = nullptr;
};

}  // namespace net
