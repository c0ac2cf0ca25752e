// The data block wrapper's payloads: packed ones must inflate to exactly their unpacked
// length, and a payload that fails leaves nothing behind for the next one on the thread.
#include <gtest/gtest.h>
#include <zlib.h>

#include "DataTestSupport.h"
#include "EntityFingerprint.h"
#include "framework/data/vmap/BVMDDataBlock.h"

using namespace _tavin_framework;
using datatest::BlockWriter;
using datatest::Bytes;
using datatest::LineRecord;

namespace {

Bytes Packed(const Bytes& block) {
    Bytes out(compressBound(uLong(block.size())));
    uLongf length = uLongf(out.size());
    EXPECT_EQ(compress2(out.data(), &length, block.data(), uLong(block.size()), 9), Z_OK);
    out.resize(length);
    return out;
}

// The entity a payload decodes to, as a fingerprint; "" when it does not decode.
std::string DecodeWith(uint32_t unpacked, const Bytes& payload, bool packed) {
    tagBVMDBlockHeader header;
    header.format = tagBVMDBlockHeader::kFormat;
    header.unpacked = unpacked;
    header.packed = packed ? uint32_t(payload.size()) : 0;
    CBVDBEntiy entity;
    _tavin_vi::CVBuffer scratch;
    if (!BVMDDecodeBlock(header, payload.data(), entity, scratch)) return "";
    return datatest::Fingerprint(entity);
}

}  // namespace

TEST(DataBlock, PackedPayloadsInflateToExactlyTheirLengthOneAfterAnother) {
    const Bytes block = BlockWriter({{4, {{1, {LineRecord(0x80, {{0, 0}, {40, 7}, {90, 3}})}}}},
                                     {7, {{2, {LineRecord(0x80, {{0, 0}, {10, 0}, {10, 10}})}}}}})
                            .Build();
    const uint32_t length = uint32_t(block.size());
    const Bytes packed = Packed(block);
    const std::string want = DecodeWith(length, block, false);
    ASSERT_NE(want, "");

    Bytes cut(packed.begin(), packed.end() - 5);
    Bytes bent = packed;
    bent[packed.size() / 2] ^= 0x5A;
    Bytes trailing = packed;
    trailing.insert(trailing.end(), {1, 2, 3, 4});
    struct Case {
        const char* what;
        uint32_t unpacked;
        const Bytes* payload;
        bool decodes;
    };
    // Each failure is followed by a sound payload: the inflate state a failure leaves must
    // not reach the next block.
    const Case cases[] = {
        {"whole", length, &packed, true},
        {"cut short", length, &cut, false},
        {"whole", length, &packed, true},
        {"more than its length", length - 1, &packed, false},
        {"whole", length, &packed, true},
        {"less than its length", length + 1, &packed, false},
        {"whole", length, &packed, true},
        {"damaged", length, &bent, false},
        {"whole", length, &packed, true},
        {"bytes after the stream's end", length, &trailing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeWith(c.unpacked, *c.payload, true), c.decodes ? want : "");
    }
}
