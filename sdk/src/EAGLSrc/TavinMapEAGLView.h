// The GL surface of a map view: an offscreen framebuffer with an RGBA8 colour and a 16-bit
// depth render buffer, sized to the view in pixels, and shown among the other views when it
// is presented.
#pragma once

#include <memory>

#include "gpu/FramebufferView.h"

namespace gpu {
class Framebuffer;
class GlesContext;
}  // namespace gpu

namespace sdk {

// Main thread; every GL call first makes the view's context current. The framebuffer is
// made when the context is set, remade when the view's size changes and when it was lost,
// and its pixel size is the view's size times the integer retina scale. A framebuffer that
// cannot be completed is a failure: the view then has none, and drawing into it is refused.
class _TavinMap_EAGLView : public gpu::FramebufferView {
public:
    explicit _TavinMap_EAGLView(const ui::Rect& frame = {});
    ~_TavinMap_EAGLView() override;

    const std::shared_ptr<gpu::GlesContext>& glcontext() const { return glcontext_; }
    // Takes the context (a different one replaces the old, whose framebuffer goes with it),
    // makes it current and makes the framebuffer anew, also for the same context.
    void setContext(std::shared_ptr<gpu::GlesContext> context);

    // False without a context, for an empty view, or when the framebuffer is incomplete.
    bool createFramebuffer();
    void deleteFramebuffer();
    // Makes the context current and binds the framebuffer, remaking it first when it is
    // missing; false when there is no complete framebuffer to draw into (or no context).
    [[nodiscard]] bool setFramebuffer();
    // Shows what was drawn; false without a context or a framebuffer.
    bool presentFramebuffer();

    int framebufferWidth() const { return framebufferWidth_; }
    int framebufferHeight() const { return framebufferHeight_; }
    bool isCreated() const { return bCreate_; }
    // Why the last framebuffer could not be made; empty after a success.
    const std::string& framebufferError() const { return framebufferError_; }

protected:
    // A new size remakes an existing framebuffer; an equal frame changes nothing.
    void boundsSizeDidChange(ui::Size oldSize) override;

private:
    std::shared_ptr<gpu::GlesContext> glcontext_;
    std::unique_ptr<gpu::Framebuffer> framebuffer_;
    int framebufferWidth_ = 0;
    int framebufferHeight_ = 0;
    bool bCreate_ = false;
    std::string framebufferError_;
};

// The drawing view the GL map view makes; it draws nothing of its own over the frame.
using TavinMapEAGLView = _TavinMap_EAGLView;

}  // namespace sdk
