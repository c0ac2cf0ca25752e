// The map view's GL surface: a framebuffer sized to the view in pixels, kept while the size
// stays, remade when it changes or was lost, and refused (not drawn into) when it cannot be
// completed.
#include "EAGLSrc/TavinMapEAGLView.h"

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include "gpu/GlesContext.h"
#include "ui/Screen.h"

using namespace sdk;

namespace {

// Opaque red, as clearTo(1, 0, 0) leaves it in the presented image.
constexpr gpu::RgbaPixel kRed{255, 0, 0, 255};

// Puts the reason for a failed create into the test's failure message and returns the null context
// anyway, so each caller must still ASSERT on it before use.
std::shared_ptr<gpu::GlesContext> makeContext() {
    std::string whyNot;
    auto context = gpu::GlesContext::create(&whyNot);
    EXPECT_TRUE(context) << whyNot;
    return context;
}

// Clears whatever framebuffer is bound at the moment, so callers bind the view's framebuffer first
// with setFramebuffer().
void clearTo(float r, float g, float b) {
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Reads one pixel of the image that presentFramebuffer() last produced; with no image it returns
// an all-default pixel, so a comparison with kRed fails instead of dereferencing null.
gpu::RgbaPixel shownAt(const TavinMapEAGLView& view, int x, int y) {
    const ui::ImagePtr& image = view.frameImage();
    if (!image) return {};
    const ui::Image::Rgba c = image->rgbaAt(x, y);
    return {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), uint8_t(c.a)};
}

class TavinMapEAGLViewTest : public ::testing::Test {
protected:
    // Scale 2 by default; TearDown restores it because some tests switch the main screen to scale
    // 1.
    void SetUp() override { ui::Screen::setMain({320, 568}, 2); }
    void TearDown() override { ui::Screen::setMain({320, 568}, 2); }
};

TEST_F(TavinMapEAGLViewTest, SettingTheContextMakesAFramebufferOfTheViewInPixels) {
    auto context = makeContext();
    ASSERT_TRUE(context);
    // 80.7 by 60 points at scale 2 is expected to give 80 * 2 = 160 by 60 * 2 = 120 pixels.
    auto view = std::make_shared<TavinMapEAGLView>(ui::Rect{0, 0, 80.7, 60});
    EXPECT_FALSE(view->isCreated());
    view->setContext(context);
    EXPECT_TRUE(view->isCreated());
    EXPECT_EQ(view->framebufferWidth(), 160);  // whole points times the integer scale
    EXPECT_EQ(view->framebufferHeight(), 120);

    ASSERT_TRUE(view->setFramebuffer());
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    // The bound framebuffer is expected to carry a 16-bit depth buffer.
    EXPECT_EQ(depthBits, 16);
    clearTo(1, 0, 0);
    ASSERT_TRUE(view->presentFramebuffer());
    // (159, 119) is the last pixel of a 160 by 120 buffer, so the clear covered the whole buffer.
    EXPECT_EQ(shownAt(*view, 159, 119), kRed);

    // The same context again still makes the framebuffer anew.
    view->setContext(context);
    EXPECT_TRUE(view->isCreated());
    EXPECT_TRUE(view->setFramebuffer());
}

TEST_F(TavinMapEAGLViewTest, AnEqualFrameKeepsTheFramebufferAndANewSizeRemakesIt) {
    auto context = makeContext();
    ASSERT_TRUE(context);
    // At scale 1, pixels equal points, so 40 by 30 points is a 40 by 30 pixel buffer.
    ui::Screen::setMain({320, 568}, 1);
    auto view = std::make_shared<TavinMapEAGLView>(ui::Rect{0, 0, 40, 30});
    view->setContext(context);
    ASSERT_TRUE(view->setFramebuffer());
    clearTo(1, 0, 0);

    view->setFrame({0, 0, 40, 30});
    ASSERT_TRUE(view->presentFramebuffer());
    EXPECT_EQ(shownAt(*view, 20, 15), kRed) << "an equal frame must not remake (and clear) the framebuffer";

    // The origin moves too, but only the new size, 64 by 48, changes the framebuffer.
    view->setFrame({10, 10, 64, 48});
    EXPECT_EQ(view->framebufferWidth(), 64);
    EXPECT_EQ(view->framebufferHeight(), 48);
    ASSERT_TRUE(view->setFramebuffer());
    ASSERT_TRUE(view->presentFramebuffer());
    EXPECT_EQ(view->frameImage()->pixelWidth(), 64);
}

TEST_F(TavinMapEAGLViewTest, AFramebufferThatCannotBeCompletedIsAFailure) {
    auto context = makeContext();
    ASSERT_TRUE(context);
    // The context has to be current before glGetIntegerv can report its limit.
    ASSERT_TRUE(context->makeCurrent());
    GLint limit = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_OES, &limit);
    ui::Screen::setMain({320, 568}, 1);
    // One pixel wider than the largest renderbuffer, so the framebuffer cannot be completed.
    auto view = std::make_shared<TavinMapEAGLView>(ui::Rect{0, 0, double(limit) + 1, 8});
    view->setContext(context);
    EXPECT_FALSE(view->isCreated());
    EXPECT_EQ(view->framebufferWidth(), 0);
    EXPECT_FALSE(view->framebufferError().empty());
    EXPECT_FALSE(view->setFramebuffer());  // nothing to draw into
    EXPECT_FALSE(view->presentFramebuffer());

    // Once the size is drawable the next frame makes it.
    view->setFrame({0, 0, 32, 8});
    // The 32 by 8 size fits, so binding now makes the framebuffer and clears the earlier error.
    EXPECT_TRUE(view->setFramebuffer());
    EXPECT_EQ(view->framebufferWidth(), 32);
    EXPECT_TRUE(view->framebufferError().empty());
}

TEST_F(TavinMapEAGLViewTest, WithoutAContextNothingIsMadeOrShown) {
    // No setContext call, so every framebuffer step fails and no image exists.
    auto view = std::make_shared<TavinMapEAGLView>(ui::Rect{0, 0, 40, 30});
    EXPECT_FALSE(view->createFramebuffer());
    EXPECT_FALSE(view->setFramebuffer());
    EXPECT_FALSE(view->presentFramebuffer());
    EXPECT_FALSE(view->frameImage());
}

}  // namespace
