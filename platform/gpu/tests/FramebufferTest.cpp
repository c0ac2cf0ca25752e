// Offscreen GLES 1.1 drawing on Mesa, checked through the read-back.
#include "gpu/Framebuffer.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include "gpu/GlesContext.h"

namespace gpu {
namespace {

// A failed create is only a non-fatal expectation here; each caller still ASSERTs on the pointer
// to stop the test.
std::shared_ptr<GlesContext> makeContext() {
    std::string whyNot;
    auto context = GlesContext::create(&whyNot);
    EXPECT_TRUE(context) << whyNot;
    return context;
}

// Top-left origin in framebuffer pixels, as views place things.
void setPixelProjection(int width, int height) {
    // Bottom = height and top = 0 flip y. In a 48-pixel-high buffer, a vertex at y = 10 lands 10
    // pixels below the top edge.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, GLfloat(width), GLfloat(height), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void drawTriangle(const GLfloat (&xyz)[9], GLubyte r, GLubyte g, GLubyte b) {
    // The vertex array is on only for this draw, so later GL calls in the test find it off.
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, xyz);
    glColor4ub(r, g, b, 255);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableClientState(GL_VERTEX_ARRAY);
}

constexpr RgbaPixel kRed{255, 0, 0, 255};
constexpr RgbaPixel kBlue{0, 0, 255, 255};
constexpr RgbaPixel kGreen{0, 255, 0, 255};

TEST(Framebuffer, TriangleReadsBackTopRowFirst) {
    auto context = makeContext();
    ASSERT_TRUE(context);
    std::string whyNot;
    auto fb = Framebuffer::create(context, 64, 48, &whyNot);
    ASSERT_TRUE(fb) << whyNot;
    EXPECT_NE(context->version().find("OpenGL ES-CM 1.1"), std::string::npos) << context->version();

    setPixelProjection(64, 48);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Right angle at the top left; the long side runs along x + y = 64.
    drawTriangle({10, 10, 0, 54, 10, 0, 10, 54, 0}, 255, 0, 0);

    // Rows come back top first, and image.at(x, y) counts y down from the top, the same way the
    // projection does.
    const RgbaImage image = fb->readPixels();
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    struct Probe { int x, y; RgbaPixel want; };
    // (40, 12): both coordinates are at least 10 and x + y = 52 < 64, so the point is inside the
    // triangle. (40, 40): x + y = 80 > 64, so it is outside and shows the blue clear.
    const Probe probes[] = {
        // Inside, near each corner; an unflipped read would show blue at the last two.
        {15, 15, kRed}, {40, 12, kRed}, {12, 45, kRed},
        {5, 5, kBlue},  {40, 40, kBlue}, {60, 2, kBlue},
        {12, 8, kBlue}, {8, 12, kBlue},                   // just above and left of the right angle
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(image.at(p.x, p.y), p.want);
    }
}

TEST(Framebuffer, DepthBufferHidesFartherTriangle) {
    auto context = makeContext();
    ASSERT_TRUE(context);
    // Each pass makes its own framebuffer of the given depth format and draws the same two
    // triangles into it.
    for (DepthBuffer depth : {DepthBuffer::Depth24Stencil8, DepthBuffer::Depth16}) {
        SCOPED_TRACE(depth == DepthBuffer::Depth16 ? "16-bit depth" : "24-bit depth with stencil");
        std::string whyNot;
        auto fb = Framebuffer::create(context, 32, 32, &whyNot, depth);
        ASSERT_TRUE(fb) << whyNot;
        setPixelProjection(32, 32);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // glOrthof(…, -1, 1) maps z to depth -z: z = 0.5 is nearer than z = -0.5.
        drawTriangle({0, 0, 0.5f, 64, 0, 0.5f, 0, 64, 0.5f}, 0, 255, 0);
        // This red triangle is drawn later but lies farther away, so GL_LESS rejects it over
        // green. Without a working depth buffer it would overwrite (8, 8), which lies inside both
        // triangles.
        drawTriangle({0, 0, -0.5f, 64, 0, -0.5f, 0, 64, -0.5f}, 255, 0, 0);
        glDisable(GL_DEPTH_TEST);
        EXPECT_EQ(fb->readPixels().at(8, 8), kGreen);
    }
}

TEST(Framebuffer, EachKeepsItsOwnPixels) {
    auto context = makeContext();
    ASSERT_TRUE(context);
    // Two framebuffers of different sizes share one context; bind() chooses which one receives the
    // next clear.
    auto first = Framebuffer::create(context, 8, 8);
    auto second = Framebuffer::create(context, 16, 4);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->bind());
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(second->bind());
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // (7, 7) is the last pixel of the 8 x 8 buffer. Red there shows the blue clear went only to
    // second.
    EXPECT_EQ(first->readPixels().at(7, 7), kRed);
    const RgbaImage other = second->readPixels();
    EXPECT_EQ(other.width, 16);
    // (15, 3) is the far corner of the 16 x 4 buffer, so the clear filled all of it.
    EXPECT_EQ(other.at(15, 3), kBlue);
}

TEST(Framebuffer, RefusesSizesOutsideTheDriverRange) {
    auto context = makeContext();
    ASSERT_TRUE(context);
    // Zero width, negative height, and a width of 1 << 20 = 1048576, which the test expects to
    // exceed the driver's limit.
    for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {1 << 20, 4}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        std::string whyNot;
        EXPECT_FALSE(Framebuffer::create(context, w, h, &whyNot));
        // Failing is not enough; the reason must name the framebuffer size it refused.
        EXPECT_NE(whyNot.find("framebuffer size"), std::string::npos) << whyNot;
    }
}

}  // namespace
}  // namespace gpu
