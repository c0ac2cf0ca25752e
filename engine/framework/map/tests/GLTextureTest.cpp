// Textures made by the GL helpers, drawn with the textured fan into an offscreen frame and
// read back.
#include "framework/map/gl/GLTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "GLTestSupport.h"

using namespace _tavin_framework;

namespace {

constexpr int kSide = 256;

bool Near(const gpu::RgbaPixel& p, int r, int g, int b, int a, int tolerance = 6) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance &&
           std::abs(p.a - a) <= tolerance;
}

testing::AssertionResult Looks(const gpu::RgbaPixel& p, int r, int g, int b, int a) {
    if (Near(p, r, g, b, a)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "pixel " << int(p.r) << "," << int(p.g) << "," << int(p.b) << ","
                                       << int(p.a) << " wanted " << r << "," << g << "," << b << "," << a;
}

class GLTextureTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(frame.Open(kSide, kSide)); }
    maptest::PixelFrame frame;
};

TEST_F(GLTextureTest, EachDepthUploadsTightlyPackedRowsTopFirst) {
    // 2 x 2: red, green on the top row; blue, white below. 24-bit rows are 6 bytes, so a
    // 4-byte row alignment would read them wrong.
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const uint16_t rgb565[] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    struct Case { int depth; const void* pixels; };
    const Case cases[] = {{32, rgba}, {24, rgb}, {16, rgb565}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        frame.Clear();
        unsigned name = 99;
        ASSERT_NE(GLCreateTextureByDepth(&name, 2, 2, c.depth, c.pixels), 0u);
        ASSERT_NE(name, 0u);
        maptest::PixelFrame::DrawRect(name, 0, 0, kSide, kSide);
        const gpu::RgbaImage image = frame.Read();
        // Texel centres sit a quarter of the way in.
        EXPECT_TRUE(Looks(frame.At(image, 64, 192), 255, 0, 0, 255));
        EXPECT_TRUE(Looks(frame.At(image, 192, 192), 0, 255, 0, 255));
        EXPECT_TRUE(Looks(frame.At(image, 64, 64), 0, 0, 255, 255));
        EXPECT_TRUE(Looks(frame.At(image, 192, 64), 255, 255, 255, 255));
        GLDeleteTexture(&name);
        EXPECT_EQ(name, 0u);
    }
}

