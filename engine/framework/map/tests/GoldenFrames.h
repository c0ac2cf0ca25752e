// Reference frames kept as PNG files beside the tests (tests/fixtures/). A frame matches
// its reference when at most 0.5 % of its pixels differ by more than 24 in any channel
// (llvmpipe's rasterisation moves edges by a pixel between versions; a changed look moves
// whole areas). With MIRAVEL_UPDATE_GOLDEN=1 in the environment the references are written
// anew from the frames instead; look at them before committing.
#pragma once

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gpu/RgbaImage.h"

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

}  // namespace maptest
