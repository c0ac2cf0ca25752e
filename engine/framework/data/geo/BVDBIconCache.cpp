#include "framework/data/geo/BVDBIconCache.h"

#include <cstring>
#include <mutex>

#include "vi/com/gdi/VOSPng.h"
#include "vi/vos/VMem.h"

using _tavin_vi::CVMem;

namespace _tavin_framework {
namespace {

// One decoded PNG: its bytes, then its pixels, in one allocation.
struct Icon {
    uint8_t* bytes = nullptr;
    uint32_t pngLength = 0;
    uint32_t size = 0, width = 0, height = 0, depth = 0;

    bool Holds(const uint8_t* png, uint32_t length) const {
        return bytes && pngLength == length && std::memcmp(bytes, png, length) == 0;
    }
    const uint8_t* Pixels() const { return bytes + pngLength; }
};

// The icons, most recently used first.
class Icons {
public:
    Icons() = default;
    Icons(const Icons&) = delete;
    Icons& operator=(const Icons&) = delete;
    ~Icons() { Clear(); }

    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        for (Icon& icon : icons_) {
            CVMem::Deallocate(icon.bytes);
            icon = Icon();
        }
    }

    // A copy of the pixels of the same PNG, or null when none is held (or memory runs out).
    uint8_t* CopyOut(const uint8_t* png, uint32_t length, uint32_t* size, uint32_t* width, uint32_t* height,
                     uint32_t* depth) {
        std::lock_guard<std::mutex> hold(lock_);
        const int at = Find(png, length);
        if (at < 0) return nullptr;
        const Icon icon = icons_[at];
        auto* pixels = static_cast<uint8_t*>(CVMem::Allocate(icon.size, V_FILE_LINE));
        if (!pixels) return nullptr;
        std::memcpy(pixels, icon.Pixels(), icon.size);
        MoveToFront(at, icon);
        *size = icon.size;
        *width = icon.width;
        *height = icon.height;
        *depth = icon.depth;
        return pixels;
    }

    // Remembers a decoded PNG in front, in place of the least recently used one; nothing when
    // memory runs out or another thread kept it meanwhile.
    void Keep(const uint8_t* png, uint32_t length, const uint8_t* pixels, uint32_t size, uint32_t width,
              uint32_t height, uint32_t depth) {
        auto* bytes = static_cast<uint8_t*>(CVMem::Allocate(length + size, V_FILE_LINE));
        if (!bytes) return;
        std::memcpy(bytes, png, length);
        std::memcpy(bytes + length, pixels, size);
        std::lock_guard<std::mutex> hold(lock_);
        if (Find(png, length) >= 0) {
            CVMem::Deallocate(bytes);
            return;
        }
        constexpr int last = CBVDBIconCache::kEntries - 1;
        CVMem::Deallocate(icons_[last].bytes);
        MoveToFront(last, {bytes, length, size, width, height, depth});
    }

private:
    int Find(const uint8_t* png, uint32_t length) const {
        for (int i = 0; i < CBVDBIconCache::kEntries; ++i)
            if (icons_[i].Holds(png, length)) return i;
        return -1;
    }
    // Entry at goes, the ones before it move back by one, icon comes first.
    void MoveToFront(int at, const Icon& icon) {
        for (int i = at; i > 0; --i) icons_[i] = icons_[i - 1];
        icons_[0] = icon;
    }

    std::mutex lock_;
    Icon icons_[CBVDBIconCache::kEntries];
};

Icons& TheIcons() {
    static Icons icons;
    return icons;
}

}  // namespace

uint8_t* CBVDBIconCache::Decode(const uint8_t* png, uint32_t length, uint32_t* size, uint32_t* width,
                                uint32_t* height, uint32_t* depth) {
    if (!png || !size || !width || !height || !depth) return nullptr;
    Icons& icons = TheIcons();
    if (uint8_t* copy = icons.CopyOut(png, length, size, width, height, depth)) return copy;
    unsigned int decodedSize = length, w = 0, h = 0, d = 0;
    uint8_t* pixels = _tavin_vi::DecodePngFromMemory(png, &decodedSize, &w, &h, &d);
    if (!pixels) return nullptr;
    if (length <= kMaxBytes && decodedSize <= kMaxBytes) icons.Keep(png, length, pixels, decodedSize, w, h, d);
    *size = decodedSize;
    *width = w;
    *height = h;
    *depth = d;
    return pixels;
}

void CBVDBIconCache::Clear() { TheIcons().Clear(); }

}  // namespace _tavin_framework