TEST_F(GLTextureTest, RefusalsLeaveNoName) {
    unsigned name = 7;
    EXPECT_EQ(GLCreateTexture(&name, GL_RGBA, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, nullptr), 0u);
    EXPECT_EQ(name, 0u);
    name = 7;
    EXPECT_EQ(GLCreateMipmapTexture(&name, GL_RGBA, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, nullptr), 0u);
    EXPECT_EQ(name, 0u);
    name = 7;
    EXPECT_EQ(GLCreateTextureFromMipAtlas(&name, 2, 4, 32, nullptr), 0u);
    EXPECT_EQ(name, 0u);
    GLDeleteTexture(&name);
    EXPECT_EQ(name, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLTextureTest, UnknownDepthGivesANameWithoutAnImage) {
    const uint8_t grey[4] = {10, 20, 30, 40};
    unsigned name = 0;
    ASSERT_NE(GLCreateTextureByDepth(&name, 2, 2, 8, grey), 0u);
    EXPECT_TRUE(glIsTexture(name));
    // A texture without an image does not texture: the fan shows its plain colour.
    maptest::PixelFrame::DrawRect(name, 0, 0, kSide, kSide);
    EXPECT_TRUE(Looks(frame.At(frame.Read(), 128, 128), 255, 255, 255, 255));
    GLDeleteTexture(&name);
}

TEST_F(GLTextureTest, MipAtlasUploadsEveryLevelDownToOnePixel) {
    // 256 x 512: level L is a square of 256 >> L in its own colour, stacked downwards.
    constexpr unsigned kWidth = 256, kHeight = 512;
    std::vector<uint8_t> atlas(kWidth * kHeight * 4, 0);
    auto colourOf = [](unsigned level) { return gpu::RgbaPixel{uint8_t(level * 25), uint8_t(255 - level * 25), 128, 255}; };
    unsigned row = 0;
    for (unsigned level = 0; level <= 8; ++level) {
        const unsigned side = kWidth >> level;
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x) {
                uint8_t* p = &atlas[((row + y) * kWidth + x) * 4];
                const gpu::RgbaPixel c = colourOf(level);
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            }
        row += side;
    }
    unsigned name = 0;
    ASSERT_NE(GLCreateTextureFromMipAtlas(&name, kWidth, kHeight, 32, atlas.data()), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Drawn at 256 >> L pixels the texture shows level L (an incomplete chain would show
    // no texture at all).
    for (unsigned level : {0u, 2u, 5u, 8u}) {
        SCOPED_TRACE(level);
        frame.Clear();
        const float side = float(kWidth >> level);
        maptest::PixelFrame::DrawRect(name, 0, 0, side, side);
        const gpu::RgbaPixel c = colourOf(level);
        EXPECT_TRUE(Looks(frame.At(frame.Read(), 0, 0), c.r, c.g, c.b, c.a));
    }
    GLDeleteTexture(&name);
}

// The levels made for a mipmapped texture of RGBA bytes are those GL generates itself: drawn at
// each level's size, the two textures give the same pixels (within 3 a channel: the driver's
// blit rounds its own way; a level out of place or missing is far off).
TEST_F(GLTextureTest, MipmapLevelsAreThoseGLWouldGenerate) {
    struct Size { int width, height; };
    for (const Size size : {Size{64, 32}, Size{16, 64}, Size{128, 1}}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        std::vector<uint8_t> pixels(size_t(size.width) * size_t(size.height) * 4);
        uint32_t seed = 12345;
        for (uint8_t& byte : pixels) byte = uint8_t((seed = seed * 1103515245u + 12345u) >> 23);
        unsigned ours = 0, gls = 0;
        ASSERT_NE(GLCreateMipmapTexture(&ours, GL_RGBA, size.width, size.height, GL_RGBA, GL_UNSIGNED_BYTE,
                                        pixels.data()), 0u);
        glGenTextures(1, &gls);
        glBindTexture(GL_TEXTURE_2D, gls);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        for (int level = 1; (size.width >> (level - 1)) > 1 || (size.height >> (level - 1)) > 1; ++level) {
            SCOPED_TRACE(level);
            const int w = std::max(size.width >> level, 1), h = std::max(size.height >> level, 1);
            const auto drawn = [&](unsigned name) {
                frame.Clear();
                maptest::PixelFrame::DrawRect(name, 0, 0, float(w), float(h));
                return frame.Read();
            };
            const gpu::RgbaImage a = drawn(ours), b = drawn(gls);
            int differing = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const gpu::RgbaPixel p = frame.At(a, x, y), q = frame.At(b, x, y);
                    differing += !Near(p, q.r, q.g, q.b, q.a, 3);
                }
            EXPECT_EQ(differing, 0);
        }
        GLDeleteTexture(&ours);
        GLDeleteTexture(&gls);
    }
}

TEST_F(GLTextureTest, FanBlendsAtItsOpacityAndRestoresTheColourItChanged) {
    const uint8_t white[4] = {255, 255, 255, 255};
    unsigned name = 0;
    ASSERT_NE(GLCreateTexture(&name, GL_RGBA, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white), 0u);

    glColor4f(0.2f, 0.4f, 0.6f, 0.8f);
    maptest::PixelFrame::DrawRect(name, 0, 0, 16, 16, 1.0f);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.2f);  // opacity 1 leaves the caller's colour alone
    EXPECT_FLOAT_EQ(colour[3], 0.8f);

    maptest::PixelFrame::DrawRect(name, 32, 0, 16, 16, 0.5f);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[3], 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    const gpu::RgbaImage image = frame.Read();
    // Over transparent black (alpha blended by source alpha too): the first square in the
    // caller's colour at its alpha, the second white at half.
    EXPECT_TRUE(Looks(frame.At(image, 8, 8), 41, 82, 122, 164));
    EXPECT_TRUE(Looks(frame.At(image, 40, 8), 128, 128, 128, 64));
    // Nothing drawn for name 0 or no vertices.
    frame.Clear();
    maptest::PixelFrame::DrawRect(0, 0, 0, 16, 16);
    const float xyz[] = {0, 0, 0};
    GLDrawTexturedFan(name, xyz, xyz, 0, 1);
    EXPECT_EQ(frame.At(frame.Read(), 8, 8), gpu::RgbaPixel{});
    GLDeleteTexture(&name);
}

}  // namespace
