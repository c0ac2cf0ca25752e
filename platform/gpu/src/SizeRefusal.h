// Why a framebuffer of a size cannot be made in a context: the one check every maker does first.
#pragma once

#include <GLES/gl.h>

#include <memory>
#include <string>

#include "gpu/GlesContext.h"

namespace gpu {

// Empty when the context is made current and the size lies within 1..the driver's limit
// `limitName` (a GL_MAX_... query); else why not, the size named as `what`.
inline std::string sizeRefusal(const std::shared_ptr<GlesContext>& context, int width, int height, GLenum limitName,
                               const char* what) {
    if (!context || !context->makeCurrent()) return "the GL context cannot be made current";
    GLint limit = 0;
    glGetIntegerv(limitName, &limit);
    if (width > 0 && height > 0 && width <= limit && height <= limit) return {};
    return std::string(what) + " " + std::to_string(width) + "x" + std::to_string(height) + " is outside 1.." +
           std::to_string(limit);
}

}  // namespace gpu
