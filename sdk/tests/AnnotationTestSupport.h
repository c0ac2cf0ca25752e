// What the annotation tests share: the SDK bundle's pin, callout and logo images drawn into
// the test's bundle (at 1x and 2x), and a plain model.
#pragma once

#include <string>

#include "AnnotationSrc/TVQAnnotation.h"
#include "SdkTestSupport.h"
#include "ui/Context.h"
#include "ui/Image.h"

namespace sdktest {

// A pin is 20 x 40 points; each half of the callout 20 x 41; the logo 30 x 10.
inline void installSdkImages(const SdkHome& home) {
    struct Picture {
        const char* name;
        ui::Size size;
        ui::Color color;
    };
    const Picture pictures[] = {
        {"pin_red", {20, 40}, ui::Color::withRGB(1, 0, 0)},
        {"pin_green", {20, 40}, ui::Color::withRGB(0, 1, 0)},
        {"pin_purple", {20, 40}, ui::Color::withRGB(0.5, 0, 0.5)},
        {"icon_paopao_middle_left", {20, 41}, ui::Color::whiteColor()},
        {"icon_paopao_middle_left_highlighted", {20, 41}, ui::Color::lightGrayColor()},
        {"icon_paopao_middle_right", {20, 41}, ui::Color::whiteColor()},
        {"icon_paopao_middle_right_highlighted", {20, 41}, ui::Color::lightGrayColor()},
        {"tavinmap_logo", {30, 10}, ui::Color::blackColor()},
    };
    for (const Picture& p : pictures) {
        for (int scale : {1, 2}) {
            const auto image = ui::Image::render(p.size, scale, false, [&](ui::Context& c) {
                c.setFillColor(p.color);
                c.fillRect({0, 0, p.size.width, p.size.height});
            });
            const auto png = image->pngData();
            const std::string file = std::string(p.name) + (scale == 2 ? "@2x.png" : ".png");
            SdkHome::write(home.bundle() / "vozori.bundle" / "images" / file, std::string(png.begin(), png.end()));
        }
    }
}

// A model with a coordinate that a drag can move, and an optional title and subtitle.
class TestAnnotation : public sdk::TVQAnnotation {
public:
    explicit TestAnnotation(sdk::CLLocationCoordinate2D c, std::optional<std::string> title = std::nullopt,
                            std::optional<std::string> subtitle = std::nullopt)
        : coordinate_(c), title_(std::move(title)), subtitle_(std::move(subtitle)) {}
    sdk::CLLocationCoordinate2D coordinate() const override { return coordinate_; }
    std::optional<std::string> title() const override { return title_; }
    std::optional<std::string> subtitle() const override { return subtitle_; }
    void setCoordinate(sdk::CLLocationCoordinate2D c) override { coordinate_ = c; }

private:
    sdk::CLLocationCoordinate2D coordinate_;
    std::optional<std::string> title_;
    std::optional<std::string> subtitle_;
};

}  // namespace sdktest
