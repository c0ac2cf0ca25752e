#include "shell/ImageResources.h"

#include "ui/Image.h"

namespace shell {

std::filesystem::path builtImageFolder() { return MIRAVEL_SHELL_IMAGE_DIR; }

void addImageResources(const std::filesystem::path& folder) { ui::Image::addResourceFolder(folder.string()); }

}  // namespace shell
