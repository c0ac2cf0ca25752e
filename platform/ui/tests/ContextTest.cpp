// Path building and text effects of the drawing context, read back from pixels.
#include "ui/Context.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ui/Compositor.h"
#include "ui/Label.h"

namespace ui {
namespace {

int alphaAt(const Image& image, double x, double y) { return image.rgbaAt(int(x), int(y)).a; }

// An 8 x 8 picture (scale 2: 4 x 4 points) in four coloured quarters, one of them half clear.
ImagePtr quarteredPicture() {
    return Image::render({4, 4}, 2, false, [](Context& c) {
        c.setFillColor(Color::redColor());
        c.fillRect({0, 0, 2, 2});
        c.setFillColor(Color::blueColor());
        c.fillRect({2, 0, 2, 2});
        c.setFillColor(Color::greenColor().withAlphaComponent(0.5));
        c.fillRect({0, 2, 2, 2});
        c.setFillColor(Color::blackColor());
        c.fillRect({2, 2, 2, 2});
    });
}

// The picture drawn by Cairo's own scaling into `r` of a 20 x 20 point canvas at scale 2.
ImagePtr filteredByCairo(const Image& picture, const Rect& r, double alpha) {
    return Image::render({20, 20}, 2, false, [&](Context& c) {
        cairo_t* cr = c.cairo();
        cairo_translate(cr, r.x, r.y);
        cairo_scale(cr, r.width / picture.pixelWidth(), r.height / picture.pixelHeight());
        cairo_set_source_surface(cr, picture.surface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_rectangle(cr, 0, 0, picture.pixelWidth(), picture.pixelHeight());
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, alpha);
    });
}

bool drawnAlike(const Image& a, const Image& b, int tolerance) {
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            const auto p = a.rgbaAt(x, y), q = b.rgbaAt(x, y);
            if (std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance || std::abs(p.b - q.b) > tolerance ||
                std::abs(p.a - q.a) > tolerance)
                return false;
        }
    return true;
}

}  // namespace

TEST(Context, ArcToPointRoundsTheCornerBetweenTwoLegs) {
    // A 20-point square whose top-left corner is rounded with radius 10, built
    // clockwise (left edge up, then the top edge to the right) and the other way round.
    for (const bool clockwise : {true, false}) {
        SCOPED_TRACE(clockwise);
        const ImagePtr image = Image::render({20, 20}, 1, false, [&](Context& c) {
            c.beginPath();
            if (clockwise) {
                c.moveTo({0, 20});
                c.addArcToPoint({0, 0}, {20, 0}, 10);
                c.lineTo({20, 0});
                c.lineTo({20, 20});
            } else {
                c.moveTo({20, 0});
                c.addArcToPoint({0, 0}, {0, 20}, 10);
                c.lineTo({0, 20});
                c.lineTo({20, 20});
            }
            c.closePath();
            c.fillPath();
        });
        EXPECT_EQ(alphaAt(*image, 1, 1), 0);      // cut off by the arc
        EXPECT_EQ(alphaAt(*image, 4, 4), 255);    // inside the arc (centre 10, 10; radius 10)
        EXPECT_EQ(alphaAt(*image, 1, 15), 255);   // the straight leg below the arc
        EXPECT_EQ(alphaAt(*image, 15, 1), 255);   // and the one to its right
    }
    // Collinear points give a plain line to the corner, and the path goes on from there.
    const ImagePtr straight = Image::render({20, 20}, 1, false, [](Context& c) {
        c.beginPath();
        c.moveTo({0, 0});
        c.addArcToPoint({10, 0}, {20, 0}, 5);
        c.lineTo({20, 20});
        c.lineTo({0, 20});
        c.closePath();
        c.fillPath();
    });
    EXPECT_EQ(alphaAt(*straight, 5, 1), 255);
    EXPECT_EQ(alphaAt(*straight, 15, 1), 0);  // the path went on from the corner, not from the end
}

// A picture drawn again and again (a pin in every frame) at whole pixels is scaled once and
// copied; it must look as Cairo's own scaling draws it, at every size and opacity, and drawn
// twice the same both times.
TEST(Context, AnImageAtWholePixelsLooksAsCairoScalesIt) {
    const ImagePtr picture = quarteredPicture();
    struct Case { Rect r; double alpha; };
    const Case cases[] = {
        {{3, 2, 4, 4}, 1},     // its own size
        {{3, 2, 2, 2}, 1},     // half
        {{1.5, 0.5, 8, 6}, 1}, // larger, on whole pixels of the scale-2 canvas
        {{3, 2, 2, 2}, 0.5},   // half, half clear
        {{2.25, 1, 4, 4}, 1},  // between pixels: Cairo's filter, as before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.r.x) + " " + std::to_string(c.r.width) + " " + std::to_string(c.alpha));
        const ImagePtr want = filteredByCairo(*picture, c.r, c.alpha);
        for (int time = 0; time < 2; ++time) {
            const ImagePtr got =
                Image::render({20, 20}, 2, false, [&](Context& ctx) { ctx.drawImage(*picture, c.r, c.alpha); });
            EXPECT_TRUE(drawnAlike(*got, *want, 1)) << time;
        }
    }
}

