// The data block wrapper that the temporary store and the city files share: a 16-byte header
// {u32 stamp, u32 format 1000, u32 unpacked length L, u32 packed length P} and a payload of P
// zlib bytes (P != 0) or L stored bytes holding one entity block.
#pragma once

#include <cstdint>

#include "vi/vos/VBuffer.h"

namespace _tavin_framework {

class CBVDBEntiy;

struct tagBVMDBlockHeader {
    static constexpr uint32_t kSize = 16;
    static constexpr uint32_t kFormat = 1000;
    // No entity block is anywhere near this; a larger L is damage and must not size a buffer.
    static constexpr uint32_t kMaxUnpacked = 16u << 20;

    uint32_t stamp = 0;
    uint32_t format = 0;
    uint32_t unpacked = 0;
    uint32_t packed = 0;

    uint32_t PayloadLength() const { return packed ? packed : unpacked; }
};

enum class BVMDBlockCheck {
    kGood,
    kShort,      // fewer than 16 bytes
    kBadFormat,  // the format word is not 1000
    kBadLength,  // L = 0, L above the cap, or P >= L
};

// Reads and checks the header of the first length bytes of bytes.
BVMDBlockCheck BVMDReadBlockHeader(const uint8_t* bytes, uint32_t length, tagBVMDBlockHeader& out);
// The header of a whole record of length bytes, whose payload must be all there (kShort).
BVMDBlockCheck BVMDCheckRecord(const uint8_t* bytes, uint32_t length, tagBVMDBlockHeader& out);

// What one part of a unit batch reply asks of the store.
enum class BVMDReplyPart {
    kRecord,     // a data record (at least a header, format 1000): stored
    kUnchanged,  // -2: the held record is stamped with the current version
    kNoData,     // -1: the one-byte marker is stored
    kSkipped,    // anything else
};
BVMDReplyPart BVMDReplyPartOf(const uint8_t* part, int32_t length);
// The one-byte record of a block without data.
inline bool BVMDIsNoDataRecord(const uint8_t* bytes, uint32_t length) { return length == 1 && bytes[0] == 0; }

// Decodes the payload (at least header.PayloadLength() bytes at payload) into entity: stored
// bytes are read in place, packed ones inflated into scratch and required to give exactly L
// bytes; the entity block must use all L bytes. 1, or 0 with the entity cleared. Any
// identifier the caller set on the entity stays.
int BVMDDecodeBlock(const tagBVMDBlockHeader& header, const uint8_t* payload, CBVDBEntiy& entity,
                    _tavin_vi::CVBuffer& scratch);

}  // namespace _tavin_framework
