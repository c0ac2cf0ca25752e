// The key a data store keeps for a caller's key: short keys as they are, long ones as
// their digest, so every stored key fits the 32-unit key field with its terminator.
#pragma once

#include "vi/com/datastorage/GridDataEntry.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// A key of fewer than 32 units is copied. A longer one becomes the MD5 of its UTF-16LE
// bytes as 32 lower-case hexadecimal characters packed two per unit (first character
// in the low byte): 16 units. Held in place, since every keyed call of a store makes one.
class CStoredKey {
public:
    explicit CStoredKey(const _tavin_vi::CVString& key);

    // false for an empty key (or when the digest's scratch block could not be had).
    bool IsValid() const { return length_ > 0; }
    // Zero-terminated and zero-padded.
    const unsigned short* Units() const { return units_; }
    int Length() const { return length_; }

private:
    unsigned short units_[kGridKeyUnits];
    int length_ = 0;
};

}  // namespace _tavin_framework
