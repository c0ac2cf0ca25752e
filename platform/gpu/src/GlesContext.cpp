/*
 * Opens the Mesa surfaceless EGL display once for the whole process. Each ES 1.x context is made
 * on that display with a config checked to have exactly 8 bits per channel, and with the OES
 * framebuffer functions loaded. A failure returns nullptr with a message naming the step that
 * failed and, where there is one, EGL's error code. Background creation is handed to ContextMaker,
 * which calls create() on its own thread. makeCurrent() skips EGL when this context is already
 * current, and the destructor unbinds the context before destroying it.
 */
#include "gpu/GlesContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "ContextMaker.h"
#include "OesFramebufferFunctions.h"

namespace gpu {
namespace {

std::string eglErrorText(const char* what) {
    char code[16];
    // eglGetError reports the calling thread's last error and resets it, so this must be called
    // right after the EGL call that failed.
    std::snprintf(code, sizeof code, "0x%04X", unsigned(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    const size_t n = std::strlen(name);
    // strstr alone also matches prefixes: a list holding only "EGL_EXT_platform_base_x" contains
    // "EGL_EXT_platform_base". The word-boundary checks below reject that hit, and the search
    // resumes just past it.
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        const bool startsWord = p == list || p[-1] == ' ';
        if (startsWord && (p[n] == ' ' || p[n] == '\0')) return true;
    }
    return false;
}

struct DisplayOrError {
    EGLDisplay display = EGL_NO_DISPLAY;
    std::string error;
};

// The surfaceless display, asked for by platform so that neither a display
// server nor EGL_PLATFORM in the environment changes what we get. Made once
// and never terminated: contexts come and go, the display stays (terminating
// it at exit also trips the leak checker on the unloaded driver).
DisplayOrError openSurfacelessDisplay() {
    // Queried on EGL_NO_DISPLAY, this returns the client extensions, which exist before any
    // display does. nullptr, when the query is unsupported, counts as no extensions.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_EXT_platform_base") ||
        !hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
        return {EGL_NO_DISPLAY, "EGL offers no surfaceless platform (EGL_MESA_platform_surfaceless)"};
    // An extension entry point, so it is looked up at run time rather than linked.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return {EGL_NO_DISPLAY, "eglGetPlatformDisplayEXT is missing"};
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) return {EGL_NO_DISPLAY, eglErrorText("eglGetPlatformDisplayEXT")};
    EGLint major = 0, minor = 0;
    // The version numbers are not used; only success matters.
    if (!eglInitialize(display, &major, &minor)) return {EGL_NO_DISPLAY, eglErrorText("eglInitialize")};
    return {display, {}};
}

const DisplayOrError& surfacelessDisplay() {
    // Never destroyed: a context being made on another thread may ask for it while the process ends.
    static const DisplayOrError* const display = new DisplayOrError(openSurfacelessDisplay());
    return *display;
}

// With no colour sizes the driver sorts RGB565 first, with only RGB it picks
// 10-10-10: ask for all four 8-bit channels and check what came back.
bool chooseRgba8888Config(EGLDisplay display, EGLConfig& chosen) {
    // A surface type of 0 asks for configs that need no window or pbuffer surface.
    const EGLint attributes[] = {EGL_SURFACE_TYPE, 0,  // drawing goes to framebuffer objects only
                                 EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT,
                                 EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                 EGL_NONE};
    EGLint count = 0;
    // The first call asks only for the count, then a vector of that size is filled. The second
    // call may return fewer configs, hence the resize.
    if (!eglChooseConfig(display, attributes, nullptr, 0, &count) || count <= 0) return false;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    if (!eglChooseConfig(display, attributes, configs.data(), count, &count)) return false;
    configs.resize(size_t(count));
    // eglChooseConfig treats channel sizes as minimums, so wider configs match as well; only a
    // config with exactly 8 bits on all four channels is taken.
    for (EGLConfig config : configs) {
        EGLint r = 0, g = 0, b = 0, a = 0;
        eglGetConfigAttrib(display, config, EGL_RED_SIZE, &r);
        eglGetConfigAttrib(display, config, EGL_GREEN_SIZE, &g);
        eglGetConfigAttrib(display, config, EGL_BLUE_SIZE, &b);
        eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &a);
        if (r == 8 && g == 8 && b == 8 && a == 8) {
            chosen = config;
            return true;
        }
    }
    return false;
}

std::string glString(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    // glGetString gives nullptr with no current context or on error; that becomes an empty string.
    return text ? text : "";
}

}  // namespace

std::shared_ptr<GlesContext> GlesContext::create(std::string* whyNot) {
    std::string ignored;
    std::string& error = whyNot ? *whyNot : ignored;
    const DisplayOrError& display = surfacelessDisplay();
    if (display.display == EGL_NO_DISPLAY) {
        error = display.error;
        return nullptr;
    }
    // The bound API is per thread, so it is set on every call, including calls made on
    // ContextMaker's thread.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        error = eglErrorText("eglBindAPI");
        return nullptr;
    }
    EGLConfig config = nullptr;
    if (!chooseRgba8888Config(display.display, config)) {
        error = "no EGL config with 8-bit RGBA for OpenGL ES 1.x";
        return nullptr;
    }
    // Asks for an ES 1.x context, matching the EGL_OPENGL_ES_BIT the config was chosen with.
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(display.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        error = eglErrorText("eglCreateContext");
        return nullptr;
    }
    std::string missing;
    auto functions = OesFramebufferFunctions::load(missing);
    if (!functions) {
        // No GlesContext owns this context yet, so it is destroyed here by hand.
        eglDestroyContext(display.display, context);
        error = "OES framebuffer-object function " + missing + " is missing";
        return nullptr;
    }
    return std::shared_ptr<GlesContext>(new GlesContext(display.display, context, std::move(functions)));
}

void GlesContext::createInBackground(std::weak_ptr<const void> asker, Made made) {
    ContextMaker::shared().ask(std::move(asker), std::move(made));
}

GlesContext::GlesContext(void* display, void* context, std::unique_ptr<OesFramebufferFunctions> functions)
    : display_(display), context_(context), functions_(std::move(functions)) {}

GlesContext::~GlesContext() {
    // EGL destroys a context that is still current only once it is released, so unbinding it first
    // lets it go at once.
    if (isCurrent()) clearCurrent();
    eglDestroyContext(display_, context_);
}

bool GlesContext::makeCurrent() const {
    // Avoids an EGL call when this context is already bound to the calling thread.
    if (isCurrent()) return true;
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

bool GlesContext::isCurrent() const { return eglGetCurrentContext() == context_; }

void GlesContext::clearCurrent() {
    // This is the display of whatever context the thread has, which may not be this one's; with
    // none, there is nothing to unbind.
    EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

std::string GlesContext::renderer() const { return glString(GL_RENDERER); }
std::string GlesContext::version() const { return glString(GL_VERSION); }

}  // namespace gpu
