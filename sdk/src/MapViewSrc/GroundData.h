// A ground image as the map view places it: its bounds or its position, level and
// anchor, and the image.
#pragma once

#include "ui/Geometry.h"
#include "ui/Image.h"

namespace sdk {

struct GroundData {
    double leftbottomX = 0;
    double leftbottomY = 0;
    double rightTopX = 0;
    double rightTopY = 0;
    bool isCenter = false;
    int ID = 0;
    int left = 0;
    int bottom = 0;
    int width = 0;
    int height = 0;
    float level = 0;
    int ptx = 0;
    int pty = 0;
    ui::ImagePtr img;
    ui::Point anchor;
    ui::Rect bound;
};

}  // namespace sdk
