/*
 * Computes the MD5 hex of a file's data, either over the whole data or over three fixed-size
 * samples. BVDCFileDigest picks the pieces, and BVDCPiecesDigest reads them into one buffer and
 * hashes them as a single message.
 */
#include "framework/data/config/BVDCDigest.h"

#include "vi/com/util/md5/MD5.h"
#include "vi/vos/VBuffer.h"

namespace _tavin_framework {
namespace {

bool ReadAt(_tavin_vi::CVFile& file, uint64_t offset, uint8_t* into, uint32_t count) {
    // Offsets above INT32_MAX are refused, because Seek takes a signed 32-bit offset; the piece's
    // read then fails and the digest is 0.
    return offset <= INT32_MAX && file.Seek(int32_t(offset), 0) == int32_t(offset) && file.Read(into, count) == count;
}

}  // namespace

int BVDCFileDigest(_tavin_vi::CVFile& file, uint32_t dataStart, char out[33]) {
    const uint64_t length = file.GetLength();
    if (length <= dataStart) return 0;
    const uint64_t dataBytes = length - dataStart;
    if (dataBytes <= kBVDCWholeDigestLimit) {
        // Example: length 5000 and dataStart 100 give one piece of 4900 bytes starting at 100.
        const tagBVDCPiece whole = {dataStart, uint32_t(dataBytes)};
        return BVDCPiecesDigest(file, &whole, 1, out);
    }
    // Start, middle and end; offsets in 64 bits, as a file may come close to 4 GiB.
    const tagBVDCPiece samples[] = {{dataStart, kBVDCDigestSample},
                                    {length / 2, kBVDCDigestSample},
                                    {length - kBVDCDigestSample, kBVDCDigestSample}};
    // Example: length 3,000,000 and dataStart 100 give pieces at 100, 1,500,000 and 2,795,200, so
    // 614,400 bytes are hashed.
    return BVDCPiecesDigest(file, samples, 3, out);
}

int BVDCPiecesDigest(_tavin_vi::CVFile& file, const tagBVDCPiece* pieces, int pieceCount, char out[33]) {
    uint64_t messageBytes = 0;
    for (int k = 0; k < pieceCount; ++k) messageBytes += pieces[k].count;
    // Zero pieces or an empty total give 0, and so does a total too big for one buffer.
    if (messageBytes == 0 || messageBytes > UINT32_MAX) return 0;
    _tavin_vi::CVBuffer message;
    uint8_t* bytes = message.GetBuffer(uint32_t(messageBytes));
    if (!bytes) return 0;
    uint8_t* into = bytes;
    for (int k = 0; k < pieceCount; ++k) {
        if (!ReadAt(file, pieces[k].start, into, pieces[k].count)) return 0;
        into += pieces[k].count;
    }
    // Clearing the first character lets a hash that writes nothing be told apart from a successful
    // one.
    out[0] = 0;
    _tavin_vi::MD5().GetHexDigest(out, bytes, uint32_t(messageBytes));
    return out[0] ? 1 : 0;
}

}  // namespace _tavin_framework
