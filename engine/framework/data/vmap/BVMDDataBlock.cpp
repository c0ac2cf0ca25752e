#include "framework/data/vmap/BVMDDataBlock.h"

#include <zlib.h>

#include "framework/data/geo/BVDBBytes.h"
#include "framework/data/geo/BVDBEntiy.h"

namespace _tavin_framework {
namespace {

// One zlib stream a thread, set up once and reset for every payload: setting a stream up
// (its state allocated, and the window a stream that does not finish at once allocates and
// fills) cost about as much as inflating a small block.
class PayloadInflater {
public:
    PayloadInflater() = default;
    PayloadInflater(const PayloadInflater&) = delete;
    PayloadInflater& operator=(const PayloadInflater&) = delete;
    ~PayloadInflater() {
        if (ready_) inflateEnd(&stream_);
    }

    // True when the packed bytes are one whole zlib stream of exactly unpacked bytes (bytes
    // after its end are not looked at), as zlib's one-shot uncompress judges it.
    bool Inflate(const uint8_t* packed, uint32_t packedLength, uint8_t* out, uint32_t unpacked) {
        if (!ready_) {
            stream_ = z_stream{};
            ready_ = inflateInit(&stream_) == Z_OK;
            if (!ready_) return false;
        } else if (inflateReset(&stream_) != Z_OK) {
            return false;
        }
        stream_.next_in = const_cast<Bytef*>(packed);
        stream_.avail_in = packedLength;
        stream_.next_out = out;
        stream_.avail_out = unpacked;
        return inflate(&stream_, Z_FINISH) == Z_STREAM_END && stream_.total_out == unpacked;
    }

private:
    z_stream stream_{};
    bool ready_ = false;
};

thread_local PayloadInflater t_inflater;

}  // namespace

BVMDBlockCheck BVMDReadBlockHeader(const uint8_t* bytes, uint32_t length, tagBVMDBlockHeader& out) {
    if (!bytes || length < tagBVMDBlockHeader::kSize) return BVMDBlockCheck::kShort;
    out.stamp = BVReadU32(bytes);
    out.format = BVReadU32(bytes + 4);
    out.unpacked = BVReadU32(bytes + 8);
    out.packed = BVReadU32(bytes + 12);
    if (out.format != tagBVMDBlockHeader::kFormat) return BVMDBlockCheck::kBadFormat;
    if (out.unpacked == 0 || out.unpacked > tagBVMDBlockHeader::kMaxUnpacked) return BVMDBlockCheck::kBadLength;
    if (out.packed != 0 && out.packed >= out.unpacked) return BVMDBlockCheck::kBadLength;
    return BVMDBlockCheck::kGood;
}

BVMDBlockCheck BVMDCheckRecord(const uint8_t* bytes, uint32_t length, tagBVMDBlockHeader& out) {
    const BVMDBlockCheck check = BVMDReadBlockHeader(bytes, length, out);
    if (check != BVMDBlockCheck::kGood) return check;
    const uint64_t needed = uint64_t(tagBVMDBlockHeader::kSize) + out.PayloadLength();
    return needed <= length ? BVMDBlockCheck::kGood : BVMDBlockCheck::kShort;
}

BVMDReplyPart BVMDReplyPartOf(const uint8_t* part, int32_t length) {
    if (length == -1) return BVMDReplyPart::kNoData;
    if (length == -2) return BVMDReplyPart::kUnchanged;
    // The format word is read only where a whole header is.
    if (part && length >= int32_t(tagBVMDBlockHeader::kSize) && BVReadU32(part + 4) == tagBVMDBlockHeader::kFormat)
        return BVMDReplyPart::kRecord;
    return BVMDReplyPart::kSkipped;
}

int BVMDDecodeBlock(const tagBVMDBlockHeader& header, const uint8_t* payload, CBVDBEntiy& entity,
                    _tavin_vi::CVBuffer& scratch) {
    const uint8_t* block = payload;
    if (header.packed != 0) {
        uint8_t* out = scratch.GetBuffer(header.unpacked);
        if (!out || !t_inflater.Inflate(payload, header.packed, out, header.unpacked)) {
            entity.Clear();
            return 0;
        }
        block = out;
    }
    return entity.Read(block, header.unpacked, tagBVMDBlockHeader::kFormat) == int(header.unpacked) ? 1 : 0;
}

}  // namespace _tavin_framework
