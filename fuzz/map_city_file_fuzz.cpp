// The local city file reader on arbitrary files: a clean refusal or entities, never a read
// past a table, a window or a block. The input is the whole file; it is written to a scratch
// folder and probed at every level the header names, over blocks spread across its bounds.
#include <cstdint>
#include <cstdio>
#include <string>

#include "ScratchFolder.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/vmap/BVMDFrame.h"
#include "vi/vos/VGlobalInit.h"
#include "vi/vos/VMem.h"

using namespace _tavin_framework;

namespace {

const std::string& Folder() { return fuzzing::scratchFolder("map_city_file_fuzz"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = _tavin_vi::V_GlobalInit() == 1;
    if (!started) return 0;
    fuzzing::writeScratchFile(Folder() + "city.dat", data, size);

    _tavin_vi::CVBuffer buffer;
    CBVMDFrame frame;
    frame.Init(_tavin_vi::CVString(Folder().c_str()), 16, &buffer, nullptr);
    frame.SetEnabled(1);
    const _tavin_vi::CVString name("city");
    if (!frame.Open(name, 0)) return 0;
    const CBVMDInfo& info = frame.GetInfo();
    const int64_t width = int64_t(info.right) - info.left, height = int64_t(info.top) - info.bottom;
    for (int level = info.minLevel; level <= info.maxLevel && level <= info.minLevel + 24; ++level) {
        for (int k = 0; k < 5; ++k) {
            // A point inside the file at a fifth of the way along each axis, and its block.
            const int32_t x = int32_t(info.left + width * k / 5), y = int32_t(info.bottom + height * k / 5);
            const _tavin_vi::CVRect probe(x, y + 1, x + 1, y);
            CBVDBEntiy* entity = frame.ReadEntity(name, 0, level, probe);
            _tavin_vi::VDelete(entity);
            frame.ContainsBlock(name, 0, level, probe);
        }
    }
    return 0;
}
