// Reference frames kept as PNG files beside the tests (tests/fixtures/). A frame matches
// its reference when at most 0.5 % of its pixels differ by more than 24 in any channel
// (llvmpipe's rasterisation moves edges by a pixel between versions; a changed look moves
// whole areas). With MIRAVEL_UPDATE_GOLDEN=1 in the environment the references are written
// anew from the frames instead; look at them before committing.
#pragma once

#include <foundation/Clock.h>
#include <foundation/MainLoop.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gpu/FramebufferView.h"
#include "gpu/RgbaImage.h"
#include "ui/Color.h"
#include "ui/HeadlessHost.h"
#include "ui/Window.h"

namespace maptest {

// A golden frame's name as a test name ("city-level12" -> "city_level12").
inline std::string GoldenTestName(const char* frame) {
    std::string name = frame;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

inline bool UpdatingGoldenFrames() {
    const char* update = std::getenv("MIRAVEL_UPDATE_GOLDEN");
    return update && std::string(update) == "1";
}

inline bool WritePng(const std::filesystem::path& path, const gpu::RgbaImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

inline bool ReadPng(const std::filesystem::path& path, gpu::RgbaImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    image.width = int(png.width);
    image.height = int(png.height);
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    return png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) != 0;
}

// Compares frame with the reference name.png of folder (or writes it, see above). On a
// mismatch the frame is written next to the build as name-actual.png for a look.
inline testing::AssertionResult MatchesGoldenFrame(const gpu::RgbaImage& frame, const std::filesystem::path& folder,
                                                   const std::string& name) {
    const std::filesystem::path reference = folder / (name + ".png");
    if (UpdatingGoldenFrames()) {
        if (!WritePng(reference, frame)) return testing::AssertionFailure() << "cannot write " << reference;
        return testing::AssertionSuccess() << "written";
    }
    gpu::RgbaImage expected;
    if (!ReadPng(reference, expected))
        return testing::AssertionFailure() << "no reference " << reference << " (MIRAVEL_UPDATE_GOLDEN=1 writes it)";
    const std::filesystem::path actual = std::filesystem::current_path() / (name + "-actual.png");
    if (expected.width != frame.width || expected.height != frame.height) {
        WritePng(actual, frame);
        return testing::AssertionFailure() << "size " << frame.width << "x" << frame.height << ", reference "
                                           << expected.width << "x" << expected.height << "; frame in " << actual;
    }
    size_t differing = 0;
    for (size_t i = 0; i < frame.pixels.size(); i += 4) {
        for (size_t c = 0; c < 4; ++c) {
            if (std::abs(int(frame.pixels[i + c]) - int(expected.pixels[i + c])) > 24) {
                ++differing;
                break;
            }
        }
    }
    const size_t allowed = frame.pixels.size() / 4 / 200;
    if (differing <= allowed) return testing::AssertionSuccess();
    WritePng(actual, frame);
    return testing::AssertionFailure() << differing << " pixels differ from " << reference << " (at most " << allowed
                                       << "); frame in " << actual;
}

// What a window shows of a frame: the frame in an opaque GL view (as the map view's drawing
// view is), below the status bar of a white window, composed by the headless host at one
// pixel a point; the view's part of the screen.
inline gpu::RgbaImage ComposedScreen(const gpu::RgbaImage& frame) {
    foundation::VirtualClock clock;
    foundation::MainLoop loop(clock);
    constexpr int kStatusBar = 20;
    ui::Window window(ui::Rect{0, 0, double(frame.width), double(frame.height + kStatusBar)});
    window.setBackgroundColor(ui::Color::whiteColor());
    auto view = std::make_shared<gpu::FramebufferView>(ui::Rect{0, kStatusBar, double(frame.width), double(frame.height)});
    view->setOpaque(true);
    window.addSubview(view);
    view->setFrameImage(frame);
    const ui::ImagePtr screen = ui::HeadlessHost(window, 1).compose();
    gpu::RgbaImage shown{frame.width, frame.height, std::vector<uint8_t>(frame.pixels.size())};
    for (int y = 0; screen && y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const auto p = screen->rgbaAt(x, y + kStatusBar);
            uint8_t* out = &shown.pixels[(size_t(y) * size_t(frame.width) + size_t(x)) * 4];
            out[0] = uint8_t(p.r), out[1] = uint8_t(p.g), out[2] = uint8_t(p.b), out[3] = uint8_t(p.a);
        }
    return shown;
}

// The window shows every pixel of the frame in the colour the engine drew it: neither a
// translucent road nor a heat tile nor a label's halo lets the window through.
inline testing::AssertionResult ShownAsDrawn(const gpu::RgbaImage& frame) {
    const gpu::RgbaImage shown = ComposedScreen(frame);
    size_t differing = 0;
    std::string first;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const gpu::RgbaPixel drawn = frame.at(x, y), seen = shown.at(x, y);
            if (drawn.r == seen.r && drawn.g == seen.g && drawn.b == seen.b && seen.a == 255) continue;
            if (differing++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") drawn " + std::to_string(drawn.r) + "," +
                        std::to_string(drawn.g) + "," + std::to_string(drawn.b) + "," + std::to_string(drawn.a) +
                        ", shown " + std::to_string(seen.r) + "," + std::to_string(seen.g) + "," +
                        std::to_string(seen.b);
        }
    if (differing == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << differing << " pixels shown otherwise than drawn, the first at " << first;
}

// Both checks of a map frame: it matches its reference, and the window shows it as drawn.
inline testing::AssertionResult MatchesGoldenFrameShownAsDrawn(const gpu::RgbaImage& frame,
                                                               const std::filesystem::path& folder,
                                                               const std::string& name) {
    const testing::AssertionResult matches = MatchesGoldenFrame(frame, folder, name);
    const testing::AssertionResult shown = ShownAsDrawn(frame);
    if (matches && shown) return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    if (!matches) failure << matches.message();
    if (!matches && !shown) failure << "; ";
    if (!shown) failure << shown.message();
    return failure;
}

}  // namespace maptest
