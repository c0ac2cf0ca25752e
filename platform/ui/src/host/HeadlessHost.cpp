/*
 * Composes a window's screen into an image off any display, at the given scale or the main
 * screen's when none is positive, and can write that image as a PNG file.
 */
#include "ui/HeadlessHost.h"

#include "ui/Compositor.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace ui {

HeadlessHost::HeadlessHost(Window& window, double scale)
    : window_(window), scale_(scale > 0 ? scale : Screen::main().scale()) {}

ImagePtr HeadlessHost::compose() const { return composeScreen(window_, scale_); }

bool HeadlessHost::writeSnapshot(const std::string& path) const {
    const ImagePtr image = compose();
    return image && image->writePng(path);
}

}  // namespace ui
