// Labels drawn with the CJK label font: lines, texture sizes, the halo around the glyphs,
// glyph edges, and the uploaded texture.
#include "framework/map/text/TextRasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "GLTestSupport.h"
#include "framework/map/gl/GLTexture.h"

using namespace _tavin_framework;

namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kYellowHalo = 0xFF00FFFF;  // red 255, green 255, blue 0

std::vector<unsigned short> Utf16(const char16_t* text) {
    std::vector<unsigned short> units;
    for (; *text; ++text) units.push_back(*text);
    units.push_back(0);
    return units;
}

struct Pixel {
    int r, g, b, a;
    bool operator==(const Pixel&) const = default;
};

Pixel At(const CTextBitmap& b, int x, int y) {
    if (x < 0 || y < 0 || x >= b.textureWidth || y >= b.textureHeight) return {-1, -1, -1, -1};
    const uint8_t* p = &b.pixels[(size_t(y) * b.textureWidth + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

std::ostream& operator<<(std::ostream& os, const Pixel& p) {
    return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

// Rows in [top, bottom) that hold any fully opaque pixel.
int OpaqueRows(const CTextBitmap& b, int top, int bottom) {
    int rows = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < b.textureWidth; ++x)
            if (At(b, x, y).a == 255) {
                ++rows;
                break;
            }
    return rows;
}

TEST(TextRasterizer, BackslashSplitsACjkLabelIntoTwoLinesWithAHaloAroundTheGlyphs) {
    const auto text = Utf16(u"北京\\西直门");
    CTextBitmap plain, haloed;
    ASSERT_TRUE(RenderTextBitmap(text.data(), 20, {kBlack, kYellowHalo, 0}, 0, plain));
    ASSERT_TRUE(RenderTextBitmap(text.data(), 20, {kBlack, kYellowHalo, 0}, 2, haloed));

    // Two lines one line height apart; the second, of three glyphs, is the wider.
    unsigned short edges[4];
    const auto second = Utf16(u"西直门");
    ASSERT_EQ(MeasureChars(second.data(), 20, edges), 1);
    EXPECT_EQ(haloed.textWidth, edges[2]);
    EXPECT_EQ(haloed.textHeight % 2, 0);
    const int lineHeight = haloed.textHeight / 2;
    EXPECT_GE(lineHeight, 20);
    EXPECT_LE(lineHeight, 26);
    // Power-of-two sides that cover the text.
    for (int side : {haloed.textureWidth, haloed.textureHeight}) EXPECT_EQ(side & (side - 1), 0) << side;
    EXPECT_GE(haloed.textureWidth, haloed.textWidth);
    EXPECT_LT(haloed.textureWidth, 2 * haloed.textWidth);
    EXPECT_GE(haloed.textureHeight, haloed.textHeight);
    EXPECT_LT(haloed.textureHeight, 2 * haloed.textHeight);
    ASSERT_EQ(haloed.pixels.size(), size_t(haloed.textureWidth) * haloed.textureHeight * 4);
    // Glyphs in both line bands, none below the text.
    EXPECT_GT(OpaqueRows(plain, 0, lineHeight), 5);
    EXPECT_GT(OpaqueRows(plain, lineHeight, 2 * lineHeight), 5);
    EXPECT_EQ(OpaqueRows(plain, 2 * lineHeight, plain.textureHeight), 0);

    // Pixel by pixel: where the plain text is solid the haloed one shows the text colour;
    // two pixels beside a solid glyph pixel, off the glyph, the halo is solid yellow.
    const Pixel black{0, 0, 0, 255}, yellow{255, 255, 0, 255}, clear{255, 255, 255, 0};
    int textChecked = 0, haloChecked = 0;
    for (int y = 0; y < plain.textHeight; ++y)
        for (int x = 0; x < plain.textWidth; ++x) {
            if (At(plain, x, y).a != 255) continue;
            EXPECT_EQ(At(haloed, x, y), black) << x << "," << y;
            ++textChecked;
            for (int dx : {-2, 2}) {
                if (At(plain, x + dx, y).a != 0 || x + dx < 0 || x + dx >= plain.textureWidth) continue;
                EXPECT_EQ(At(haloed, x + dx, y), yellow) << x + dx << "," << y;
                ++haloChecked;
            }
        }
    EXPECT_GT(textChecked, 50);
    EXPECT_GT(haloChecked, 20);
    // Without a halo the space off the glyphs stays transparent white; so does the haloed
    // bitmap beyond the halo's reach.
    EXPECT_EQ(At(plain, plain.textureWidth - 1, plain.textureHeight - 1), clear);
    EXPECT_EQ(At(haloed, haloed.textureWidth - 1, haloed.textureHeight - 1), clear);
    for (size_t i = 0; i < plain.pixels.size(); i += 4) {
        if (plain.pixels[i + 3] != 0) continue;
        ASSERT_EQ(plain.pixels[i], 255) << i;
    }
}

TEST(TextRasterizer, SizesAndColours) {
    // 16-pixel CJK glyphs advance 16: four make a 64-pixel line that keeps its width.
    CTextBitmap b;
    ASSERT_TRUE(RenderTextBitmap(Utf16(u"四个汉字").data(), 16, {kBlack, 0, 0}, 0, b));
    EXPECT_EQ(b.textWidth, 64);
    EXPECT_EQ(b.textureWidth, 64);

    // An opaque background fills the whole texture, under the text.
    ASSERT_TRUE(RenderTextBitmap(Utf16(u"路").data(), 16, {kBlack, 0, 0xFF0000FF}, 0, b));
    EXPECT_EQ(At(b, b.textureWidth - 1, b.textureHeight - 1), (Pixel{255, 0, 0, 255}));

    // A halo colour without alpha draws no halo; a text of line breaks only still gets a
    // texture, one line height per line.
    CTextBitmap noHalo, plain;
    ASSERT_TRUE(RenderTextBitmap(Utf16(u"路").data(), 16, {kBlack, 0x0000FFFF, 0}, 3, noHalo));
    ASSERT_TRUE(RenderTextBitmap(Utf16(u"路").data(), 16, {kBlack, 0, 0}, 0, plain));
    EXPECT_EQ(noHalo.pixels, plain.pixels);
    ASSERT_TRUE(RenderTextBitmap(Utf16(u"\\").data(), 16, {kBlack, 0, 0}, 0, b));
    EXPECT_EQ(b.textWidth, 0);
    EXPECT_EQ(b.textureWidth, 1);
    EXPECT_EQ(b.textHeight, 2 * plain.textHeight);

    EXPECT_FALSE(RenderTextBitmap(nullptr, 16, {}, 0, b));
    EXPECT_FALSE(RenderTextBitmap(Utf16(u"").data(), 16, {}, 0, b));
    EXPECT_FALSE(RenderTextBitmap(Utf16(u"路").data(), 0, {}, 0, b));
}

TEST(TextRasterizer, GlyphEdgesAreCumulativeAndMatchTheDrawnWidth) {
    // A surrogate pair is one glyph, counted at its first unit.
    const auto text = Utf16(u"A\U00020BB7中b");
    unsigned short edges[5] = {};
    ASSERT_EQ(MeasureChars(text.data(), 20, edges), 1);
    EXPECT_GT(edges[0], 0);
    EXPECT_GT(edges[1], edges[0]);
    EXPECT_EQ(edges[2], edges[1]);
    EXPECT_EQ(edges[3], edges[2] + 20);  // a CJK glyph advances by the font size
    EXPECT_GT(edges[4], edges[3]);
    CTextBitmap b;
    ASSERT_TRUE(RenderTextBitmap(text.data(), 20, {kBlack, 0, 0}, 0, b));
    EXPECT_EQ(b.textWidth, edges[4]);

    // Scaled: measured at 20 pixels, given back in units of 10.
    const auto two = Utf16(u"北京");
    EXPECT_EQ(GLMeasureTextScaled(two.data(), 10, edges, 2.0f), 1);
    EXPECT_EQ(edges[0], 10);
    EXPECT_EQ(edges[1], 20);
    EXPECT_EQ(MeasureChars(nullptr, 20, edges), 0);
    EXPECT_EQ(MeasureChars(two.data(), 20, nullptr), 0);
}

TEST(TextRasterizer, UploadedLabelDrawsUpright) {
    maptest::PixelFrame frame;
    ASSERT_TRUE(frame.Open(128, 128));
    const auto text = Utf16(u"北京\\西直门");
    uint32_t name = 5;
    int w = 0, h = 0, tw = 0, th = 0;
    ASSERT_NE(GLCreateTextTexture(&name, text.data(), 20, 20, &w, &h, &tw, &th, kBlack, kYellowHalo, 0, 2), 0u);
    EXPECT_NE(name, 0u);
    CTextBitmap b;
    ASSERT_TRUE(RenderTextBitmap(text.data(), 20, {kBlack, kYellowHalo, 0}, 2, b));
    EXPECT_EQ(w, b.textWidth);
    EXPECT_EQ(h, b.textHeight);
    EXPECT_EQ(tw, b.textureWidth);
    EXPECT_EQ(th, b.textureHeight);

    // Drawn 1:1 in the lower-left corner: a solid glyph pixel of the bitmap's row y shows
    // black at frame row th - 1 - y.
    maptest::PixelFrame::DrawRect(name, 0, 0, float(tw), float(th));
    const gpu::RgbaImage image = frame.Read();
    int checked = 0;
    for (int y = 0; y < b.textHeight && checked < 20; ++y)
        for (int x = 0; x < b.textWidth && checked < 20; ++x)
            if (At(b, x, y).a == 255 && At(b, x, y).r == 0) {
                const gpu::RgbaPixel p = frame.At(image, x, th - 1 - y);
                EXPECT_LE(p.r + p.g + p.b, 30) << x << "," << y;
                ++checked;
            }
    EXPECT_EQ(checked, 20);

    name = 5;
    EXPECT_EQ(RasterizeText(&name, Utf16(u"").data(), 20, 20, nullptr, nullptr, nullptr, nullptr, kBlack, 0, 0, 0),
              0u);
    EXPECT_EQ(name, 0u);
    GLDeleteTexture(&name);
}

}  // namespace
