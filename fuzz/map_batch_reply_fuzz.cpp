// A unit batch reply streaming in, read the way the vector-map temporary store reads it: the
// tracker follows the growing reply piece by piece, each part it completes is judged, and a
// data record is checked and decoded as the store would read it back. A clean refusal or an
// entity, never a read past the reply or a record. Byte 0 picks how many identifiers were
// asked for (1-256), byte 1 the size of the pieces; the rest is the reply.
#include <cstdint>
#include <vector>

#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/vmap/BVMDBatchTracker.h"
#include "framework/data/vmap/BVMDDataBlock.h"

using namespace _tavin_framework;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int asked = 1 + data[0];
    const size_t piece = 1 + size_t(data[1]) * 64;
    const std::vector<uint8_t> reply(data + 2, data + size);  // exact size: overreads are caught

    _tavin_vi::CVArray<CBVDBID> ids;
    for (int i = 0; i < asked; ++i) {
        CBVDBID id;
        id.indexKind = 4;
        id.index[3] = uint32_t(i);
        ids.Add(id);
    }
    CBVMDBatchTracker tracker;
    tracker.SetRequest(ids, asked);
    CBVDBEntiy entity;
    _tavin_vi::CVBuffer scratch;
    for (size_t received = 0; received < reply.size();) {
        received = received + piece < reply.size() ? received + piece : reply.size();
        tracker.Parse(reply.data(), uint32_t(received));
        if (!tracker.HasNewParts()) continue;
        for (int i = tracker.GetPreviousCount(); i < tracker.GetCompleteCount(); ++i) {
            const int32_t length = tracker.GetPartLength(i);
            const uint8_t* part = length > 0 ? reply.data() + tracker.GetPartOffset(i) : nullptr;
            if (BVMDReplyPartOf(part, length) != BVMDReplyPart::kRecord) continue;
            tagBVMDBlockHeader header;
            if (BVMDCheckRecord(part, uint32_t(length), header) != BVMDBlockCheck::kGood) continue;
            entity.SetID(ids[i]);
            BVMDDecodeBlock(header, part + tagBVMDBlockHeader::kSize, entity, scratch);
        }
    }
    return 0;
}
