/*
 * Renders a view and its subviews into an image at the main screen's scale, clipped to the view's
 * bounds.
 */
#include "shell/ImageWithUIView.h"

#include "ui/Compositor.h"
#include "ui/Context.h"
#include "ui/Screen.h"

namespace shell {

ui::ImagePtr imageWithUIView(ui::View& view) {
    const bool hierarchyDrawing = ui::Device::current().systemVersionNumber() >= 7.0;
    // From system version 7.0 the image takes the size of the bounds; below it, the size of the
    // frame.
    const ui::Size size = hierarchyDrawing ? view.bounds().size() : view.frame().size();
    return ui::Image::render(size, ui::Screen::main().scale(), false, [&view](ui::Context& context) {
        context.setFillColor(ui::Color::whiteColor());  // set, never used to fill
        context.clipToRect({0, 0, view.bounds().width, view.bounds().height});
        ui::drawViewHierarchy(view, context);
    });
}

}  // namespace shell
