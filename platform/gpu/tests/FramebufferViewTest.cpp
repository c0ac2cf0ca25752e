// A GL frame composed among ordinary views by the headless host.
#include "gpu/FramebufferView.h"

#include <GLES/gl.h>
#include <cairo.h>
#include <foundation/Clock.h>
#include <foundation/MainLoop.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "gpu/Framebuffer.h"
#include "gpu/GlesContext.h"
#include "ui/Color.h"
#include "ui/HeadlessHost.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace gpu {
namespace {

// A red right-angled triangle on blue, in a framebuffer of 128 x 96 pixels:
// corners (20, 20), (108, 20), (20, 84), top-left origin.
std::unique_ptr<Framebuffer> drawTriangle(std::shared_ptr<GlesContext> context) {
    auto fb = Framebuffer::create(std::move(context), 128, 96);
    if (!fb) return nullptr;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, 128, 96, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const GLfloat corners[] = {20, 20, 108, 20, 20, 84};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, corners);
    glColor4ub(255, 0, 0, 255);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableClientState(GL_VERTEX_ARRAY);
    return fb;
}

TEST(FramebufferView, TriangleAppearsInAHeadlessSnapshotAtItsPlace) {
    foundation::VirtualClock clock;
    foundation::MainLoop mainLoop(clock);
    ui::Screen::setMain({320, 568}, 2);
    ui::Window window(ui::Screen::main().bounds());
    window.setBackgroundColor(ui::Color::whiteColor());
    window.makeKeyAndVisible();

    // Ordinary views around and over the GL view.
    auto below = ui::View::make(ui::Rect{0, 80, 320, 200});
    below->setBackgroundColor(ui::Color::greenColor());
    window.addSubview(below);
    auto glView = std::make_shared<FramebufferView>(ui::Rect{40, 100, 64, 48});  // 128 x 96 pixels at scale 2
    window.addSubview(glView);
    auto over = ui::View::make(ui::Rect{90, 140, 30, 30});
    over->setBackgroundColor(ui::Color::blackColor());
    window.addSubview(over);

    std::string whyNot;
    auto context = GlesContext::create(&whyNot);
    ASSERT_TRUE(context) << whyNot;
    auto fb = drawTriangle(context);
    ASSERT_TRUE(fb);
    glView->present(*fb);

    const ui::ImagePtr screen = ui::HeadlessHost(window, 2).compose();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->pixelWidth(), 640);
    struct Probe { const char* what; int x, y; ui::Image::Rgba want; };
    // The view's top-left corner lands at pixel (80, 200).
    const Probe probes[] = {
        {"triangle near its right angle", 80 + 25, 200 + 25, {255, 0, 0, 255}},
        {"triangle along its top edge", 80 + 100, 200 + 22, {255, 0, 0, 255}},
        {"triangle near its bottom corner", 80 + 22, 200 + 80, {255, 0, 0, 255}},
        {"GL clear colour beside it", 80 + 100, 200 + 70, {0, 0, 255, 255}},
        {"GL clear colour above it", 80 + 60, 200 + 10, {0, 0, 255, 255}},
        {"ordinary view under the GL view", 60, 190, {0, 255, 0, 255}},
        {"ordinary view over the GL view", 2 * 95, 2 * 145, {0, 0, 0, 255}},
        {"window outside both", 300, 600, {255, 255, 255, 255}},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        const auto got = screen->rgbaAt(p.x, p.y);
        EXPECT_EQ(got.r, p.want.r);
        EXPECT_EQ(got.g, p.want.g);
        EXPECT_EQ(got.b, p.want.b);
        EXPECT_EQ(got.a, p.want.a);
    }
}

