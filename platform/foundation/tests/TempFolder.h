// A fresh folder under the system temp folder, removed with everything in it
// when the test ends.
#pragma once

#include <filesystem>
#include <string>

#include "foundation/Files.h"

class TempFolder {
public:
    TempFolder()
        : path_(std::filesystem::temp_directory_path() / ("foundation-test-" + foundation::Files::randomUuid())) {
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
