// A view that shows what was drawn into an offscreen framebuffer, composed
// among ordinary views like any other (the stand-in for a GL-backed layer).
#pragma once

#include "gpu/RgbaImage.h"
#include "ui/Image.h"
#include "ui/View.h"

namespace gpu {

class Framebuffer;

// Main thread only. Holds the last frame handed to it and draws it scaled
// into its bounds; draws nothing (its background only) before the first.
//
// Not opaque unless told: its frame's alpha shows what lies behind it. An opaque view (a
// map's, whose drawing view is opaque) shows the frame's colours as they are: its alpha,
// lowered wherever something was blended, never reaches the screen.
class FramebufferView : public ui::View {
public:
    explicit FramebufferView(const ui::Rect& frame = {});

    // Reads the framebuffer back and shows it from the next composition on. The frame is read
    // into the image it is shown from: no copy of it stays beside that image.
    void present(const Framebuffer& framebuffer);
    // Shows a frame read earlier; an empty image clears the view. The view's opacity at the
    // time decides how its alpha is taken.
    void setFrameImage(const RgbaImage& image);
    // The frame shown now, premultiplied for drawing; nullptr before the first. The
    // view draws the next frame into the same image unless the caller still holds it.
    const ui::ImagePtr& frameImage() const { return frame_; }

    void draw(ui::Context& context, const ui::Rect& rect) override;

private:
    ui::ImagePtr frame_;
};

}  // namespace gpu
