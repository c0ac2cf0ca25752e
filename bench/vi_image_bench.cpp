// The engine's PNG and JPEG decoders against direct libpng and libjpeg loops that decode the
// same 512 x 512 image into a plain buffer; the difference is the wrappers' own cost. Then each
// side's first decode in a fresh process, beside its later ones.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FirstCall.h"
#include "ImageFixtures.h"
#include "RatioReporter.h"
#include "vi/com/gdi/VOSJpeg.h"
#include "vi/com/gdi/VOSPng.h"
#include "vi/vos/VMem.h"

using namespace _tavin_vi;
using vitest::Bytes;

namespace {

constexpr int kSide = 512;

// The pixel pattern mixes position with std::rand noise of up to 15. For i = 4096, the low byte of
// i * 7 = 28672 is 0 and i / 2048 = 2, so the byte is 2 xor the noise.
Bytes Pixels(int channels) {
    Bytes data(size_t(kSide) * kSide * size_t(channels));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>((i * 7) ^ (i / 2048) ^ (std::rand() & 15));
    return data;
}

const Bytes& Png() {
    // The function-local static encodes the image once; every later call returns the same bytes.
    // The fixture is 8-bit RGBA, four channels per pixel.
    static const Bytes png = vitest::EncodePng({kSide, kSide, PNG_COLOR_TYPE_RGB_ALPHA, 8, Pixels(4)});
    return png;
}

const Bytes& Jpeg() {
    // The JPEG is encoded from three-channel pixels.
    static const Bytes jpeg = vitest::EncodeJpeg(kSide, kSide, 3, Pixels(3));
    return jpeg;
}

// Success is judged only by a non-null bitmap; the decoded pixels are not checked.
bool DecodePngBitmapOurs(const Bytes& png) {
    unsigned int size = unsigned(png.size());
    GDI_Bitmap* bitmap = DecodePngToBitmap(png.data(), &size);
    GDI_DeleteBitmap(bitmap);
    return bitmap != nullptr;
}

// The width, height and depth outputs are ignored; the packed buffer is released through CVMem
// like the engine's other allocations.
bool DecodePngPackedOurs(const Bytes& png) {
    unsigned int size = unsigned(png.size()), w, h, depth;
    unsigned char* pixels = DecodePngFromMemory(png.data(), &size, &w, &h, &depth);
    CVMem::Deallocate(pixels);
    return pixels != nullptr;
}

// libpng reading rows straight into one buffer.
void DecodePngPeer(const Bytes& bytes) {
    PngSource source{bytes.data(), bytes.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Any libpng error jumps back here and aborts the process, so a failed peer decode ends the
    // run instead of being skipped.
    if (setjmp(png_jmpbuf(png))) std::abort();
    // The read callback serves libpng from memory, moving the position forward by each n bytes it
    // copies.
    png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t n) {
        auto* s = static_cast<PngSource*>(png_get_io_ptr(p));
        std::memcpy(out, s->bytes + s->position, n);
        s->position += n;
    });
    png_read_info(png, info);
    // These transforms bring any input to 8 bits per channel; the 8-bit RGBA fixture keeps 4 bytes
    // per pixel.
    png_set_strip_16(png);
    png_set_expand(png);
    // The info must be updated after the transforms are set, so that the row size below reflects
    // them.
    png_read_update_info(png, info);
    // For this fixture a row is 512 × 4 = 2048 bytes, and the whole buffer is 1,048,576 bytes.
    const size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    auto* pixels = static_cast<unsigned char*>(std::malloc(rowBytes * height));
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, pixels + rowBytes * y, nullptr);
    // DoNotOptimize keeps the decoded buffer observable, so the compiler cannot drop the decode.
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
    png_destroy_read_struct(&png, &info, nullptr);
}

bool DecodeJpegOurs(const Bytes& jpeg) {
    int size = int(jpeg.size());
    unsigned int w, h, bits;
    unsigned char* pixels = DecodeJpegFromMemory(jpeg.data(), &size, &w, &h, &bits);
    CVMem::Deallocate(pixels);
    return pixels != nullptr;
}

