// The fuzz targets the replay program can run, by name (the table is written by the build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzing {

struct ReplayEntry {
    const char* name;
    int (*testOneInput)(const uint8_t* data, size_t size);
};

const std::vector<ReplayEntry>& ReplayEntries();

}  // namespace fuzzing
