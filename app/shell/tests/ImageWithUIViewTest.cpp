#include "shell/ImageWithUIView.h"

#include <gtest/gtest.h>

#include "ShellTestSupport.h"

namespace shell {
namespace {

class ImageWithUIViewTest : public testsupport::ShellTest {};

TEST_F(ImageWithUIViewTest, DrawsTheHierarchyAtScreenScaleAndKeepsTransparency) {
    auto view = ui::View::make(ui::Rect{50, 60, 40, 30});  // no background: transparent
    auto square = ui::View::make(ui::Rect{10, 5, 10, 10});
    square->setBackgroundColor(ui::Color::redColor());
    view->addSubview(square);
    auto spill = ui::View::make(ui::Rect{35, 0, 20, 10});  // half outside the bounds
    spill->setBackgroundColor(ui::Color::blueColor());
    view->addSubview(spill);

    const ui::ImagePtr image = imageWithUIView(*view);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 80);  // 40 points at scale 2
    EXPECT_EQ(image->pixelHeight(), 60);
    struct Probe { int x, y; ui::Image::Rgba want; };
    const Probe probes[] = {
        {25, 15, {255, 0, 0, 255}},  // inside the red square (points 12.5, 7.5)
        {75, 5, {0, 0, 255, 255}},   // the visible half of the blue one
        {5, 50, {0, 0, 0, 0}},       // nothing drawn: still transparent
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        const auto got = image->rgbaAt(p.x, p.y);
        EXPECT_EQ(got.r, p.want.r);
        EXPECT_EQ(got.g, p.want.g);
        EXPECT_EQ(got.b, p.want.b);
        EXPECT_EQ(got.a, p.want.a);
    }
}

}  // namespace
}  // namespace shell
