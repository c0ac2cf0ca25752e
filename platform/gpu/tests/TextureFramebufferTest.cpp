// Drawing kept in a texture and laid over a frame: the same pixels as drawing it on the frame,
// what is added and cleared, and the GL state left as it was.
#include "gpu/TextureFramebuffer.h"

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include <array>

#include "gpu/Framebuffer.h"
#include "gpu/GlesContext.h"

namespace gpu {
namespace {

constexpr int kKeptWidth = 64, kKeptHeight = 48;

// A frame as a map leaves it for what draws over it: its own viewport inside the framebuffer,
// a projection of its own, and the alpha channel kept out of reach.
class KeptDrawingFixture : public testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        context = GlesContext::create(&whyNot);
        ASSERT_TRUE(context) << whyNot;
        frame = Framebuffer::create(context, kKeptWidth, kKeptHeight, &whyNot);
        ASSERT_TRUE(frame) << whyNot;
        kept = TextureFramebuffer::create(context, kKeptWidth, kKeptHeight, &whyNot);
        ASSERT_TRUE(kept) << whyNot;
        ASSERT_TRUE(frame->bind());
        glViewport(5, 3, 50, 40);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrthof(0, 50, 40, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(2, 1, 0);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    }

    // The frame's own picture: a grey-blue ground (half alpha) and a green triangle.
    static void drawGround() {
        glClearColor(0.2f, 0.4f, 0.6f, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
        fill({0, 0, 0, 40, 0, 0, 0, 30, 0}, 0, 255, 0);
    }
    static void fill(const std::array<GLfloat, 9>& xyz, GLubyte r, GLubyte g, GLubyte b) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, xyz.data());
        glColor4ub(r, g, b, 255);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDisableClientState(GL_VERTEX_ARRAY);
        glColor4ub(255, 255, 255, 255);
    }
    static constexpr std::array<GLfloat, 9> kRedTriangle{10, 5, 0, 45, 12, 0, 20, 38, 0};
    static constexpr std::array<GLfloat, 9> kBlueTriangle{30, 20, 0, 48, 39, 0, 25, 39, 0};

    std::shared_ptr<GlesContext> context;
    std::unique_ptr<Framebuffer> frame;
    std::unique_ptr<TextureFramebuffer> kept;
};

TEST_F(KeptDrawingFixture, LaidOverTheFrameItGivesThePixelsOfDrawingOnTheFrame) {
    drawGround();
    fill(kRedTriangle, 255, 0, 0);
    fill(kBlueTriangle, 0, 0, 255);
    const RgbaImage direct = frame->readPixels();
    ASSERT_TRUE(frame->bind());
    glViewport(5, 3, 50, 40);

    {
        const auto drawing = kept->drawInto();
        drawing.clear();
        fill(kRedTriangle, 255, 0, 0);
    }
    {
        const auto drawing = kept->drawInto();   // more drawing over what was kept
        fill(kBlueTriangle, 0, 0, 255);
    }
    drawGround();
    kept->drawOver();
    const RgbaImage laid = frame->readPixels();
    ASSERT_EQ(laid.pixels.size(), direct.pixels.size());
    int differing = 0;
    for (int y = 0; y < kKeptHeight; ++y)
        for (int x = 0; x < kKeptWidth; ++x) differing += !(laid.at(x, y) == direct.at(x, y));
    EXPECT_EQ(differing, 0);
    // The red triangle is there at all (its point (20, 14.5) after the frame's move), with the
    // frame's alpha under it.
    const RgbaPixel red = direct.at(27, 20);
    EXPECT_EQ((RgbaPixel{red.r, red.g, red.b, 0}), (RgbaPixel{255, 0, 0, 0}));
    EXPECT_EQ(red.a, direct.at(0, 0).a);

    // Cleared, it lays nothing over the frame.
    { kept->drawInto().clear(); }
    drawGround();
    kept->drawOver();
    EXPECT_EQ(frame->readPixels().pixels, [&] {
        drawGround();
        return frame->readPixels().pixels;
    }());
}

TEST_F(KeptDrawingFixture, LeavesTheStateAsItFoundIt) {
    struct State {
        GLint matrixMode, texture, environment, alphaFunction, framebuffer;
        GLfloat alphaReference;
        std::array<GLfloat, 16> modelview, projection;
        std::array<GLboolean, 4> mask;
        std::array<GLboolean, 6> enabled;
        bool operator==(const State&) const = default;
    };
    const auto now = [] {
        State s{};
        glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &s.environment);
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &s.alphaFunction);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &s.framebuffer);
        glGetFloatv(GL_ALPHA_TEST_REF, &s.alphaReference);
        glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview.data());
        glGetFloatv(GL_PROJECTION_MATRIX, s.projection.data());
        glGetBooleanv(GL_COLOR_WRITEMASK, s.mask.data());
        const GLenum capabilities[] = {GL_TEXTURE_2D, GL_ALPHA_TEST, GL_BLEND, GL_SCISSOR_TEST, GL_VERTEX_ARRAY,
                                       GL_TEXTURE_COORD_ARRAY};
        for (size_t i = 0; i < s.enabled.size(); ++i) s.enabled[i] = glIsEnabled(capabilities[i]);
        return s;
    };
    // Some of it the other way from the defaults, as a map's drawing may leave it.
    glEnable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    glAlphaFunc(GL_LESS, 0.25f);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const State before = now();
    { kept->drawInto().clear(); }
    EXPECT_TRUE(now() == before) << "after drawing into it";
    kept->drawOver();
    EXPECT_TRUE(now() == before) << "after laying it over the frame";
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisableClientState(GL_VERTEX_ARRAY);
    glAlphaFunc(GL_ALWAYS, 0);
}

TEST(TextureFramebuffer, RefusesSizesOutsideTheDriverRange) {
    std::string whyNot;
    auto context = GlesContext::create(&whyNot);
    ASSERT_TRUE(context) << whyNot;
    for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {1 << 20, 4}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        EXPECT_FALSE(TextureFramebuffer::create(context, w, h, &whyNot));
        EXPECT_NE(whyNot.find("texture size"), std::string::npos) << whyNot;
    }
}

}  // namespace
}  // namespace gpu
