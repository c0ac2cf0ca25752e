// The binary style file reader on arbitrary bytes: a refused file, or one whose every lookup
// stays inside its bytes. The first byte picks the style file index (bits 0-1, the image
// folder), the mode (bits 2-3), the dpi (bit 4) and the scale (bits 5-7); the rest is the
// file. Lookups ask the city's style ids at every level for every kind and a few others.
#include <cstdint>

#include "framework/map/style/StyleFile.h"
#include "vi/vos/VGlobalInit.h"

using namespace _tavin_framework;

namespace {

const uint32_t kIds[] = {10,   11,   12,   13,   20,   21,   30,   31,   1001, 1002, 1003, 1004, 1010, 1101,
                         1102, 2001, 2002, 3001, 3002, 3003, 3010, 4001, 4002, 4003, 4004, 4010, 4101, 4102,
                         5001, 5002, 5003, 5004, 5005, 5006, 5007, 5010, 5011, 5012, 5013, 5020, 6001, 6002};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = _tavin_vi::V_GlobalInit() == 1;
    if (!started || size < 1) return 0;
    const uint8_t selector = data[0];
    const tagStyleFileSettings settings{selector & 3, (selector >> 2) & 3, selector & 16 ? 320 : 160,
                                        1.0f + 0.5f * float(selector >> 5)};
    CStyleFile file;
    if (!file.Parse(data + 1, size - 1, settings)) return 0;
    for (int level = 0; level <= file.GetLevelCount() && level <= 24; ++level)
        for (const uint32_t id : kIds)
            for (const uint32_t kind : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 0xFFFFFFFFu}) file.Find(id, level, kind);
    return 0;
}
