// Textures made by the GL helpers, drawn with the textured fan into an offscreen frame and
// read back; mipmap levels read straight from each level.
#include "framework/map/gl/GLTexture.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <numeric>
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

// The bytes of one level of a texture of RGBA bytes, its first row first, read straight from
// the level (the driver lets a framebuffer object's colour be any level of a texture).
std::vector<uint8_t> LevelBytes(unsigned name, int width, int height, int level) {
    const auto fetch = [](const char* function) { return eglGetProcAddress(function); };
    const auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSOESPROC>(fetch("glGenFramebuffersOES"));
    const auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(fetch("glBindFramebufferOES"));
    const auto attachTexture = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DOESPROC>(fetch("glFramebufferTexture2DOES"));
    const auto status = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSOESPROC>(fetch("glCheckFramebufferStatusOES"));
    const auto deleteFramebuffers =
        reinterpret_cast<PFNGLDELETEFRAMEBUFFERSOESPROC>(fetch("glDeleteFramebuffersOES"));
    if (!genFramebuffers || !bindFramebuffer || !attachTexture || !status || !deleteFramebuffers) {
        ADD_FAILURE() << "no framebuffer-object functions";
        return {};
    }
    const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
    GLint before = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &before);
    GLuint framebuffer = 0;
    genFramebuffers(1, &framebuffer);
    bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
    attachTexture(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, name, level);
    std::vector<uint8_t> bytes(size_t(w) * size_t(h) * 4);
    if (status(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    } else {
        ADD_FAILURE() << "level " << level << " cannot be read";
    }
    bindFramebuffer(GL_FRAMEBUFFER_OES, GLuint(before));
    deleteFramebuffers(1, &framebuffer);
    return bytes;
}

// The levels made for a mipmapped texture of RGBA bytes are those GL's own generation makes,
// byte for byte, at every level: sides that are powers of two, square or not, a side of one
// pixel, over pixels that tell rounding orders apart (two of four ones in a block of zeros
// round up by rows and down as a mean of four) and the extremes.
TEST_F(GLTextureTest, MipmapLevelsAreThoseGLGenerates) {
    struct Size { int width, height; };
    const Size sizes[] = {{256, 256}, {64, 32}, {16, 64}, {128, 1}, {1, 64}, {2, 2}, {8, 2}};
    struct Pattern {
        const char* name;
        uint8_t (*byte)(int x, int y, int channel, uint32_t random);
    };
    const Pattern patterns[] = {
        {"random", [](int, int, int, uint32_t r) { return uint8_t(r >> 24); }},
        {"alternating 0 and 255", [](int x, int y, int c, uint32_t) { return uint8_t((x + y + c) % 2 ? 255 : 0); }},
        {"columns of 0 and 255", [](int x, int, int, uint32_t) { return uint8_t(x % 2 ? 255 : 0); }},
        {"odd sums", [](int x, int y, int c, uint32_t) { return uint8_t((x * 5 + y * 3 + c) % 4 == 0 ? 1 : 0); }},
        {"odd sums beside 255", [](int x, int y, int c, uint32_t r) {
             return uint8_t((r >> 31) ? 255 : (x * 3 + y + c) % 3);
         }},
    };
    for (const Size size : sizes) {
        for (const Pattern& pattern : patterns) {
            SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << ", " << pattern.name);
            std::vector<uint8_t> pixels;
            uint32_t seed = 12345;
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                    for (int c = 0; c < 4; ++c) pixels.push_back(pattern.byte(x, y, c, seed = seed * 1103515245u + 12345u));
            unsigned ours = 0, gls = 0;
            ASSERT_NE(GLCreateMipmapTexture(&ours, GL_RGBA, size.width, size.height, GL_RGBA, GL_UNSIGNED_BYTE,
                                            pixels.data()), 0u);
            glGenTextures(1, &gls);
            glBindTexture(GL_TEXTURE_2D, gls);
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         pixels.data());
            ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            for (int level = 0; level == 0 || (size.width >> (level - 1)) > 1 || (size.height >> (level - 1)) > 1;
                 ++level) {
                SCOPED_TRACE(testing::Message() << "level " << level);
                const std::vector<uint8_t> a = LevelBytes(ours, size.width, size.height, level);
                const std::vector<uint8_t> b = LevelBytes(gls, size.width, size.height, level);
                ASSERT_EQ(a.size(), b.size());
                const auto differs = std::mismatch(a.begin(), a.end(), b.begin());
                EXPECT_TRUE(differs.first == a.end())
                    << "byte " << (differs.first - a.begin()) << ": ours " << int(*differs.first) << ", GL's "
                    << int(*differs.second) << "; " << std::inner_product(a.begin(), a.end(), b.begin(), 0,
                                                                            std::plus<>(), std::not_equal_to<>())
                    << " of " << a.size() << " bytes differ";
            }
            GLDeleteTexture(&ours);
            GLDeleteTexture(&gls);
        }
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
