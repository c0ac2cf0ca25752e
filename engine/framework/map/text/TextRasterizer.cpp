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
// Labels wider or taller than this are cut at this many pixels (GL's texture limits are
// are about that size).
constexpr int kMaxSide = 4096;

struct Line {
    std::vector<uint32_t> codepoints;
    int width = 0;
};

int PowerOfTwoAtLeast(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

int Div255(int v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// A colour at a coverage as premultiplied RGBA.
struct Premultiplied {
    int r, g, b, a;
};

Premultiplied AtCoverage(uint32_t colour, int coverage) {
    const int a = Div255(int(colour >> 24) * coverage);
    return {Div255(int(colour & 0xFF) * a), Div255(int(colour >> 8 & 0xFF) * a), Div255(int(colour >> 16 & 0xFF) * a),
            a};
}

// Source over: dst = src + dst * (1 - src alpha).
void BlendOver(uint8_t* dst, const Premultiplied& src) {
    const int keep = 255 - src.a;
    dst[0] = uint8_t(src.r + Div255(dst[0] * keep));
    dst[1] = uint8_t(src.g + Div255(dst[1] * keep));
    dst[2] = uint8_t(src.b + Div255(dst[2] * keep));
    dst[3] = uint8_t(src.a + Div255(dst[3] * keep));
}

class Canvas {
public:
    explicit Canvas(CTextBitmap& bitmap) : bitmap_(bitmap) {}

    void Fill(uint32_t colour) {
        const Premultiplied src = AtCoverage(colour, 255);
        for (size_t i = 0; i < bitmap_.pixels.size(); i += 4) BlendOver(&bitmap_.pixels[i], src);
    }

    // One glyph's coverage in a colour, its pen at (x, baseline).
    void DrawGlyph(const CLabelFont::Glyph& glyph, int x, int baseline, uint32_t colour) {
        const int left = x + glyph.left;
        const int top = baseline - glyph.top;
        for (int row = std::max(0, -top); row < glyph.height; ++row) {
            const int y = top + row;
            if (y >= bitmap_.textureHeight) break;
            const uint8_t* coverage = &glyph.coverage[size_t(row) * glyph.width];
            uint8_t* out = &bitmap_.pixels[(size_t(y) * bitmap_.textureWidth) * 4];
            for (int col = std::max(0, -left); col < glyph.width; ++col) {
                const int px = left + col;
                if (px >= bitmap_.textureWidth) break;
                if (coverage[col]) BlendOver(out + size_t(px) * 4, AtCoverage(colour, coverage[col]));
            }
        }
    }

private:
    CTextBitmap& bitmap_;
};

// Splits text into lines at backslashes and measures each with its glyph advances.
bool LayOut(CLabelFont& font, const unsigned short* text, std::vector<Line>& lines) {
    lines.assign(1, Line{});
    for (const tagCodePoint& point : DecodeUtf16(text)) {
        if (point.value == kBackslash) {
            lines.emplace_back();
            continue;
        }
        const CLabelFont::Glyph* glyph = font.GetGlyph(point.value);
        if (!glyph) return false;
        lines.back().codepoints.push_back(point.value);
        lines.back().width += glyph->advance;
    }
    return true;
}

void DrawLines(CLabelFont& font, const std::vector<Line>& lines, uint32_t colour, int dx, int dy, Canvas& canvas) {
    for (size_t i = 0; i < lines.size(); ++i) {
        int pen = dx;
        const int baseline = dy + int(i) * font.LineHeight() + font.Ascender();
        for (uint32_t codepoint : lines[i].codepoints) {
            const CLabelFont::Glyph* glyph = font.GetGlyph(codepoint);
            canvas.DrawGlyph(*glyph, pen, baseline, colour);
            pen += glyph->advance;
        }
    }
}

}  // namespace

void SetLabelFontPath(const char* path) { CLabelFont::SetPath(path); }

bool RenderTextBitmap(const unsigned short* text, int fontSize, const tagTextColours& colours, int haloWidth,
                      CTextBitmap& out) {
    if (!text || !text[0] || fontSize < 1) return false;
    CLabelFont* font = CLabelFont::ForThisThread();
    if (!font || !font->SetPixelSize(fontSize)) return false;
    std::vector<Line> lines;
    if (!LayOut(*font, text, lines)) return false;

    int widest = 0;
    for (const Line& line : lines) widest = std::max(widest, line.width);
    out.textWidth = std::min(widest, kMaxSide);
    out.textHeight = int(std::min<int64_t>(int64_t(font->LineHeight()) * int64_t(lines.size()), kMaxSide));
    // A text of line breaks only still gets a one-pixel texture.
    out.textureWidth = PowerOfTwoAtLeast(std::max(out.textWidth, 1));
    out.textureHeight = PowerOfTwoAtLeast(std::max(out.textHeight, 1));
    // Transparent white: every byte 255, then every alpha 0.
    out.pixels.assign(size_t(out.textureWidth) * out.textureHeight * 4, 255);
    for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 0;

    Canvas canvas(out);
    if (colours.background >> 24) canvas.Fill(colours.background);
    if (haloWidth != 0 && (colours.halo >> 24))
        for (const auto& offset : kHaloOffsets) DrawLines(*font, lines, colours.halo, offset[0], offset[1], canvas);
    DrawLines(*font, lines, colours.text, 0, 0, canvas);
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
    for (size_t i = 0; i < points.size(); ++i) {
        const CLabelFont::Glyph* glyph = sized ? font->GetGlyph(points[i].value) : nullptr;
        if (glyph) edge = std::min(edge + glyph->advance, 65535);
        const int nextUnit = i + 1 < points.size() ? points[i + 1].unit : points[i].unit + (points[i].value > 0xFFFF ? 2 : 1);
        for (int unit = points[i].unit; unit < nextUnit; ++unit) widths[unit] = uint16_t(edge);
    }
    return 1;
}

}  // namespace _tavin_framework
