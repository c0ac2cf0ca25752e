/*
 * Fills a table of the GL_OES_framebuffer_object entry points by asking EGL for each one by name.
 * load tries every name even after one lookup fails, so the caller gets either a complete table or
 * nullptr, plus the first name that could not be found.
 */
#include "OesFramebufferFunctions.h"

#include <EGL/egl.h>

namespace gpu {
namespace {

template <typename Function>
bool loadOne(Function& slot, const char* name, std::string& missing) {
    slot = reinterpret_cast<Function>(eglGetProcAddress(name));
    // Only the first missing name is recorded; later failures leave it alone. load clears
    // `missing` before the first lookup, so a stale name from an earlier call can't survive.
    if (!slot && missing.empty()) missing = name;
    return slot != nullptr;
}

}  // namespace

std::unique_ptr<OesFramebufferFunctions> OesFramebufferFunctions::load(std::string& missing) {
    auto f = std::make_unique<OesFramebufferFunctions>();
    missing.clear();
    bool ok = loadOne(f->genFramebuffers, "glGenFramebuffersOES", missing);
    // Bitwise &= rather than && keeps every later lookup running after a failure.
    ok &= loadOne(f->deleteFramebuffers, "glDeleteFramebuffersOES", missing);
    ok &= loadOne(f->bindFramebuffer, "glBindFramebufferOES", missing);
    ok &= loadOne(f->genRenderbuffers, "glGenRenderbuffersOES", missing);
    ok &= loadOne(f->deleteRenderbuffers, "glDeleteRenderbuffersOES", missing);
    ok &= loadOne(f->bindRenderbuffer, "glBindRenderbufferOES", missing);
    ok &= loadOne(f->renderbufferStorage, "glRenderbufferStorageOES", missing);
    ok &= loadOne(f->framebufferRenderbuffer, "glFramebufferRenderbufferOES", missing);
    ok &= loadOne(f->framebufferTexture2D, "glFramebufferTexture2DOES", missing);
    ok &= loadOne(f->checkFramebufferStatus, "glCheckFramebufferStatusOES", missing);
    if (!ok) return nullptr;
    return f;
}

}  // namespace gpu
