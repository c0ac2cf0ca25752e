// Typed record from arbitrary UTF-16 JSON text: never crashes, and what it writes reads back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vi/vos/VBundle.h"
#include "vi/vos/vbase/VCMMap.h"

using namespace _tavin_vi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int tables = CVCMMap::Init();
    (void)tables;
    // Reserves one unit beyond the input's byte pairs, left zero, so the text always ends in a
    // terminator. An odd final byte is dropped.
    std::vector<unsigned short> units(size / 2 + 1, 0);
    std::memcpy(units.data(), data, size / 2 * 2);
    CVBundle bundle;
    if (!bundle.InitWithString(CVString(units.data()))) return 0;
    CVString json;
    bundle.SerializeToString(json);
    CVBundle back;
    if (!back.InitWithString(json)) std::abort();
    CVBundle copy(back);
    CVString again;
    copy.SerializeToString(again);
    // Checks the copy constructor: the copy must serialize to the same length as the first round
    // trip.
    if (again.GetLength() != json.GetLength()) std::abort();
    return 0;
}
