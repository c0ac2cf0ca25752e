// Probes shared by the tests that compose whole screens at scale 2 and keep the pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ui/Geometry.h"
#include "ui/Image.h"

namespace ui::testing {

// Whether any pixel inside r (in points) is dark, as text and rules are.
inline bool hasInk(const Image& image, const Rect& r) {
    for (int y = int(r.y * 2); y < int(r.maxY() * 2); ++y)
        for (int x = int(r.x * 2); x < int(r.maxX() * 2); ++x)
            if (image.rgbaAt(x, y).r < 90) return true;
    return false;
}

// Where a snapshot named name is written: $UI_SNAPSHOT_DIR, or the test's temporary folder.
inline std::string snapshotPath(const char* name) {
    const char* dir = std::getenv("UI_SNAPSHOT_DIR");
    return std::string(dir ? dir : ::testing::TempDir().c_str()) + "/" + name;
}

}  // namespace ui::testing