// libjpeg reading scanlines straight into one buffer.
void DecodeJpegPeer(const Bytes& jpeg) {
    // libjpeg's standard error manager ends the process on a fatal error, so this path has no
    // failure return either.
    jpeg_decompress_struct d;
    jpeg_error_mgr errors;
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    // Asking for RGB output gives 3 bytes per pixel, which is 1536 bytes per row at this size.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    const size_t rowBytes = size_t(d.output_width) * size_t(d.output_components);
    auto* pixels = static_cast<unsigned char*>(std::malloc(rowBytes * d.output_height));
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and selects the next
    // row slot.
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = pixels + rowBytes * d.output_scanline;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
}

void BM_PngBitmapOurs(benchmark::State& state) {
    for (auto _ : state)
        if (!DecodePngBitmapOurs(Png())) state.SkipWithError("decode failed");
    // One item is one pixel, 262,144 per decode.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_PngPackedOurs(benchmark::State& state) {
    for (auto _ : state)
        if (!DecodePngPackedOurs(Png())) state.SkipWithError("decode failed");
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_PngPeer(benchmark::State& state) {
    for (auto _ : state) DecodePngPeer(Png());
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_JpegOurs(benchmark::State& state) {
    for (auto _ : state)
        if (!DecodeJpegOurs(Jpeg())) state.SkipWithError("decode failed");
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_JpegPeer(benchmark::State& state) {
    for (auto _ : state) DecodeJpegPeer(Jpeg());
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// The registered names must match the ones main passes to the reporter.
BENCHMARK(BM_PngBitmapOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngPackedOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegPeer)->Unit(benchmark::kMillisecond);

// The first decodes read the images the normal run wrote (so nothing of libpng or libjpeg ran
// in their process before).
Bytes g_input;

// A file that cannot be opened yields an empty buffer.
Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Each entry pairs a name with a setup that loads the file from the given folder and with the
// decode to run; the decode's result is ignored.
const std::vector<firstcall::Path> kFirstCalls = {
    {"png-ours", [](const std::string& dir) { g_input = ReadFile(std::filesystem::path(dir) / "image.png"); },
     [] { DecodePngBitmapOurs(g_input); }},
    {"png-peer", [](const std::string& dir) { g_input = ReadFile(std::filesystem::path(dir) / "image.png"); },
     [] { DecodePngPeer(g_input); }},
    {"jpeg-ours", [](const std::string& dir) { g_input = ReadFile(std::filesystem::path(dir) / "image.jpg"); },
     [] { DecodeJpegOurs(g_input); }},
    {"jpeg-peer", [](const std::string& dir) { g_input = ReadFile(std::filesystem::path(dir) / "image.jpg"); },
     [] { DecodeJpegPeer(g_input); }},
};

}  // namespace

int main(int argc, char** argv) {
    // When RunIfAsked returns a code, main returns it at once, before any benchmark is set up.
    if (const std::optional<int> code = firstcall::RunIfAsked(argc, argv, kFirstCalls)) return *code;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({
        {"png 512x512 RGBA to bitmap", "BM_PngBitmapOurs", "BM_PngPeer"},
        {"png 512x512 RGBA packed", "BM_PngPackedOurs", "BM_PngPeer"},
        {"jpeg 512x512 YCbCr", "BM_JpegOurs", "BM_JpegPeer"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // mkdtemp rewrites the XXXXXX in place, which is why the template is a writable array and not
    // a literal.
    char folder[] = "/tmp/vi-image-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    // The files are written from the same static encodings the benchmarks used, so the first-call
    // processes decode identical bytes.
    std::ofstream(std::filesystem::path(folder) / "image.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(Png().data()), std::streamsize(Png().size()));
    std::ofstream(std::filesystem::path(folder) / "image.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(Jpeg().data()), std::streamsize(Jpeg().size()));
    firstcall::Report({{"png 512x512 RGBA to bitmap", "png-ours", "png-peer"},
                       {"jpeg 512x512 YCbCr", "jpeg-ours", "jpeg-peer"}},
                      folder);
    // The folder is removed after the report; if mkdtemp fails, main returns 1 with no report.
    std::filesystem::remove_all(folder);
    return 0;
}
