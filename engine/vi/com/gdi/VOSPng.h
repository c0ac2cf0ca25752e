// PNG decoding of in-memory data with libpng.
#pragma once

#include <cstddef>

#include "vi/com/gdi/GDI_Bitmap.h"

namespace _tavin_vi {

// The bytes handed to libpng's read callback; reads never go past size.
struct PngSource {
    const unsigned char* bytes;
    size_t size;
    size_t position;
};

// Packed rows of R, G, B (and A when the image has alpha), 8 bits each, top row first;
// free with CVMem::Deallocate. *size holds the input byte count on entry and the buffer
// size on return; depth receives 24 or 32. Null for damaged or truncated data, images
// over GDI_MaxImagePixels, or exhausted memory.
unsigned char* DecodePngFromMemory(const unsigned char* bytes, unsigned int* size, unsigned int* width,
                                   unsigned int* height, unsigned int* depth);

// A 32-bit bitmap (words 0xFF000000 | R << 16 | G << 8 | B) with, when the image has alpha
// or tRNS transparency, an alpha plane. Samples are those of the packed decoder: grey of 1,
// 2 or 4 bits scaled to 0-255, 16-bit samples cut to their high byte. *size holds the input
// byte count on entry and the byte size of the decoded pixel block on return. Null for
// damaged or truncated data, 16-bit colour (48 or 64 bits a pixel), interlaced images other
// than 8-bit palette or grey, images wider than the record allows or over GDI_MaxImagePixels.
GDI_Bitmap* DecodePngToBitmap(const unsigned char* bytes, unsigned int* size);

}  // namespace _tavin_vi
