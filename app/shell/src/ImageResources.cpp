/*
 * Registers a folder of images with ui::Image and loads the icon font from its fonts subfolder; a
 * font that fails to load is logged, and the call still returns normally.
 */
#include "shell/ImageResources.h"

#include <foundation/Log.h>

#include "ui/Font.h"
#include "ui/Image.h"

namespace shell {

std::filesystem::path builtImageFolder() { return MIRAVEL_SHELL_IMAGE_DIR; }

void addImageResources(const std::filesystem::path& folder) {
    ui::Image::addResourceFolder(folder.string());
    const std::filesystem::path iconFont = folder / "fonts" / "icomoon.ttf";
    if (!ui::Font::addFontFile(iconFont.string())) foundation::log::error("cannot load the icon font " + iconFont.string());
}

}  // namespace shell
