/*
 * Gives each thread its own FreeType face and glyph cache for labels. ForThisThread opens the face
 * from the path SetPath last stored, once per thread. Callers then choose a size with
 * SetPixelSize, call Reserve for the glyphs they will fetch, then call GetGlyph for each code
 * point from DecodeUtf16.
 */
#include "framework/map/text/LabelFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <mutex>
#include <string>

namespace _tavin_framework {

namespace {

constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr const char* kStandInFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr size_t kMaxCachedGlyphs = 4096;

std::mutex& PathMutex() {
    static std::mutex* const mutex = new std::mutex;  // never destroyed: threads may draw late
    return *mutex;
}

std::string& PathSetting() {
    static std::string* const path = new std::string(kDefaultFontPath);
    return *path;
}

std::string CurrentPath() {
    std::lock_guard<std::mutex> lock(PathMutex());
    return PathSetting();
}

// Converts 26.6 fixed point to whole pixels, rounding up: 1000/64 = 15.6 gives 16.
int PixelsRoundedUp(FT_Pos v) { return int((v + 63) >> 6); }

}  // namespace

struct CLabelFont::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

void CLabelFont::SetPath(const char* path) {
    std::lock_guard<std::mutex> lock(PathMutex());
    // Null is stored as an empty path. Threads that already opened a face keep it.
    PathSetting() = path ? path : "";
}

CLabelFont* CLabelFont::ForThisThread() {
    thread_local std::unique_ptr<CLabelFont> font;
    thread_local bool tried = false;
    // A failed open is remembered too, so this thread gets null from then on without retrying.
    if (tried) return font.get();
    tried = true;
    auto face = std::make_unique<Face>();
    if (FT_Init_FreeType(&face->library) != 0) return nullptr;
    const std::string path = CurrentPath();
    if (FT_New_Face(face->library, path.c_str(), 0, &face->face) != 0 &&
        FT_New_Face(face->library, kStandInFontPath, 0, &face->face) != 0)
        return nullptr;
    font.reset(new CLabelFont(std::move(face)));
    return font.get();
}

CLabelFont::CLabelFont(std::unique_ptr<Face> face) : face_(std::move(face)) {}
CLabelFont::~CLabelFont() = default;

bool CLabelFont::SetPixelSize(int size) {
    // size_ starts at 0 and sizes below 1 are refused, so the first valid size always reaches
    // FreeType; a refused size keeps the old size and metrics.
    if (size == size_) return true;
    if (size < 1 || FT_Set_Pixel_Sizes(face_->face, 0, FT_UInt(size)) != 0) return false;
    size_ = size;
    const FT_Size_Metrics& m = face_->face->size->metrics;
    ascender_ = PixelsRoundedUp(m.ascender);
    lineHeight_ = ascender_ + PixelsRoundedUp(-m.descender);
    return true;
}

void CLabelFont::Reserve(size_t count) {
    // Clears everything rather than evicting: 4000 cached plus 200 requested exceeds 4096, so the
    // next 200 lookups start from an empty cache.
    if (glyphs_.size() + count > kMaxCachedGlyphs) glyphs_.clear();
}

const CLabelFont::Glyph* CLabelFont::GetGlyph(uint32_t codepoint) {
    // Size sits above bit 21 and the code point below it: size 16 and U+0041 give 0x2000041, so
    // each size keeps its own glyphs.
    const uint64_t key = uint64_t(size_) << 21 | codepoint;
    if (auto found = glyphs_.find(key); found != glyphs_.end()) return &found->second;
    FT_Face face = face_->face;
    if (FT_Load_Char(face, codepoint, FT_LOAD_RENDER) != 0) return nullptr;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows > 0) return nullptr;
    // The glyph is inserted only after FreeType succeeds, so failures are not cached and are tried
    // again. Map nodes stay put on later inserts, so returned pointers last until Reserve clears.
    Glyph& glyph = glyphs_[key];
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = int(bitmap.width);
    glyph.height = int(bitmap.rows);
    glyph.advance = int((slot->advance.x + 32) >> 6);
    glyph.coverage.resize(size_t(glyph.width) * glyph.height);
    for (int row = 0; row < glyph.height; ++row)
        std::memcpy(&glyph.coverage[size_t(row) * glyph.width], bitmap.buffer + ptrdiff_t(row) * bitmap.pitch,
                    size_t(glyph.width));
    return &glyph;
}

std::vector<tagCodePoint> DecodeUtf16(const unsigned short* text) {
    std::vector<tagCodePoint> points;
    if (!text) return points;
    for (int i = 0; text[i]; ++i) {
        const uint32_t u = text[i];
        // D83D then DE00 gives 0x1F600 at the high unit's index. A high surrogate right before the
        // terminator fails this test and reads as U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            points.push_back({0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00u), i});
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            points.push_back({0xFFFD, i});
        } else {
            points.push_back({u, i});
        }
    }
    return points;
}

}  // namespace _tavin_framework
