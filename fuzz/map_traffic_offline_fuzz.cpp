// The offline traffic file reader on arbitrary files: a clean refusal or tile records, never
// a read past the file, its rows or its offset table. The input is the whole file; it is
// written to a scratch folder as city 1's file, opened, and probed at tiles of every row its
// header names (the first, the last and one past the last of each row), each record found
// decoded as the traffic store would.
#include <cstdint>
#include <cstdio>
#include <string>

#include "ScratchFolder.h"
#include "framework/data/geo/BVDBBytes.h"
#include "framework/data/traffic/BVIDDataTMPEntity.h"
#include "framework/data/traffic/BVIDOfflineFile.h"
#include "vi/vos/VGlobalInit.h"
#include "vi/vos/VMem.h"

using namespace _tavin_framework;

namespace {

const std::string& Folder() { return fuzzing::scratchFolder("map_traffic_offline_fuzz"); }

void Probe(CTrafficOfflineDataFileReader& reader, int level, int64_t x, int64_t y) {
    const std::string key = std::to_string(level) + "_" + std::to_string(x) + "_" + std::to_string(y);
    uint8_t* record = nullptr;
    int length = 0;
    if (!reader.ReadBlock(_tavin_vi::CVString(key.c_str()), &record, &length)) return;
    CBVIDDataTMPEntity tile;
    tile.ParseGeometry(record, uint32_t(length));
    _tavin_vi::CVMem::Deallocate(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = _tavin_vi::V_GlobalInit() == 1;
    if (!started) return 0;
    fuzzing::writeScratchFile(Folder() + "1.dat_svc", data, size);

    CTrafficOfflineDataFileReader reader;
    if (!reader.Open(_tavin_vi::CVString(Folder().c_str()), 1)) return 0;
    const _OfflineFileHeader_& header = reader.Header();
    for (uint32_t r = 0; r < header.rowCount && r < _OfflineFileHeader_::kMaxRows; ++r) {
        // The row table as the file has it: x0, y0, spans.
        const uint8_t* row = data + _OfflineFileHeader_::kSize + r * _OfflineFileHeader_::kRowSize;
        const int64_t x0 = BVReadU16(row), y0 = BVReadU16(row + 2);
        const int64_t spanX = BVReadU16(row + 4), spanY = BVReadU16(row + 6);
        const int level = header.firstLevel + int(r);
        Probe(reader, level, x0, y0);
        Probe(reader, level, x0 + spanX - 1, y0 + spanY - 1);
        Probe(reader, level, x0 + spanX, y0);
    }
    return 0;
}
