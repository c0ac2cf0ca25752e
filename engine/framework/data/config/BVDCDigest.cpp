#include "framework/data/config/BVDCDigest.h"

#include "vi/com/util/md5/MD5.h"
#include "vi/vos/VBuffer.h"

namespace _tavin_framework {
namespace {

bool ReadAt(_tavin_vi::CVFile& file, uint64_t offset, uint8_t* into, uint32_t count) {
    return offset <= INT32_MAX && file.Seek(int32_t(offset), 0) == int32_t(offset) && file.Read(into, count) == count;
}

}  // namespace

int BVDCFileDigest(_tavin_vi::CVFile& file, uint32_t dataStart, char out[33]) {
    const uint64_t length = file.GetLength();
    if (length <= dataStart) return 0;
    const uint64_t dataBytes = length - dataStart;
    const bool whole = dataBytes <= kBVDCWholeDigestLimit;
    const uint32_t messageBytes = whole ? uint32_t(dataBytes) : 3 * kBVDCDigestSample;
    _tavin_vi::CVBuffer message;
    uint8_t* bytes = message.GetBuffer(messageBytes);
    if (!bytes) return 0;
    if (whole) {
        if (!ReadAt(file, dataStart, bytes, messageBytes)) return 0;
    } else {
        // Start, middle and end; offsets in 64 bits, as a file may come close to 4 GiB.
        const uint64_t starts[] = {dataStart, length / 2, length - kBVDCDigestSample};
        for (int k = 0; k < 3; ++k)
            if (!ReadAt(file, starts[k], bytes + k * kBVDCDigestSample, kBVDCDigestSample)) return 0;
    }
    out[0] = 0;
    _tavin_vi::MD5().GetHexDigest(out, bytes, messageBytes);
    return out[0] ? 1 : 0;
}

}  // namespace _tavin_framework
