#include "vi/com/datastorage/VDataStorageKey.h"

#include <cstring>

#include "vi/com/util/md5/MD5.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

bool MakeStoredKey(const _tavin_vi::CVString& key, unsigned short (&out)[kGridKeyUnits]) {
    std::memset(out, 0, sizeof out);
    const int length = key.GetLength();
    if (length < 1) return false;
    const unsigned short* units = key.GetBuffer();
    if (length < kGridKeyUnits) {
        std::memcpy(out, units, size_t(length) * sizeof(unsigned short));
        return true;
    }
    const uint32_t byteCount = uint32_t(length) * 2;
    auto* bytes = static_cast<unsigned char*>(_tavin_vi::CVMem::Allocate(byteCount, V_FILE_LINE));
    if (!bytes) return false;
    for (int i = 0; i < length; ++i) {
        bytes[2 * i] = static_cast<unsigned char>(units[i]);
        bytes[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
    }
    char hex[33] = {};
    _tavin_vi::MD5().GetHexDigest(hex, bytes, byteCount);
    _tavin_vi::CVMem::Deallocate(bytes);
    for (int i = 0; i < 16; ++i)
        out[i] = static_cast<unsigned short>(static_cast<unsigned char>(hex[2 * i]) |
                                             static_cast<unsigned char>(hex[2 * i + 1]) << 8);
    return true;
}

}  // namespace _tavin_framework
