// Little-endian reads of outside bytes for the pack and style file readers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/data/geo/BVDBBytes.h"

namespace _tavin_framework {

// Reads fields from a span of bytes in order. A read past the end fails the cursor for
// good (that and every later read give 0); check Ok() once after a run of fields.
class CStyleByteCursor {
public:
    CStyleByteCursor(const uint8_t* bytes, size_t size, size_t offset = 0)
        : bytes_(bytes), size_(size), pos_(offset), failed_(offset > size) {}

    uint8_t U8() { return Need(1) ? bytes_[pos_++] : 0; }
    uint16_t U16() {
        if (!Need(2)) return 0;
        pos_ += 2;
        return BVReadU16(bytes_ + pos_ - 2);
    }
    uint32_t U32() {
        if (!Need(4)) return 0;
        pos_ += 4;
        return BVReadU32(bytes_ + pos_ - 4);
    }
    // Moves over n bytes; false (and failed) when they are not all there.
    bool Skip(size_t n) {
        if (!Need(n)) return false;
        pos_ += n;
        return true;
    }

    bool Ok() const { return !failed_; }
    size_t Offset() const { return pos_; }
    size_t Remaining() const { return failed_ ? 0 : size_ - pos_; }

private:
    bool Need(size_t n) {  // n > size - pos, never pos + n > size (overflow)
        if (failed_ || n > size_ - pos_) failed_ = true;
        return !failed_;
    }

    const uint8_t* bytes_;
    size_t size_;
    size_t pos_;
    bool failed_;
};

}  // namespace _tavin_framework
