// Small XML reader on arbitrary UTF-16 text: never crashes, leaks or recurses without bound.
#include <cstdint>
#include <cstring>
#include <vector>

#include "vi/com/util/xml/VXml.h"

using namespace _tavin_vi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned short> units(size / 2 + 1, 0);
    std::memcpy(units.data(), data, size / 2 * 2);
    VXmlFree(VXmlParse(CVString(units.data())));
    return 0;
}
