// JPEG decoder on arbitrary bytes: library errors fail the image and return, never exit.
#include <cstdint>
#include <vector>

#include "vi/com/gdi/VOSJpeg.h"
#include "vi/vos/VMem.h"

using namespace _tavin_vi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> input(data, data + size);
    int length = int(size);
    unsigned int width = 0, height = 0, bits = 0;
    CVMem::Deallocate(DecodeJpegFromMemory(input.data(), &length, &width, &height, &bits));
    return 0;
}
