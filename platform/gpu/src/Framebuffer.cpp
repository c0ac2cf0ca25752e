/*
 * Builds an OES framebuffer object with an RGBA8 colour render buffer and one depth render buffer;
 * in the 24/8 format that buffer is also the stencil attachment. Pixels are read back from the
 * colour buffer with glReadPixels. create() checks the size first and leaves the framebuffer bound
 * with its viewport set. Each read goes through bind(), which redoes both, so it never reads a
 * framebuffer that someone else left bound. The destructor frees every GL name with the context
 * current.
 */
#include "gpu/Framebuffer.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstdio>
#include <cstring>

#include "OesFramebufferFunctions.h"
#include "SizeRefusal.h"
#include "gpu/GlesContext.h"

namespace gpu {

std::unique_ptr<Framebuffer> Framebuffer::create(std::shared_ptr<GlesContext> context, int width, int height,
                                                 std::string* whyNot, DepthBuffer depth) {
    std::string ignored;
    // Errors go into one string whether or not the caller asked for them, so every return below
    // sets it the same way.
    std::string& error = whyNot ? *whyNot : ignored;
    error = sizeRefusal(context, width, height, GL_MAX_RENDERBUFFER_SIZE_OES, "framebuffer size");
    if (!error.empty()) return nullptr;
    // Owned from here on: an early return frees the names made so far through the destructor,
    // which skips those still 0.
    std::unique_ptr<Framebuffer> fb(new Framebuffer(std::move(context), width, height));
    const OesFramebufferFunctions& gl = fb->context_->framebufferFunctions();
    gl.genFramebuffers(1, &fb->framebuffer_);
    gl.bindFramebuffer(GL_FRAMEBUFFER_OES, fb->framebuffer_);

    gl.genRenderbuffers(1, &fb->colorBuffer_);
    gl.bindRenderbuffer(GL_RENDERBUFFER_OES, fb->colorBuffer_);
    gl.renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, fb->colorBuffer_);

    // A 24/8 buffer is attached as both depth and stencil; a Depth16 buffer has no stencil and is
    // attached as depth only.
    const bool withStencil = depth == DepthBuffer::Depth24Stencil8;
    gl.genRenderbuffers(1, &fb->depthBuffer_);
    gl.bindRenderbuffer(GL_RENDERBUFFER_OES, fb->depthBuffer_);
    gl.renderbufferStorage(GL_RENDERBUFFER_OES, withStencil ? GL_DEPTH24_STENCIL8_OES : GL_DEPTH_COMPONENT16_OES, width,
                           height);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, fb->depthBuffer_);
    if (withStencil)
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_STENCIL_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                                   fb->depthBuffer_);

    const GLenum status = gl.checkFramebufferStatus(GL_FRAMEBUFFER_OES);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
        char code[16];
        // Formats the raw GL status in hex with at least four digits, so the message carries the
        // driver's own code.
        std::snprintf(code, sizeof code, "0x%04X", unsigned(status));
        error = std::string("framebuffer is incomplete (status ") + code + ")";
        return nullptr;  // the destructor frees what was made
    }
    // Matches the viewport to the new buffer, as bind() does, so drawing can start right after
    // create().
    glViewport(0, 0, width, height);
    return fb;
}

Framebuffer::Framebuffer(std::shared_ptr<GlesContext> context, int width, int height)
    : context_(std::move(context)), width_(width), height_(height) {}

Framebuffer::~Framebuffer() {
    // GL names belong to the context: free them with it current.
    if (!context_->makeCurrent()) return;
    const OesFramebufferFunctions& gl = context_->framebufferFunctions();
    // Binds the default framebuffer first, so nothing stays bound to the names about to be
    // deleted.
    gl.bindFramebuffer(GL_FRAMEBUFFER_OES, 0);
    if (depthBuffer_) gl.deleteRenderbuffers(1, &depthBuffer_);
    if (colorBuffer_) gl.deleteRenderbuffers(1, &colorBuffer_);
    if (framebuffer_) gl.deleteFramebuffers(1, &framebuffer_);
}

bool Framebuffer::bind() const {
    if (!context_->makeCurrent()) return false;
    context_->framebufferFunctions().bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
    glViewport(0, 0, width_, height_);
    return true;
}

RgbaImage Framebuffer::readPixels() const {
    // A 256 x 128 frame takes 256 * 4 * 128 = 131072 bytes; both sizes are widened to size_t
    // before multiplying.
    RgbaImage image{width_, height_, std::vector<uint8_t>(size_t(width_) * 4 * size_t(height_))};
    if (!readPixelsBottomFirst(image.pixels.data())) return {};
    // GL reads bottom-up: the rows are turned over in place.
    const size_t rowBytes = size_t(width_) * 4;
    // Swaps row top with row bottom until they meet. With height 5, rows 0 and 4 swap, then 1 and
    // 3, and row 2 stays. With height 1 nothing moves.
    for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(image.pixels.begin() + ptrdiff_t(size_t(top) * rowBytes),
                         image.pixels.begin() + ptrdiff_t(size_t(top + 1) * rowBytes),
                         image.pixels.begin() + ptrdiff_t(size_t(bottom) * rowBytes));
    return image;
}

bool Framebuffer::readPixelsBottomFirst(uint8_t* into) const {
    // bind() makes the context current and binds this framebuffer, so the read below comes from
    // its colour buffer.
    if (!bind()) return false;
    // Rows are packed without padding, so each row is exactly width * 4 bytes, as the caller's
    // buffer expects, for any width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, into);
    return true;
}

}  // namespace gpu
