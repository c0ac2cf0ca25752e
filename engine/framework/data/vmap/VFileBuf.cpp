/*
 * Serves file bytes out of a window kept in memory, filling a new window only on a miss.
 */
#include "framework/data/vmap/VFileBuf.h"

#include "vi/vos/vsi/posix/VFile.h"

namespace _tavin_framework {

int CVFileBuf::Read(_tavin_vi::CVFile& file, uint32_t fileLength, uint32_t offset, const uint8_t*& out,
                    uint32_t& available) {
    out = nullptr;
    available = 0;
    if (offset >= fileLength) return 0;
    if (offset < start_ || offset >= end_) {
        // A miss at 3 MiB reads from 2 MiB to 4 MiB, or to the file's end.
        const uint32_t start = offset > kReachBefore ? offset - kReachBefore : 0;
        const uint64_t wanted = uint64_t(start) + kReachBefore + kReachAfter;
        const uint32_t end = wanted < fileLength ? uint32_t(wanted) : fileLength;
        // Emptied before the fill, so a failed read leaves no stale range.
        start_ = end_ = 0;
        uint8_t* window = buffer_.GetBuffer(end - start);
        if (!window || start > INT32_MAX || file.Seek(int32_t(start), 0) != int32_t(start) ||
            file.Read(window, end - start) != end - start)
            return 0;
        start_ = start;
        end_ = end;
    }
    out = buffer_.GetData() + (offset - start_);
    // Counts only to the window's end; a longer block needs another call.
    available = end_ - offset;
    return 1;
}

}  // namespace _tavin_framework
