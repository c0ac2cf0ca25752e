/*
 * Counts the GL ES work a program asks for by defining five GL entry points in the program itself.
 * Each definition bumps relaxed atomic counters and then forwards the call, unchanged, to the
 * library's own function, which it finds through dlsym with RTLD_NEXT. Each wrapper looks up its
 * forwarding pointer once, on its first call, and keeps it. Read copies the four totals and Reset
 * zeroes them. Each counter is read or stored on its own, so a Read taken while another thread
 * draws can mix totals from before and after a call.
 */
#include "GLCallCounter.h"

#include <GLES/gl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace glcount {
namespace {

// Relaxed atomics: callers only need correct totals, not any ordering with other memory.
std::atomic<uint64_t> g_drawCalls{0};
std::atomic<uint64_t> g_vertices{0};
std::atomic<uint64_t> g_textureUploads{0};
std::atomic<uint64_t> g_textureBinds{0};

void Count(std::atomic<uint64_t>& counter, uint64_t n = 1) { counter.fetch_add(n, std::memory_order_relaxed); }

// The GL library's own entry point behind the one defined here.
template <class Function>
Function Next(const char* name) {
    // RTLD_NEXT searches the objects loaded after this one, so it skips these wrappers and finds
    // the library's definition.
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        std::fprintf(stderr, "GL call counter: %s not found behind the counter\n", name);
        // Without the library's function there is nothing to forward to, so the program stops
        // rather than drop GL calls.
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

}  // namespace

GLCallCounts Read() {
    GLCallCounts counts;
    counts.drawCalls = g_drawCalls.load(std::memory_order_relaxed);
    counts.vertices = g_vertices.load(std::memory_order_relaxed);
    counts.textureUploads = g_textureUploads.load(std::memory_order_relaxed);
    counts.textureBinds = g_textureBinds.load(std::memory_order_relaxed);
    return counts;
}

void Reset() {
    g_drawCalls.store(0, std::memory_order_relaxed);
    g_vertices.store(0, std::memory_order_relaxed);
    g_textureUploads.store(0, std::memory_order_relaxed);
    g_textureBinds.store(0, std::memory_order_relaxed);
}

}  // namespace glcount

// Definitions in the program take the place of the library's for every caller linked into
// it; each forwards to the library's.
extern "C" {

GL_API void GL_APIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    static const auto next = glcount::Next<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    glcount::Count(glcount::g_drawCalls);
    // The guard matters for a negative count: converted to uint64_t it would add an enormous
    // number. Zero would add nothing anyway.
    if (count > 0) glcount::Count(glcount::g_vertices, uint64_t(count));
    next(mode, first, count);
}

GL_API void GL_APIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    static const auto next = glcount::Next<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    glcount::Count(glcount::g_drawCalls);
    if (count > 0) glcount::Count(glcount::g_vertices, uint64_t(count));
    next(mode, count, type, indices);
}

GL_API void GL_APIENTRY glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                                     GLint border, GLenum format, GLenum type, const void* pixels) {
    static const auto next =
        glcount::Next<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)>(
            "glTexImage2D");
    // Only level 0 is counted, so a mipmapped texture uploaded as 9 levels counts as one upload.
    if (level == 0) glcount::Count(glcount::g_textureUploads);
    next(target, level, internalformat, width, height, border, format, type, pixels);
}

GL_API void GL_APIENTRY glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                                        GLsizei height, GLenum format, GLenum type, const void* pixels) {
    static const auto next =
        glcount::Next<void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)>(
            "glTexSubImage2D");
    // Every sub-image call counts, at any level.
    glcount::Count(glcount::g_textureUploads);
    next(target, level, xoffset, yoffset, width, height, format, type, pixels);
}

GL_API void GL_APIENTRY glBindTexture(GLenum target, GLuint texture) {
    static const auto next = glcount::Next<void (*)(GLenum, GLuint)>("glBindTexture");
    glcount::Count(glcount::g_textureBinds);
    next(target, texture);
}

}  // extern "C"
