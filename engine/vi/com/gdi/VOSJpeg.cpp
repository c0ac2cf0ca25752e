// libjpeg's default error handler ends the process; ours jumps back here and the image
// fails instead. Nothing in the frames between setjmp and a jump needs destroying. The pixels,
// bytes, scans and memory of a decode are bounded by the rules every JPEG decoder of the program
// shares (formats/JpegGuard.h), which also end it where the scan data runs out.
#include "vi/com/gdi/VOSJpeg.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "formats/JpegGuard.h"
#include "vi/com/gdi/GDI_Bitmap.h"
#include "vi/vos/VMem.h"

namespace _tavin_vi {

namespace {

struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

[[noreturn]] void FailDecode(j_common_ptr decoder) { longjmp(reinterpret_cast<JpegErrors*>(decoder->err)->jump, 1); }

// Messages stay quiet; bytes that end before the end marker fail the image, stricter than the
// shared rule, which fails blocks whose data ran out (a grey-filled image).
void OnMessage(j_common_ptr decoder, int level) {
    if (level < 0 && decoder->err->msg_code == JWRN_JPEG_EOF) FailDecode(decoder);
}

bool HasJfifSignature(const unsigned char* bytes, int size) {
    return size >= 10 && bytes[0] == 0xFF && bytes[1] == 0xD8 && std::memcmp(bytes + 6, "JFIF", 4) == 0;
}

}  // namespace

unsigned char* DecodeJpegFromMemory(const unsigned char* bytes, int* size, unsigned int* width, unsigned int* height,
                                    unsigned int* bitsPerPixel) {
    if (!bytes || !size || !width || !height || !bitsPerPixel || !HasJfifSignature(bytes, *size)) return nullptr;

    jpeg_decompress_struct decoder;
    JpegErrors errors;
    formats::JpegDecodeBound bound;
    decoder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = FailDecode;
    errors.manager.emit_message = OnMessage;
    unsigned char* volatile pixels = nullptr;
    volatile bool readingRows = false;
    if (setjmp(errors.jump)) {
        if (readingRows) {
            *width = decoder.output_width;
            *height = decoder.output_height;
            *bitsPerPixel = unsigned(decoder.output_components) * 8;
        }
        jpeg_destroy_decompress(&decoder);
        CVMem::Deallocate(pixels);
        return nullptr;
    }
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, bytes, static_cast<unsigned long>(*size));
    jpeg_read_header(&decoder, TRUE);
    if (decoder.jpeg_color_space == JCS_RGB) {
        jpeg_destroy_decompress(&decoder);
        return nullptr;
    }
    formats::boundJpegDecode(decoder, bound, {GDI_MaxImagePixels, formats::jpegDecoderBytesFor(GDI_MaxImagePixels)});
    if (decoder.jpeg_color_space == JCS_GRAYSCALE || decoder.jpeg_color_space == JCS_YCbCr)
        decoder.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decoder);

    const uint64_t rowBytes = uint64_t(decoder.output_components) * decoder.output_width;
    const uint64_t total = rowBytes * decoder.output_height;
    if (total == 0 || total > INT32_MAX) {
        jpeg_destroy_decompress(&decoder);
        return nullptr;
    }
    pixels = static_cast<unsigned char*>(CVMem::Allocate(uint32_t(total), V_FILE_LINE));
    if (!pixels) {
        jpeg_destroy_decompress(&decoder);
        return nullptr;
    }
    readingRows = true;
    while (decoder.output_scanline < decoder.output_height) {
        JSAMPROW row = pixels + rowBytes * decoder.output_scanline;
        if (jpeg_read_scanlines(&decoder, &row, 1) != 1) FailDecode(reinterpret_cast<j_common_ptr>(&decoder));
    }
    jpeg_finish_decompress(&decoder);
    *width = decoder.output_width;
    *height = decoder.output_height;
    *bitsPerPixel = unsigned(decoder.output_components) * 8;
    *size = int(total);
    jpeg_destroy_decompress(&decoder);
    return pixels;
}

}  // namespace _tavin_vi
