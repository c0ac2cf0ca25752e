// Writes the test images of the content server into a folder: PNG icons with alpha, JPEG
// banners, thumbnails and covers, and one file that no image decoder accepts.
#include <cstddef>
#include <cstdio>   // jpeglib.h needs size_t and FILE declared first

#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// One pixel with 8-bit channels; the JPEG writer ignores a.
struct Rgba {
    uint8_t r, g, b, a;
};

using Painter = std::function<Rgba(int x, int y)>;

// Appends value as four big-endian bytes, the order PNG uses for lengths, sizes and CRCs.
void putU32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Chunk layout: length of the data alone, then type and data, then a CRC-32 over type and data
// together, not the length.
void putChunk(std::string& out, const char* type, const std::string& data) {
    putU32(out, static_cast<uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    putU32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

// Builds the raw image with each row led by filter byte 0 and RGBA pixels after it, deflates it in
// one call at level 9, and writes signature, IHDR, one IDAT and IEND; paint runs once per pixel,
// row by row.
bool writePng(const std::filesystem::path& file, int width, int height, const Painter& paint) {
    std::string rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back('\0');   // filter: none
        for (int x = 0; x < width; ++x) {
            const Rgba p = paint(x, y);
            rows += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b), static_cast<char>(p.a)};
        }
    }
    // compressBound is the worst-case output size, so one buffer suffices; it is then cut to the
    // size compress2 reports.
    uLongf packedSize = compressBound(rows.size());
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
                  rows.size(), 9) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string header;
    putU32(header, static_cast<uint32_t>(width));
    putU32(header, static_cast<uint32_t>(height));
    header += {8, 6, 0, 0, 0};   // 8 bits, RGBA, deflate, no filter variants, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", {});
    std::ofstream out(file, std::ios::binary);
    out << png;
    return static_cast<bool>(out);
}

// Encodes row by row at quality 85 with alpha dropped; errors go to jpeg_std_error, whose default
// handler ends the program instead of returning false.
bool writeJpeg(const std::filesystem::path& file, int width, int height, const Painter& paint) {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);   // YCbCr with a JFIF header
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One RGB row buffer reused for every scanline.
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba p = paint(x, y);
            row[x * 3] = p.r, row[x * 3 + 1] = p.g, row[x * 3 + 2] = p.b;
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(out) == 0;
}

// `t` past 1 (a stripe on the far corner) stays at `b`: a wider value does not fit a byte.
uint8_t mix(int a, int b, double t) { return static_cast<uint8_t>(a + (b - a) * std::min(t, 1.0)); }

// Eight opaque colours; the index wraps modulo 8, so hue(11) is hue(3) and hue(13) is hue(5).
Rgba hue(int index) {
    static const Rgba palette[] = {{226, 36, 39, 255},  {240, 140, 30, 255}, {60, 160, 80, 255},
                                   {40, 110, 200, 255}, {130, 70, 180, 255}, {20, 160, 170, 255},
                                   {200, 60, 120, 255}, {110, 110, 110, 255}};
    return palette[index % 8];
}

// A diagonal gradient from a colour to white with soft stripes: easy to tell apart by eye.
Painter banner(Rgba from, int width, int height) {
    // t runs from 0 at the top left to just under 1 at the bottom right; diagonal bands 24 steps
    // of x + y wide alternate, every even band adding 0.08, so the far corner passes 1 and mix
    // holds it at white.
    return [=](int x, int y) {
        const double t = (static_cast<double>(x) / width + static_cast<double>(y) / height) / 2;
        const double stripe = (x + y) / 24 % 2 ? 0.0 : 0.08;
        return Rgba{mix(from.r, 255, t + stripe), mix(from.g, 255, t + stripe), mix(from.b, 255, t + stripe), 255};
    };
}

// A filled disc on a transparent square: a column icon.
Painter disc(Rgba colour, int size) {
    // Outer radius 0.45 * size, inner 0.30 * size: for 154 pixels a white centre of radius 46.2
    // inside a coloured ring out to 69.3, transparent beyond.
    return [=](int x, int y) {
        const double dx = x - size / 2.0, dy = y - size / 2.0;
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (distance > size * 0.45) return Rgba{0, 0, 0, 0};
        if (distance > size * 0.30) return colour;
        return Rgba{255, 255, 255, 255};
    };
}

// A head and shoulders shape: a portrait stand-in.
Painter portrait(Rgba colour, int size) {
    // Head: radius 0.2 * size centred 0.38 * size down; body: radius about 0.447 * size centred
    // 1.05 * size down, below the bottom edge, so only its top shows. At 160 pixels the head has
    // radius 32 at y 60.8 and the body starts near y 96.
    return [=](int x, int y) {
        const double dx = x - size / 2.0, head = y - size * 0.38, body = y - size * 1.05;
        if (dx * dx + head * head < size * size * 0.04) return colour;
        if (dx * dx + body * body < size * size * 0.2) return colour;
        return Rgba{236, 236, 236, 255};
    };
}

}  // namespace

int main(int argc, char** argv) {
    // Exit status 2 for wrong usage, 1 for a folder or file that could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: content-server-mediagen OUTPUT_DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "content-server-mediagen: cannot create %s\n", dir.c_str());
        return 1;
    }
    // Each write runs only while ok holds, so after the first failure the rest are skipped and one
    // message is printed below.
    bool ok = writeJpeg(dir / "logo.jpg", 640, 260, banner(hue(0), 640, 260));
    // Eight of each kind, numbered 1 to 8; icon and thumbnail share the number's colour, while
    // covers and portraits use hue offsets 3 and 5.
    for (int i = 1; i <= 8; ++i) {
        const std::string n = std::to_string(i);
        ok = ok && writePng(dir / ("column-" + n + ".png"), 154, 154, disc(hue(i), 154));
        ok = ok && writeJpeg(dir / ("thumb-" + n + ".jpg"), 200, 150, banner(hue(i), 200, 150));
        ok = ok && writeJpeg(dir / ("cover-" + n + ".jpg"), 120, 160, banner(hue(i + 3), 120, 160));
        ok = ok && writePng(dir / ("person-" + n + ".png"), 160, 160, portrait(hue(i + 5), 160));
    }
    std::ofstream broken(dir / "broken.jpg", std::ios::binary);
    broken << "this file is named like a picture but holds no image data\n";
    ok = ok && static_cast<bool>(broken);
    if (!ok) {
        std::fprintf(stderr, "content-server-mediagen: cannot write the images into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
