// A framebuffer object whose colour is a texture: drawing kept from one frame to the next and
// laid over the frame pixel for pixel, so what has not changed is not drawn again.
#pragma once

#include <memory>
#include <string>

namespace gpu {

class GlesContext;
struct OesFramebufferFunctions;

// Made with, and used on the thread of, one GlesContext, which it keeps alive. Colour only
// (RGBA8, no depth or stencil): its alpha tells where something was drawn.
class TextureFramebuffer {
public:
    // Nullptr when the size is not positive or past the driver's texture limit, or the
    // framebuffer is incomplete; `whyNot` says which. Makes the context current; the
    // framebuffer and texture bound before stay bound.
    [[nodiscard]] static std::unique_ptr<TextureFramebuffer> create(std::shared_ptr<GlesContext> context, int width,
                                                                    int height, std::string* whyNot = nullptr);
    ~TextureFramebuffer();
    TextureFramebuffer(const TextureFramebuffer&) = delete;
    TextureFramebuffer& operator=(const TextureFramebuffer&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    const std::shared_ptr<GlesContext>& context() const { return context_; }

    // Drawing into it while the scope lasts (the context current): it is bound with every
    // colour channel written, so that its alpha marks what was drawn; the viewport, matrices
    // and the rest of the state stay as they were. The scope's end binds back the framebuffer
    // bound before and puts back the colour mask.
    class Drawing {
    public:
        ~Drawing();
        Drawing(const Drawing&) = delete;
        Drawing& operator=(const Drawing&) = delete;
        // Makes all of it transparent again (the scissor set aside).
        void clear() const;

    private:
        friend class TextureFramebuffer;
        explicit Drawing(const TextureFramebuffer& target);
        const OesFramebufferFunctions& gl_;
        int boundBefore_ = 0;
        unsigned char colourMask_[4] = {1, 1, 1, 1};
    };
    [[nodiscard]] Drawing drawInto() const { return Drawing(*this); }

    // Lays what was drawn into it over the bound framebuffer, its pixel (x, y) on the frame's
    // pixel (x, y) inside the viewport: where its alpha is above 0 its colour replaces the
    // frame's (under the colour mask, scissor and stencil as they are), elsewhere the frame
    // stays as it was. Depth is neither tested nor written. Leaves the GL state as it found
    // it, but for the array pointers (every draw sets its own).
    void drawOver() const;

private:
    TextureFramebuffer(std::shared_ptr<GlesContext> context, int width, int height);
    std::shared_ptr<GlesContext> context_;
    int width_;
    int height_;
    unsigned framebuffer_ = 0;
    unsigned texture_ = 0;
};

}  // namespace gpu
