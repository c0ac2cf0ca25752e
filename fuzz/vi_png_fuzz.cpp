// Both PNG decoders on arbitrary bytes: a clean null or an image, never a read past the data.
#include <cstdint>
#include <vector>

#include "vi/com/gdi/VOSPng.h"
#include "vi/vos/VMem.h"

#ifdef MIRAVEL_LIBFUZZER
#include "PngMutator.h"

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    return pngfuzz::MutatePng(data, size, maxSize, seed);
}
#endif

using namespace _tavin_vi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> input(data, data + size);
    unsigned int length = unsigned(size);
    GDI_DeleteBitmap(DecodePngToBitmap(input.data(), &length));
    unsigned int width = 0, height = 0, depth = 0;
    length = unsigned(size);
    CVMem::Deallocate(DecodePngFromMemory(input.data(), &length, &width, &height, &depth));
    return 0;
}
