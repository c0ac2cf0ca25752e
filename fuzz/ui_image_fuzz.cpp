// The view layer's PNG and JPEG decoders on arbitrary bytes, whole and shrunk: a clean null or
// a surface, never a read past the data, never an exit from a library error.
#include <cairo.h>

#include <cstdint>
#include <span>
#include <vector>

#include "draw/ImageDecoders.h"

#ifdef MIRAVEL_LIBFUZZER
#include "PngMutator.h"

// PNG inputs keep their checksums; JPEG ones get libFuzzer's own mutations.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    return pngfuzz::MutatePng(data, size, maxSize, seed);
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> input(data, data + size);
    // Whole, and shrunk as rows are read (a bound of pixels the picture may well pass).
    for (auto decode : {ui::image_decoders::decodePng, ui::image_decoders::decodeJpeg})
        for (const uint64_t mostPixels : {ui::image_decoders::kMaxImagePixels, uint64_t{4096}})
            if (cairo_surface_t* surface = decode(std::span<const uint8_t>(input), mostPixels))
                cairo_surface_destroy(surface);
    return 0;
}