// A frame whose alpha blending lowered (a road drawn at 0.7 over the map's ground): an opaque
// view shows its colours as drawn whatever lies behind it; a view that is not opaque lets
// the window show through by the frame's alpha. Both ways a frame comes: handed as an image,
// and read back from a framebuffer.
TEST(FramebufferView, AnOpaqueViewShowsTheFramesColoursWhateverLiesBehind) {
    foundation::VirtualClock clock;
    foundation::MainLoop mainLoop(clock);
    ui::Screen::setMain({320, 568}, 1);
    const RgbaImage road{2, 1, {247, 217, 136, 183, 248, 99, 96, 194}};
    std::string whyNot;
    auto context = GlesContext::create(&whyNot);
    ASSERT_TRUE(context) << whyNot;
    auto drawnRoad = Framebuffer::create(context, 2, 1);
    ASSERT_TRUE(drawnRoad) << whyNot;
    glEnable(GL_SCISSOR_TEST);
    for (int x = 0; x < 2; ++x) {
        const RgbaPixel p = road.at(x, 0);
        glScissor(x, 0, 1, 1);
        glClearColor(p.r / 255.0f, p.g / 255.0f, p.b / 255.0f, p.a / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    ASSERT_EQ(drawnRoad->readPixels().pixels, road.pixels);

    struct Case {
        const char* what;
        bool opaque;
        ui::Color window;
        ui::Image::Rgba first, second;
    };
    const Case cases[] = {
        {"opaque over white", true, ui::Color::whiteColor(), {247, 217, 136, 255}, {248, 99, 96, 255}},
        {"opaque over black", true, ui::Color::blackColor(), {247, 217, 136, 255}, {248, 99, 96, 255}},
        {"translucent over black", false, ui::Color::blackColor(), {177, 156, 98, 255}, {189, 75, 73, 255}},
    };
    for (const bool presented : {false, true}) {
        SCOPED_TRACE(presented ? "read back from the framebuffer" : "handed as an image");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ui::Window window(ui::Screen::main().bounds());
            window.setBackgroundColor(c.window);
            window.makeKeyAndVisible();
            auto glView = std::make_shared<FramebufferView>(ui::Rect{10, 10, 2, 1});
            glView->setOpaque(c.opaque);
            window.addSubview(glView);
            if (presented)
                glView->present(*drawnRoad);
            else
                glView->setFrameImage(road);
            const ui::ImagePtr screen = ui::HeadlessHost(window, 1).compose();
            ASSERT_TRUE(screen);
            for (const auto& [x, want] : {std::pair{10, c.first}, std::pair{11, c.second}}) {
                const auto got = screen->rgbaAt(x, 10);
                EXPECT_NEAR(got.r, want.r, 1) << x;
                EXPECT_NEAR(got.g, want.g, 1) << x;
                EXPECT_NEAR(got.b, want.b, 1) << x;
                EXPECT_EQ(got.a, 255) << x;
            }
        }
    }
}

TEST(FramebufferView, ShowsNothingBeforeTheFirstFrameAndAfterAnEmptyOne) {
    FramebufferView view(ui::Rect{0, 0, 10, 10});
    EXPECT_FALSE(view.frameImage());
    RgbaImage frame{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
    view.setFrameImage(frame);
    ASSERT_TRUE(view.frameImage());
    const auto half = view.frameImage()->rgbaAt(1, 0);  // straight alpha survives premultiplying
    EXPECT_EQ(half.b, 255);
    EXPECT_EQ(half.a, 128);
    view.setFrameImage({});
    EXPECT_FALSE(view.frameImage());
}

// Frames are written into the image of the frame before unless someone still holds it.
TEST(FramebufferView, AHeldFrameKeepsItsPixelsAndAnUnheldOneIsReused) {
    FramebufferView view(ui::Rect{0, 0, 10, 10});
    const RgbaImage red{1, 2, {255, 0, 0, 255, 255, 0, 0, 255}};
    const RgbaImage green{1, 2, {0, 255, 0, 255, 0, 255, 0, 255}};
    view.setFrameImage(red);
    const ui::ImagePtr held = view.frameImage();
    view.setFrameImage(green);
    EXPECT_NE(view.frameImage(), held);
    EXPECT_EQ(held->rgbaAt(0, 1).r, 255);
    EXPECT_EQ(view.frameImage()->rgbaAt(0, 1).g, 255);

    const ui::Image* shown = view.frameImage().get();
    view.setFrameImage(red);
    EXPECT_EQ(view.frameImage().get(), shown);
    EXPECT_EQ(view.frameImage()->rgbaAt(0, 1).r, 255);

    const RgbaImage translucent{1, 2, {0, 0, 255, 128, 0, 0, 255, 128}};  // another format: a new image
    view.setFrameImage(translucent);
    EXPECT_EQ(view.frameImage()->rgbaAt(0, 0).a, 128);
}

// The view's read-back turns the rows over itself: the top of the framebuffer is the top shown,
// frame after frame.
TEST(FramebufferView, PresentedFramesMatchTheTopFirstReadBack) {
    std::string whyNot;
    auto context = GlesContext::create(&whyNot);
    ASSERT_TRUE(context) << whyNot;
    auto fb = drawTriangle(context);
    ASSERT_TRUE(fb);
    const RgbaImage want = fb->readPixels();
    FramebufferView view(ui::Rect{0, 0, 128, 96});
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        view.present(*fb);
        ASSERT_TRUE(view.frameImage());
        for (const auto& [x, y] : {std::pair{25, 25}, {100, 22}, {22, 80}, {100, 70}, {60, 10}}) {
            const auto got = view.frameImage()->rgbaAt(x, y);
            const RgbaPixel expected = want.at(x, y);
            EXPECT_EQ(got.r, expected.r);
            EXPECT_EQ(got.g, expected.g);
            EXPECT_EQ(got.b, expected.b);
        }
    }
}

// Frames read straight into the shown image: each row lands in its place (an odd number of
// rows has a middle one), straight colours come back from premultiplied ones, and a frame
// whose alpha changes from the one before gets an image of the other format (without alpha
// for an opaque frame, which composing copies instead of blending).
TEST(FramebufferView, PresentedFramesKeepTheirRowsAndAlphaAsTheFramesAlphaChanges) {
    std::string whyNot;
    auto context = GlesContext::create(&whyNot);
    ASSERT_TRUE(context) << whyNot;
    auto fb = Framebuffer::create(context, 4, 3);
    ASSERT_TRUE(fb) << whyNot;
    // One colour a row, GL's bottom row first.
    auto drawRows = [&](float alpha) {
        glEnable(GL_SCISSOR_TEST);
        const float rows[3][3] = {{1, 0, 0}, {0, 1, 0}, {0.2f, 0.4f, 1}};
        for (int row = 0; row < 3; ++row) {
            glScissor(0, row, 4, 1);
            glClearColor(rows[row][0], rows[row][1], rows[row][2], alpha);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
    };
    FramebufferView view(ui::Rect{0, 0, 4, 3});
    for (const float alpha : {0.5f, 0.5f, 1.0f, 1.0f, 0.75f}) {
        SCOPED_TRACE(alpha);
        ASSERT_TRUE(fb->bind());
        drawRows(alpha);
        const RgbaImage want = fb->readPixels();
        view.present(*fb);
        ASSERT_TRUE(view.frameImage());
        EXPECT_EQ(cairo_image_surface_get_format(view.frameImage()->surface()),
                  alpha == 1.0f ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; x += 3) {
                const auto got = view.frameImage()->rgbaAt(x, y);
                const RgbaPixel expected = want.at(x, y);
                EXPECT_NEAR(got.r, expected.r, 2) << x << "," << y;
                EXPECT_NEAR(got.g, expected.g, 2) << x << "," << y;
                EXPECT_NEAR(got.b, expected.b, 2) << x << "," << y;
                EXPECT_EQ(got.a, expected.a) << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace gpu
