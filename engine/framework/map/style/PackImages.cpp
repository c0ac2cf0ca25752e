/*
 * Decodes PNG entries of a resource pack into an image record. DecodePackImage produces a pixel
 * block padded to power-of-two sides for GL textures, and DecodePackBitmap loads the same entry
 * into the record's bitmap. Both read the whole entry through CEntryBytes, which frees it when the
 * function returns. Both return 1 at once when the record already holds that form, so repeated
 * calls decode nothing.
 */
#include "framework/map/style/PackImages.h"

#include <cstring>

#include "framework/map/style/ResPackReader.h"
#include "vi/com/gdi/VOSPng.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

namespace {

// The whole entry in an engine block, freed when the scope ends.
struct CEntryBytes {
    CEntryBytes(const CResPackReader& pack, const _tavin_vi::CVString& name)
        : bytes(pack.ReadWholeEntry(name, &length)) {}
    ~CEntryBytes() {
        if (bytes) _tavin_vi::CVMem::Deallocate(bytes);
    }
    CEntryBytes(const CEntryBytes&) = delete;
    CEntryBytes& operator=(const CEntryBytes&) = delete;

    uint32_t length = 0;
    uint8_t* bytes;
};

}  // namespace

uint32_t PowerOfTwo(uint32_t v) {
    // Subtracting one first keeps an exact power unchanged, and the shifts spread the highest set
    // bit into every lower bit. For v = 300, 299 becomes 511, giving 512; for v = 256, 255 stays
    // 255, giving 256.
    uint32_t p = v - 1;
    p |= p >> 1;
    p |= p >> 2;
    p |= p >> 4;
    p |= p >> 8;
    p |= p >> 16;
    return p + 1;
}

int DecodePackImage(const CResPackReader& pack, tagImageRes& image) {
    if (image.pixels) return 1;
    CEntryBytes entry(pack, image.name);
    if (!entry.bytes || entry.length == 0) return 0;
    unsigned int size = entry.length, width = 0, height = 0, depth = 0;
    uint8_t* decoded = _tavin_vi::DecodePngFromMemory(entry.bytes, &size, &width, &height, &depth);
    if (!decoded) return 0;
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide) {
        _tavin_vi::CVMem::Deallocate(decoded);
        return 0;
    }
    const uint32_t texWidth = PowerOfTwo(width), texHeight = PowerOfTwo(height);
    const uint32_t bytesPerPixel = depth / 8;
    uint8_t* pixels = decoded;
    if (texWidth != width || texHeight != height) {
        const uint32_t blockSize = texWidth * texHeight * bytesPerPixel;  // at most 4096^2 x 4
        pixels = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(blockSize, V_FILE_LINE));
        if (pixels) {
            std::memset(pixels, 0, blockSize);
            // Each image row goes to the start of a texture row, and the rest of the block stays
            // zero. For example, a 300x200 RGBA image in a 512x256 block puts row r at byte r*2048
            // and copies 1200 bytes.
            for (uint32_t row = 0; row < height; ++row)
                std::memcpy(pixels + row * texWidth * bytesPerPixel, decoded + row * width * bytesPerPixel,
                            width * bytesPerPixel);
        }
        _tavin_vi::CVMem::Deallocate(decoded);
        if (!pixels) return 0;
    }
    image.pixels = pixels;
    image.width = width;
    image.height = height;
    image.texWidth = texWidth;
    image.texHeight = texHeight;
    image.bitsPerPixel = depth;
    return 1;
}

int DecodePackBitmap(const CResPackReader& pack, tagImageRes& image) {
    if (image.bitmap.GetSize().width > 0) return 1;
    CEntryBytes entry(pack, image.name);
    if (!entry.bytes || entry.length == 0 || !image.bitmap.LoadFromPngData(entry.bytes, entry.length)) return 0;
    const _tavin_vi::CVSize size = image.bitmap.GetSize();
    image.width = uint32_t(size.width);
    image.height = uint32_t(size.height);
    if (!image.pixels) image.texWidth = image.texHeight = 0;
    return 1;
}

}  // namespace _tavin_framework
