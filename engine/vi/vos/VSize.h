// A width and height pair of the engine.
#pragma once

namespace _tavin_vi {

struct CVSize {
    int width = 0;
    int height = 0;
};

}  // namespace _tavin_vi
