/*
 * Keeps the view's offscreen framebuffer in step with its GLES context and size. setContext swaps
 * the context and rebuilds. setFramebuffer makes the context current and binds, rebuilding a lost
 * framebuffer first. presentFramebuffer shows it, and a size change rebuilds one that exists. The
 * width, height and bCreate_ fields describe the framebuffer held: zero and false when there is
 * none.
 */
#include "EAGLSrc/TavinMapEAGLView.h"

#include <algorithm>
#include <cmath>

#include "DeviceSrc/QXSDKDeviceInfo.h"
#include "gpu/Framebuffer.h"
#include "gpu/GlesContext.h"

namespace sdk {

_TavinMap_EAGLView::_TavinMap_EAGLView(const ui::Rect& frame) : gpu::FramebufferView(frame) { setOpaque(true); }

_TavinMap_EAGLView::~_TavinMap_EAGLView() {
    deleteFramebuffer();
    // The view clears the current context only when that context is its own.
    if (glcontext_ && glcontext_->isCurrent()) gpu::GlesContext::clearCurrent();
}

void _TavinMap_EAGLView::setContext(std::shared_ptr<gpu::GlesContext> context) {
    if (context != glcontext_) {
        // The old framebuffer is freed before the context is replaced, so it goes while its own
        // context is still held.
        deleteFramebuffer();
        glcontext_ = std::move(context);
        gpu::GlesContext::clearCurrent();
    }
    if (!glcontext_) return;
    (void)glcontext_->makeCurrent();
    deleteFramebuffer();
    createFramebuffer();
}

bool _TavinMap_EAGLView::createFramebuffer() {
    if (!glcontext_) return false;
    const int scale = std::max(1, int(QXSDKDeviceInfo::retinaScreenScale()));
    // Bounds are truncated to whole points, then multiplied by the integer scale: a 320.7 x 480
    // view at scale 2 gives 640 x 960 pixels.
    const int width = int(std::trunc(bounds().width)) * scale, height = int(std::trunc(bounds().height)) * scale;
    framebufferError_.clear();
    framebuffer_ =
        gpu::Framebuffer::create(glcontext_, width, height, &framebufferError_, gpu::DepthBuffer::Depth16);
    bCreate_ = framebuffer_ != nullptr;
    // After a failure the size reads 0 x 0, which is what makes setFramebuffer try again.
    framebufferWidth_ = bCreate_ ? width : 0;
    framebufferHeight_ = bCreate_ ? height : 0;
    return bCreate_;
}

void _TavinMap_EAGLView::deleteFramebuffer() {
    if (!glcontext_) return;
    framebuffer_.reset();  // frees its GL names with the context current
    framebufferWidth_ = framebufferHeight_ = 0;
    bCreate_ = false;
}

bool _TavinMap_EAGLView::setFramebuffer() {
    if (!glcontext_ || !glcontext_->makeCurrent()) return false;
    // A missing framebuffer or a zero size causes a rebuild. If the rebuild fails, drawing is
    // refused.
    if (!framebuffer_ || framebufferWidth_ == 0 || framebufferHeight_ == 0) {
        deleteFramebuffer();
        if (!createFramebuffer()) return false;
    }
    return framebuffer_->bind();
}

bool _TavinMap_EAGLView::presentFramebuffer() {
    if (!glcontext_ || !framebuffer_) return false;
    present(*framebuffer_);
    return true;
}

void _TavinMap_EAGLView::boundsSizeDidChange(ui::Size oldSize) {
    gpu::FramebufferView::boundsSizeDidChange(oldSize);
    if (!bCreate_) return;  // the next setFramebuffer makes it at the new size
    deleteFramebuffer();
    createFramebuffer();
}

}  // namespace sdk
