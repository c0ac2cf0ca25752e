// JPEG decoding of in-memory JFIF data with libjpeg.
#pragma once

namespace _tavin_vi {

// Packed rows of output components per pixel (3, RGB, for gray and YCbCr sources), top
// row first; free with CVMem::Deallocate. *size holds the input byte count on entry and
// the buffer size on return. Null for data without the JFIF signature, RGB-coded data,
// images over GDI_MaxImagePixels, data that is damaged or ends early, or exhausted memory.
unsigned char* DecodeJpegFromMemory(const unsigned char* bytes, int* size, unsigned int* width, unsigned int* height,
                                    unsigned int* bitsPerPixel);

}  // namespace _tavin_vi
