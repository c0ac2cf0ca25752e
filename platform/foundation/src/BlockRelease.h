// Letting go of the many texts and blocks a container holds, as it is freed.
#pragma once

#include "foundation/ValueText.h"

#include <cstdint>

namespace foundation {

// Holders of one block in a row change its count once.
class BlockRelease {
public:
    BlockRelease() = default;
    BlockRelease(const BlockRelease&) = delete;
    BlockRelease& operator=(const BlockRelease&) = delete;
    ~BlockRelease() { flush(); }

    // Leaves text empty.
    void add(ValueText& text) noexcept;
    // A container's hold on the block its members are in.
    void add(ValueBlock* block) noexcept {
        if (block != block_) {
            flush();
            block_ = block;
        }
        ++count_;
    }

private:
    void flush() noexcept;

    ValueBlock* block_ = nullptr;
    int64_t count_ = 0;
};

}  // namespace foundation
