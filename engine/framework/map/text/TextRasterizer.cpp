#include "framework/map/text/TextRasterizer.h"

#include <GLES/gl.h>

#include <algorithm>

#include "framework/map/camera/MapCamera.h"
#include "framework/map/gl/GLTexture.h"
#include "framework/map/text/LabelFont.h"

namespace _tavin_framework {

namespace {

constexpr uint32_t kBackslash = 92;
constexpr int kHaloOffset = 2;
constexpr int kHaloOffsets[8][2] = {{kHaloOffset, 0},  {-kHaloOffset, 0}, {0, kHaloOffset},
                                    {0, -kHaloOffset}, {kHaloOffset, kHaloOffset},
                                    {kHaloOffset, -kHaloOffset}, {-kHaloOffset, kHaloOffset},
                                    {-kHaloOffset, -kHaloOffset}};
// Labels wider or taller than this are cut at this many pixels (about GL's texture limit).
constexpr int kMaxSide = 4096;

// One line's glyphs (owned by the thread's font) and its width.
struct Line {
    std::vector<const CLabelFont::Glyph*> glyphs;
    int width = 0;
};

// A label's lines, and how far right and down their glyphs reach from the top-left corner.
struct Layout {
    std::vector<Line> lines;
    int ascender = 0;
    int lineHeight = 0;
    int inkRight = 0;
    int inkBottom = 0;
};

int PowerOfTwoAtLeast(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

int Div255(int v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// What drawing in one colour leaves of the pixels below: per pixel, the product of
// (1 - alpha x coverage) over every glyph drawn. Drawing a colour n times source-over
// gives colour x (1 - keep) + below x keep, so each colour is composited once.
class KeepMask {
public:
    KeepMask(int width, int height) : width_(width), height_(height), keep_(size_t(width) * height, 255) {}

    // The label's glyphs in a colour (only its alpha counts).
    void AddText(const Layout& layout, uint32_t colour) {
        uint8_t coverageKeep[256];
        const int alpha = int(colour >> 24);
        for (int c = 0; c < 256; ++c) coverageKeep[c] = uint8_t(255 - Div255(alpha * c));
        for (size_t i = 0; i < layout.lines.size(); ++i) {
            int pen = 0;
            const int baseline = int(i) * layout.lineHeight + layout.ascender;
            for (const CLabelFont::Glyph* glyph : layout.lines[i].glyphs) {
                Add(*glyph, pen, baseline, coverageKeep);
                pen += glyph->advance;
            }
        }
    }

    // Adds what other left, moved by (dx, dy): other drawn once more at that offset.
    void AddShifted(const KeepMask& other, int dx, int dy) {
        const int firstCol = std::max(0, dx), lastCol = std::min(width_, width_ + dx);
        for (int y = std::max(0, dy); y < std::min(height_, height_ + dy); ++y) {
            uint8_t* keep = &keep_[size_t(y) * width_];
            const uint8_t* from = &other.keep_[size_t(y - dy) * width_];
            for (int x = firstCol; x < lastCol; ++x) keep[x] = uint8_t(Div255(keep[x] * from[x - dx]));
        }
    }

    // Source over, once for everything added, onto the top-left corner of an image of
    // RGBA rows stride pixels long: pixel = colour x (1 - keep) + pixel x keep.
    void CompositeOnto(std::vector<uint8_t>& pixels, int stride, uint32_t colour) const {
        const int rgba[4] = {int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16 & 0xFF), 255};
        for (int y = 0; y < height_; ++y) {
            const uint8_t* keepRow = &keep_[size_t(y) * width_];
            uint8_t* p = &pixels[size_t(y) * stride * 4];
            for (int x = 0; x < width_; ++x, p += 4) {
                const int keep = keepRow[x];
                const int drawn = 255 - keep;
                for (int c = 0; c < 4; ++c) p[c] = uint8_t(Div255(rgba[c] * drawn + p[c] * keep));
            }
        }
    }

private:
    // One glyph, its pen at (x, baseline).
    void Add(const CLabelFont::Glyph& glyph, int x, int baseline, const uint8_t coverageKeep[256]) {
        const int left = x + glyph.left;
        const int top = baseline - glyph.top;
        const int firstRow = std::max(0, -top), lastRow = std::min(glyph.height, height_ - top);
        const int firstCol = std::max(0, -left), lastCol = std::min(glyph.width, width_ - left);
        for (int row = firstRow; row < lastRow; ++row) {
            const uint8_t* coverage = &glyph.coverage[size_t(row) * glyph.width];
            uint8_t* keep = &keep_[size_t(top + row) * width_ + left];
            for (int col = firstCol; col < lastCol; ++col)
                keep[col] = uint8_t(Div255(keep[col] * coverageKeep[coverage[col]]));
        }
    }

    int width_, height_;
    std::vector<uint8_t> keep_;
};

// Splits text into lines at backslashes, measures each with its glyph advances and finds
// where the glyphs' pixels end.
bool LayOut(CLabelFont& font, const unsigned short* text, Layout& layout) {
    const std::vector<tagCodePoint> points = DecodeUtf16(text);
    font.Reserve(points.size());
    layout.ascender = font.Ascender();
    layout.lineHeight = font.LineHeight();
    layout.lines.assign(1, Line{});
    for (const tagCodePoint& point : points) {
        if (point.value == kBackslash) {
            layout.lines.emplace_back();
            continue;
        }
        const CLabelFont::Glyph* glyph = font.GetGlyph(point.value);
        if (!glyph) return false;
        Line& line = layout.lines.back();
        const int baseline = int(layout.lines.size() - 1) * layout.lineHeight + layout.ascender;
        layout.inkRight = std::max(layout.inkRight, line.width + glyph->left + glyph->width);
        layout.inkBottom = std::max(layout.inkBottom, baseline - glyph->top + glyph->height);
        line.glyphs.push_back(glyph);
        line.width += glyph->advance;
    }
    return true;
}

// Fills every pixel with a colour, source over.
void Fill(std::vector<uint8_t>& pixels, uint32_t colour) {
    const int alpha = int(colour >> 24), keep = 255 - alpha;
    const int premultiplied[3] = {Div255(int(colour & 0xFF) * alpha), Div255(int(colour >> 8 & 0xFF) * alpha),
                                  Div255(int(colour >> 16 & 0xFF) * alpha)};
    for (size_t i = 0; i < pixels.size(); i += 4) {
        for (int c = 0; c < 3; ++c) pixels[i + c] = uint8_t(premultiplied[c] + Div255(pixels[i + c] * keep));
        pixels[i + 3] = uint8_t(alpha + Div255(pixels[i + 3] * keep));
    }
}

// The label's lines at fontSize in this thread's font; false for null or empty text, a
// size below 1 or no font.
bool LayOutText(const unsigned short* text, int fontSize, Layout& layout) {
    if (!text || !text[0] || fontSize < 1) return false;
    CLabelFont* font = CLabelFont::ForThisThread();
    if (!font || !font->SetPixelSize(fontSize)) return false;
    return LayOut(*font, text, layout);
}

// The widest line, and the line height times the lines, each cut at the largest side.
void TextSize(const Layout& layout, int& width, int& height) {
    int widest = 0;
    for (const Line& line : layout.lines) widest = std::max(widest, line.width);
    width = std::min(widest, kMaxSide);
    height = int(std::min<int64_t>(int64_t(layout.lineHeight) * int64_t(layout.lines.size()), kMaxSide));
}

}  // namespace

void SetLabelFontPath(const char* path) { CLabelFont::SetPath(path); }

bool MeasureTextBitmap(const unsigned short* text, int fontSize, int* textWidth, int* textHeight) {
    Layout layout;
    if (!LayOutText(text, fontSize, layout)) return false;
    int width = 0, height = 0;
    TextSize(layout, width, height);
    if (textWidth) *textWidth = width;
    if (textHeight) *textHeight = height;
    return true;
}

bool RenderTextBitmap(const unsigned short* text, int fontSize, const tagTextColours& colours, int haloWidth,
                      CTextBitmap& out) {
    Layout layout;
    if (!LayOutText(text, fontSize, layout)) return false;
    TextSize(layout, out.textWidth, out.textHeight);
    // A text of line breaks only still gets a one-pixel texture.
    out.textureWidth = PowerOfTwoAtLeast(std::max(out.textWidth, 1));
    out.textureHeight = PowerOfTwoAtLeast(std::max(out.textHeight, 1));
    // Transparent white: every byte 255, then every alpha 0.
    out.pixels.assign(size_t(out.textureWidth) * out.textureHeight * 4, 255);
    for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 0;

    if (colours.background >> 24) Fill(out.pixels, colours.background);
    // Drawing reaches no further than the glyphs' pixels and the halo around them.
    const int w = std::clamp(layout.inkRight + kHaloOffset, 0, out.textureWidth);
    const int h = std::clamp(layout.inkBottom + kHaloOffset, 0, out.textureHeight);
    KeepMask glyphs(w, h);
    glyphs.AddText(layout, colours.text);
    if (haloWidth != 0 && (colours.halo >> 24)) {
        // The text once in the halo's alpha, then that drawn at each of the eight offsets.
        KeepMask once(w, h);
        once.AddText(layout, colours.halo);
        KeepMask halo(w, h);
        for (const auto& offset : kHaloOffsets) halo.AddShifted(once, offset[0], offset[1]);
        halo.CompositeOnto(out.pixels, out.textureWidth, colours.halo);
    }
    glyphs.CompositeOnto(out.pixels, out.textureWidth, colours.text);
    return true;
}

uint32_t RasterizeText(uint32_t* textureId, const unsigned short* text, int fontSize, int /*secondSize*/,
                       int* textWidth, int* textHeight, int* textureWidth, int* textureHeight, uint32_t textColour,
                       uint32_t haloColour, uint32_t backgroundColour, int haloWidth) {
    if (textureId) *textureId = 0;
    CTextBitmap bitmap;
    if (!RenderTextBitmap(text, fontSize, {textColour, haloColour, backgroundColour}, haloWidth, bitmap)) return 0;
    if (textWidth) *textWidth = bitmap.textWidth;
    if (textHeight) *textHeight = bitmap.textHeight;
    if (textureWidth) *textureWidth = bitmap.textureWidth;
    if (textureHeight) *textureHeight = bitmap.textureHeight;
    unsigned name = 0;
    if (CMapCamera::IsGLNewerThan10())
        GLCreateMipmapTexture(&name, GL_RGBA, bitmap.textureWidth, bitmap.textureHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                              bitmap.pixels.data());
    else
        GLCreateTexture(&name, GL_RGBA, bitmap.textureWidth, bitmap.textureHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                        bitmap.pixels.data());
    if (textureId) *textureId = name;
    return name;
}

int MeasureChars(const unsigned short* text, int fontSize, unsigned short* widths) {
    if (!text || !widths) return 0;
    CLabelFont* font = CLabelFont::ForThisThread();
    const bool sized = font && font->SetPixelSize(fontSize);
    int edge = 0;
    const std::vector<tagCodePoint> points = DecodeUtf16(text);
    if (sized) font->Reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const CLabelFont::Glyph* glyph = sized ? font->GetGlyph(points[i].value) : nullptr;
        if (glyph) edge = std::min(edge + glyph->advance, 65535);
        const int nextUnit =
            i + 1 < points.size() ? points[i + 1].unit : points[i].unit + (points[i].value > 0xFFFF ? 2 : 1);
        for (int unit = points[i].unit; unit < nextUnit; ++unit) widths[unit] = uint16_t(edge);
    }
    return 1;
}

}  // namespace _tavin_framework
