// The application's image resources: drawn at build time, found by name through
// ui::Image::named() once their folder is known; with them its icon font ("icomoon").
#pragma once

#include <filesystem>

namespace shell {

// The folder the build drew the images into (each at 1x and 2x).
std::filesystem::path builtImageFolder();

// Makes ui::Image::named() look in `folder` for the application's images, and fonts named
// "icomoon" draw with the icon font of its "fonts" folder. Main thread.
void addImageResources(const std::filesystem::path& folder = builtImageFolder());

}  // namespace shell
