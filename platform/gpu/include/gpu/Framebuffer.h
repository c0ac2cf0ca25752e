// An offscreen framebuffer object: a colour and a depth/stencil render buffer
// of one size, the target the map draws into, and its read-back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gpu/RgbaImage.h"

namespace gpu {

class GlesContext;

// What backs the colour buffer's depth test: 24 bits with 8 bits of stencil, or
// plain 16-bit depth (what the map view asks for).
enum class DepthBuffer { Depth24Stencil8, Depth16 };

// Made with, and used on the thread of, one GlesContext, which it keeps
// alive. Colour is RGBA8, depth as asked (24 bits with 8 of stencil by default).
class Framebuffer {
public:
    // Nullptr when the size is not positive or beyond the driver's render
    // buffer limit, or the framebuffer is incomplete; `whyNot` says which.
    // Makes the context current and leaves this framebuffer bound.
    [[nodiscard]] static std::unique_ptr<Framebuffer> create(std::shared_ptr<GlesContext> context, int width,
                                                             int height, std::string* whyNot = nullptr,
                                                             DepthBuffer depth = DepthBuffer::Depth24Stencil8);
    ~Framebuffer();
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    const std::shared_ptr<GlesContext>& context() const { return context_; }

    // Makes the context current, binds this framebuffer and sets the viewport
    // to all of it, ready to draw. False when the context cannot be made current.
    [[nodiscard]] bool bind() const;
    // Waits for drawing to finish and reads the colour buffer (rows top-first).
    // Empty when the context cannot be made current.
    RgbaImage readPixels() const;
    // The same read into the caller's width * height * 4 bytes at `into` (the
    // image that shows the frame), with the rows as GL keeps them (bottom-first):
    // for callers that convert the pixels anyway and can flip them on the way.
    // False, with `into` untouched, when the context cannot be made current.
    [[nodiscard]] bool readPixelsBottomFirst(uint8_t* into) const;

private:
    Framebuffer(std::shared_ptr<GlesContext> context, int width, int height);
    std::shared_ptr<GlesContext> context_;
    int width_;
    int height_;
    unsigned framebuffer_ = 0;
    unsigned colorBuffer_ = 0;
    unsigned depthBuffer_ = 0;
};

}  // namespace gpu
