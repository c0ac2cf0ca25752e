// The label font as one thread holds it: a FreeType face and the glyphs it has drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace _tavin_framework {

// FreeType faces must not be shared between threads, so each thread that draws or
// measures labels opens its own (the render thread draws, the data thread measures).
class CLabelFont {
public:
    // A glyph's 8-bit coverage, rows top first, placed left/top from the pen on the
    // baseline (y grows downwards), and the pen's advance in whole pixels.
    struct Glyph {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        int advance = 0;
        std::vector<uint8_t> coverage;
    };

    // This thread's font; null when neither the label font nor the stand-in opens.
    static CLabelFont* ForThisThread();
    static void SetPath(const char* path);

    ~CLabelFont();
    CLabelFont(const CLabelFont&) = delete;
    CLabelFont& operator=(const CLabelFont&) = delete;

    // Selects the pixel size for the calls below; false when the face refuses it.
    bool SetPixelSize(int size);
    // Makes room for count more glyphs: the glyphs handed out before may go then, but
    // none of the next count GetGlyph calls frees one handed out among them.
    void Reserve(size_t count);
    // The glyph of a code point at the selected size (the face's missing-glyph box when
    // it has none); null when FreeType fails on it.
    const Glyph* GetGlyph(uint32_t codepoint);
    // Baseline below the line's top, and the distance between lines, in pixels.
    int Ascender() const { return ascender_; }
    int LineHeight() const { return lineHeight_; }

private:
    struct Face;
    explicit CLabelFont(std::unique_ptr<Face> face);

    std::unique_ptr<Face> face_;
    int size_ = 0;
    int ascender_ = 0;
    int lineHeight_ = 0;
    // Keyed by size and code point; emptied when it grows past a few thousand glyphs.
    std::unordered_map<uint64_t, Glyph> glyphs_;
};

// Code points of zero-terminated UTF-16 text, each with the index of its first unit; an
// unpaired surrogate reads as U+FFFD.
struct tagCodePoint {
    uint32_t value;
    int unit;
};
std::vector<tagCodePoint> DecodeUtf16(const unsigned short* text);

}  // namespace _tavin_framework
