/*
 * Builds the fixed-size key a store keeps. Keys shorter than kGridKeyUnits are copied into the
 * zeroed array; longer ones are hashed, and their hex digest is packed into 16 units.
 */
#include "vi/com/datastorage/VDataStorageKey.h"

#include <cstring>

#include "vi/com/util/md5/MD5.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

CStoredKey::CStoredKey(const _tavin_vi::CVString& key) {
    // Zeroing first gives every result its terminator and padding, and leaves length_ at 0
    // (invalid) on any early return.
    std::memset(units_, 0, sizeof units_);
    const int length = key.GetLength();
    if (length < 1) return;
    const unsigned short* units = key.GetBuffer();
    if (length < kGridKeyUnits) {
        std::memcpy(units_, units, size_t(length) * sizeof(unsigned short));
        // The key ends at its first zero unit, as a zero-terminated key does.
        while (units_[length_]) ++length_;
        return;
    }
    const uint32_t byteCount = uint32_t(length) * 2;
    auto* bytes = static_cast<unsigned char*>(_tavin_vi::CVMem::Allocate(byteCount, V_FILE_LINE));
    if (!bytes) return;
    // Each unit is written low byte first, so the digest does not depend on the host's byte order.
    // A 40-unit key hashes 80 bytes.
    for (int i = 0; i < length; ++i) {
        bytes[2 * i] = static_cast<unsigned char>(units[i]);
        bytes[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
    }
    char hex[33] = {};
    _tavin_vi::MD5().GetHexDigest(hex, bytes, byteCount);
    _tavin_vi::CVMem::Deallocate(bytes);
    for (int i = 0; i < 16; ++i)
        units_[i] = static_cast<unsigned short>(static_cast<unsigned char>(hex[2 * i]) |
                                                static_cast<unsigned char>(hex[2 * i + 1]) << 8);
    length_ = 16;
}

}  // namespace _tavin_framework