// A marker between pixels is drawn on the nearest whole ones, the picture's own pixels copied
// (no filter blurs it as it moves); Cairo's filtered draw there is not the same.
TEST(Context, AnImageOnWholePixelsMovesToTheNearestPixelsUnfiltered) {
    const ImagePtr picture = quarteredPicture();
    const Rect between{3.3, 2.2, 4, 4};   // 6.6, 4.4 on the canvas: drawn at 7, 4
    const ImagePtr got = Image::render({20, 20}, 2, false,
                                       [&](Context& ctx) { ctx.drawImageOnWholePixels(*picture, between); });
    const ImagePtr copied = Image::render({20, 20}, 2, false,
                                          [&](Context& ctx) { ctx.drawImage(*picture, {3.5, 2, 4, 4}); });
    EXPECT_TRUE(drawnAlike(*got, *copied, 0));
    EXPECT_FALSE(drawnAlike(*got, *filteredByCairo(*picture, between, 1), 1));
    EXPECT_EQ(got->rgbaAt(7, 4).r, 255);   // the red quarter's corner, whole
    EXPECT_EQ(got->rgbaAt(6, 4).a, 0);     // nothing spills to the left
}

TEST(Context, LabelShadowIsDrawnUnderTheTextAtItsOffset) {
    auto label = std::make_shared<Label>(Rect{0, 0, 40, 30});
    label->setFont(Font::boldSystemFont(24));
    label->setText("一");
    label->setTextColor(Color::withRGB(0, 0, 1));
    const ImagePtr plain = snapshotView(*label, 1);
    label->setShadowColor(Color::withRGB(1, 0, 0));
    label->setShadowOffset({0, 6});
    const ImagePtr shadowed = snapshotView(*label, 1);
    int red = 0, blueBoth = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const auto p = plain->rgbaAt(x, y), s = shadowed->rgbaAt(x, y);
            if (s.r > 200 && s.b < 50) ++red;                      // shadow showing below the text
            if (p.b > 200 && s.b > 200 && s.r < 50) ++blueBoth;    // the text itself stays on top
        }
    EXPECT_GT(red, 10);
    EXPECT_GT(blueBoth, 10);
}

TEST(Context, AttributedTextColoursItsRunsAndDrawsOnlyTheLinesThatFitWhole) {
    // Four 20-point glyphs, two to a line: red, base (black), then a blue second line.
    AttributedString text("红黑蓝蓝", Font::systemFont(20), Color::blackColor());
    text.addAttributes(0, 3, Font::boldSystemFont(20), Color::withRGB(1, 0, 0));
    text.addAttributes(6, 6, Font::systemFont(20), Color::withRGB(0, 0, 1));
    text.addAttributes(100, 3, Font::systemFont(20), Color::withRGB(0, 1, 0));  // past the end: ignored
    const auto inkIn = [](const Image& image, const Rect& r, auto isInk) {
        for (int y = int(r.y); y < int(r.maxY()); ++y)
            for (int x = int(r.x); x < int(r.maxX()); ++x)
                if (isInk(image.rgbaAt(x, y))) return true;
        return false;
    };
    const auto red = [](Image::Rgba p) { return p.a > 200 && p.r > 200 && p.b < 60; };
    const auto black = [](Image::Rgba p) { return p.a > 200 && p.r < 60 && p.b < 60; };
    const auto blue = [](Image::Rgba p) { return p.a > 200 && p.b > 200 && p.r < 60; };
    for (const double height : {60.0, 35.0}) {
        SCOPED_TRACE(height);
        const ImagePtr image = Image::render({45, 60}, 1, false, [&](Context& c) {
            c.drawAttributedText(text, {0, 0, 45, height});
        });
        EXPECT_TRUE(inkIn(*image, {0, 0, 22, 28}, red));
        EXPECT_TRUE(inkIn(*image, {22, 0, 23, 28}, black));
        EXPECT_EQ(inkIn(*image, {0, 28, 45, 32}, blue), height == 60);  // a half line is not drawn
    }
}

}  // namespace ui
