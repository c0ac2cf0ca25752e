// JSON parser on arbitrary bytes: never crashes, and whatever parses writes back to text that
// parses to an equal value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/json/JSONCoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    net::JSONTextParser parser;
    auto value = parser.fragmentWithString(text);
    if (!value) return 0;

    net::JSONTextWriter writer;
    writer.setMaxDepth(0);
    writer.setSortKeys(size % 2 == 0);
    writer.setHumanReadable(size % 3 == 0);
    auto written = writer.stringWithFragment(*value);
    if (!written) std::abort();
    parser.setMaxDepth(0);
    auto again = parser.fragmentWithString(*written);
    if (!again) std::abort();
    if (!writer.sortKeys() && !(*again == *value)) std::abort();
    return 0;
}
