// Engine gzip reader on arbitrary bytes: never crashes or reads past the input; a success
// always ends its output with a zero byte.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vi/com/util/gzip/GZipHelper.h"
#include "vi/vos/VMem.h"

using namespace _tavin_vi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> input(data, data + size);  // exact-size copy for the sanitizer
    unsigned char* out = nullptr;
    unsigned int length = 0;
    if (!GZipHelper::Decompress(input.data(), unsigned(input.size()), &out, &length)) return 0;
    if (out[length] != 0) std::abort();
    CVMem::Deallocate(out);
    return 0;
}
