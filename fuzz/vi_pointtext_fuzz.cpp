// Point geometry text on arbitrary bytes: never reads past the text, and a geometry that
// parses writes a text that parses to the same text again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vi/com/util/spatial/ComplexPt.h"

using namespace _tavin_vi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CComplexPt geometry;
    if (geometry.FromString(text.c_str()) != 1) return 0;
    CVString written;
    if (geometry.ToString(written) < 0) return 0;  // e.g. a line whose parts were all empty
    CComplexPt again;
    if (again.FromString(written) != 1) std::abort();
    CVString rewritten;
    again.ToString(rewritten);
    if (rewritten != written) std::abort();
    return 0;
}
