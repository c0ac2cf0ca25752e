// The engine's PNG and JPEG decoders against direct libpng and libjpeg loops that decode the
// same 512 x 512 image into a plain buffer; the difference is the wrappers' own cost.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "ImageFixtures.h"
#include "RatioReporter.h"
#include "vi/com/gdi/VOSJpeg.h"
#include "vi/com/gdi/VOSPng.h"
#include "vi/vos/VMem.h"

using namespace _tavin_vi;
using vitest::Bytes;

namespace {

constexpr int kSide = 512;

Bytes Pixels(int channels) {
    Bytes data(size_t(kSide) * kSide * size_t(channels));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>((i * 7) ^ (i / 2048) ^ (std::rand() & 15));
    return data;
}

const Bytes& Png() {
    static const Bytes png = vitest::EncodePng({kSide, kSide, PNG_COLOR_TYPE_RGB_ALPHA, 8, Pixels(4)});
    return png;
}

const Bytes& Jpeg() {
    static const Bytes jpeg = vitest::EncodeJpeg(kSide, kSide, 3, Pixels(3));
    return jpeg;
}

void BM_PngBitmapOurs(benchmark::State& state) {
    for (auto _ : state) {
        unsigned int size = unsigned(Png().size());
        GDI_Bitmap* bitmap = DecodePngToBitmap(Png().data(), &size);
        if (!bitmap) state.SkipWithError("decode failed");
        GDI_DeleteBitmap(bitmap);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_PngPackedOurs(benchmark::State& state) {
    for (auto _ : state) {
        unsigned int size = unsigned(Png().size()), w, h, depth;
        unsigned char* pixels = DecodePngFromMemory(Png().data(), &size, &w, &h, &depth);
        if (!pixels) state.SkipWithError("decode failed");
        CVMem::Deallocate(pixels);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// libpng reading rows straight into one buffer.
void BM_PngPeer(benchmark::State& state) {
    for (auto _ : state) {
        PngSource source{Png().data(), Png().size(), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) std::abort();
        png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t n) {
            auto* s = static_cast<PngSource*>(png_get_io_ptr(p));
            std::memcpy(out, s->bytes + s->position, n);
            s->position += n;
        });
        png_read_info(png, info);
        png_set_strip_16(png);
        png_set_expand(png);
        png_read_update_info(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        auto* pixels = static_cast<unsigned char*>(std::malloc(rowBytes * kSide));
        for (int y = 0; y < kSide; ++y) png_read_row(png, pixels + rowBytes * size_t(y), nullptr);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
        png_destroy_read_struct(&png, &info, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_JpegOurs(benchmark::State& state) {
    for (auto _ : state) {
        int size = int(Jpeg().size());
        unsigned int w, h, bits;
        unsigned char* pixels = DecodeJpegFromMemory(Jpeg().data(), &size, &w, &h, &bits);
        if (!pixels) state.SkipWithError("decode failed");
        CVMem::Deallocate(pixels);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// libjpeg reading scanlines straight into one buffer.
void BM_JpegPeer(benchmark::State& state) {
    for (auto _ : state) {
        jpeg_decompress_struct d;
        jpeg_error_mgr errors;
        d.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, Jpeg().data(), Jpeg().size());
        jpeg_read_header(&d, TRUE);
        d.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d);
        const size_t rowBytes = size_t(d.output_width) * size_t(d.output_components);
        auto* pixels = static_cast<unsigned char*>(std::malloc(rowBytes * d.output_height));
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = pixels + rowBytes * d.output_scanline;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

BENCHMARK(BM_PngBitmapOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngPackedOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegPeer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({
        {"png 512x512 RGBA to bitmap", "BM_PngBitmapOurs", "BM_PngPeer"},
        {"png 512x512 RGBA packed", "BM_PngPackedOurs", "BM_PngPeer"},
        {"jpeg 512x512 YCbCr", "BM_JpegOurs", "BM_JpegPeer"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
