// An OpenGL ES 1.1 context on Mesa with no display: what the map view draws
// with. It renders only into framebuffer objects (gpu/Framebuffer.h), never
// into a window; the view layer shows the read-back frames.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace gpu {

struct OesFramebufferFunctions;

// One GLES 1.1 context on the process-wide surfaceless EGL display. Lives on
// the thread that makes it current (the main thread in this program); shared
// by the framebuffers made with it, which keep it alive.
class GlesContext {
public:
    // Nullptr when EGL, the surfaceless platform, an RGBA8888 ES 1.x config or
    // the OES framebuffer-object functions are unavailable; `whyNot` (when
    // given) then says which.
    [[nodiscard]] static std::shared_ptr<GlesContext> create(std::string* whyNot = nullptr);
    // What create() gives, made on the one thread that makes contexts and handed to `made` on
    // the main loop (dropped when that loop has ended); not made at all when `asker` is gone by
    // its turn. A context costs tens of milliseconds of the driver's work, and the process's first
    // a tenth of a second more, loading the driver: a screen that shows a map asks for one
    // without holding the main thread.
    using Made = std::function<void(std::shared_ptr<GlesContext> context, const std::string& whyNot)>;
    static void createInBackground(std::weak_ptr<const void> asker, Made made);
    ~GlesContext();
    GlesContext(const GlesContext&) = delete;
    GlesContext& operator=(const GlesContext&) = delete;

    // Binds the context to the calling thread without a surface. False when
    // EGL refuses (a context current on another thread, for one).
    [[nodiscard]] bool makeCurrent() const;
    bool isCurrent() const;
    // Unbinds whatever context the calling thread has.
    static void clearCurrent();

    // GL_RENDERER and GL_VERSION as the driver reports them; the context
    // must be current.
    std::string renderer() const;
    std::string version() const;

    // The OES framebuffer-object entry points, which the ES 1.1 library does
    // not export and EGL hands out instead.
    const OesFramebufferFunctions& framebufferFunctions() const { return *functions_; }

private:
    GlesContext(void* display, void* context, std::unique_ptr<OesFramebufferFunctions> functions);
    void* display_;
    void* context_;
    std::unique_ptr<OesFramebufferFunctions> functions_;
};

}  // namespace gpu
