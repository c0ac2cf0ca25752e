// A read-ahead window over one open file: a block read inside the window needs no file
// access, and one seek and one read fill a new window of up to 2 MiB around a miss.
#pragma once

#include <cstdint>

#include "vi/vos/VBuffer.h"

namespace _tavin_vi {
class CVFile;
}

namespace _tavin_framework {

// Owned by one reader and used on its thread. Forget it when the file changes.
class CVFileBuf {
public:
    static constexpr uint32_t kReachBefore = 1u << 20;
    static constexpr uint32_t kReachAfter = 1u << 20;

    // A pointer to the bytes at offset and how many follow it in the window; a miss reads a
    // new window from offset - 1 MiB (0 at the start) to 2 MiB further or the file's end.
    // 0 for an offset at or past fileLength, a failed seek or a short read (the window is
    // then empty).
    int Read(_tavin_vi::CVFile& file, uint32_t fileLength, uint32_t offset, const uint8_t*& out, uint32_t& available);
    void Reset() { start_ = end_ = 0; }

private:
    _tavin_vi::CVBuffer buffer_;
    uint32_t start_ = 0;
    uint32_t end_ = 0;
};

}  // namespace _tavin_framework
