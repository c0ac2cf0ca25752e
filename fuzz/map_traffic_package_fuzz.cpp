// A traffic reply package streaming in, read the way the traffic store reads it: the package
// parser follows the growing reply piece by piece, and each part it completes is decoded as a
// tile record (geometry, then its own status block) into an entity of line layers. A clean
// refusal or lines, never a read past the reply or a part. Byte 0 picks how many tiles were
// asked for (1-256), byte 1 the size of the pieces; the rest is the reply.
#include <cstdint>
#include <vector>

#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/traffic/BVIDDataTMPEntity.h"
#include "framework/data/traffic/BVIDReplyPackage.h"

using namespace _tavin_framework;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int asked = 1 + data[0];
    const size_t piece = 1 + size_t(data[1]) * 64;
    const std::vector<uint8_t> reply(data + 2, data + size);  // exact size: overreads are caught

    _tavin_vi::CVArray<CBVDBID> ids;
    for (int i = 0; i < asked; ++i) {
        CBVDBID id;
        id.dataType = kBVDataTypeTraffic;
        id.index[1] = uint32_t(i);
        ids.Add(id);
    }
    CBVIDReplyPackage package;
    package.SetRequest(ids);
    for (size_t received = 0; received < reply.size();) {
        received = received + piece < reply.size() ? received + piece : reply.size();
        package.Parse(reply.data(), uint32_t(received));
        for (int i = package.GetPreviousCount(); i < package.GetCompleteCount(); ++i) {
            // The part alone, in a buffer of its own size, as the store keeps it.
            const std::vector<uint8_t> part(reply.data() + package.GetPartStart(i),
                                            reply.data() + package.GetPartStart(i) + package.GetPartLength(i));
            CBVIDDataTMPEntity tile;
            if (tile.ParseGeometry(part.data(), uint32_t(part.size())) != 0) continue;
            if (tile.ApplyStatus(part.data(), uint32_t(part.size())) != 0) continue;
            CBVDBEntiy entity;
            tile.AddLayersTo(entity);
        }
    }
    return 0;
}
