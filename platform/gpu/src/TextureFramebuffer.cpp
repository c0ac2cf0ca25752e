/*
 * Keeps drawing in an offscreen RGBA texture attached to an OES framebuffer, then lays that
 * texture over whatever framebuffer is bound. create checks the size and makes the texture and
 * framebuffer, putting the caller's bindings back. A Drawing scope points rendering at the
 * texture, and drawOver draws one textured quad covering the current viewport. Two scope helpers
 * set a GL switch or matrix stack for one block and restore it when the block ends, so these calls
 * put back the bindings, switches and matrices they alter.
 */
#include "gpu/TextureFramebuffer.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstdio>

#include "OesFramebufferFunctions.h"
#include "SizeRefusal.h"
#include "gpu/GlesContext.h"

namespace gpu {
namespace {

// A switch of GL set one way while the scope lasts, then as it was: a capability (glEnable) or
// a client array (glEnableClientState).
template <void (*Enable)(GLenum), void (*Disable)(GLenum)>
class SwitchedAs {
public:
    // was_ is read before set() changes anything, so the destructor restores the caller's value.
    // In GLES 1.1, glIsEnabled also answers for client arrays, which lets one template serve both
    // kinds of switch.
    SwitchedAs(GLenum name, bool on) : name_(name), was_(glIsEnabled(name)) { set(on); }
    ~SwitchedAs() { set(was_); }
    SwitchedAs(const SwitchedAs&) = delete;
    SwitchedAs& operator=(const SwitchedAs&) = delete;

private:
    void set(bool on) const { on ? Enable(name_) : Disable(name_); }
    GLenum name_;
    bool was_;
};
using CapabilityAs = SwitchedAs<glEnable, glDisable>;
using ClientStateAs = SwitchedAs<glEnableClientState, glDisableClientState>;

// The identity in one matrix stack while the scope lasts.
class IdentityMatrix {
public:
    // The constructor leaves the matrix mode on mode_. The destructor selects mode_ again before
    // popping because other scopes may have changed the mode in between. It also leaves the mode
    // changed, so callers must restore the mode themselves.
    explicit IdentityMatrix(GLenum mode) : mode_(mode) {
        glMatrixMode(mode_);
        glPushMatrix();
        glLoadIdentity();
    }
    ~IdentityMatrix() {
        glMatrixMode(mode_);
        glPopMatrix();
    }
    IdentityMatrix(const IdentityMatrix&) = delete;
    IdentityMatrix& operator=(const IdentityMatrix&) = delete;

private:
    GLenum mode_;
};

}  // namespace

std::unique_ptr<TextureFramebuffer> TextureFramebuffer::create(std::shared_ptr<GlesContext> context, int width,
                                                               int height, std::string* whyNot) {
    // whyNot may be null; errors then go into a local string that is discarded.
    std::string ignored;
    std::string& error = whyNot ? *whyNot : ignored;
    // Refuses zero, negative or oversized sizes before any GL object exists. For example, 0 x 10
    // yields "texture size 0x10 is outside 1..<limit>".
    error = sizeRefusal(context, width, height, GL_MAX_TEXTURE_SIZE, "texture size");
    if (!error.empty()) return nullptr;
    // From here the object owns the context, so every early return frees any generated names
    // through the destructor.
    std::unique_ptr<TextureFramebuffer> target(new TextureFramebuffer(std::move(context), width, height));
    const OesFramebufferFunctions& gl = target->context_->framebufferFunctions();
    // The caller's texture and framebuffer bindings are saved so create leaves both as they were.
    GLint textureBefore = 0, framebufferBefore = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &textureBefore);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebufferBefore);

    glGenTextures(1, &target->texture_);
    glBindTexture(GL_TEXTURE_2D, target->texture_);
    // Texel for pixel: nothing is ever filtered.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A null data pointer allocates storage without contents; what the texture holds is undefined
    // until it is cleared or drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(textureBefore));

    gl.genFramebuffers(1, &target->framebuffer_);
    gl.bindFramebuffer(GL_FRAMEBUFFER_OES, target->framebuffer_);
    gl.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, target->texture_, 0);
    const GLenum status = gl.checkFramebufferStatus(GL_FRAMEBUFFER_OES);
    // The previous framebuffer is rebound before the status is acted on, so even a failed create
    // leaves the binding unchanged.
    gl.bindFramebuffer(GL_FRAMEBUFFER_OES, GLuint(framebufferBefore));
    if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04X", unsigned(status));
        error = std::string("texture framebuffer is incomplete (status ") + code + ")";
        return nullptr;  // the destructor frees what was made
    }
    return target;
}

TextureFramebuffer::TextureFramebuffer(std::shared_ptr<GlesContext> context, int width, int height)
    : context_(std::move(context)), width_(width), height_(height) {}

TextureFramebuffer::~TextureFramebuffer() {
    // GL names belong to the context: free them with it current.
    if (!context_->makeCurrent()) return;
    if (framebuffer_) context_->framebufferFunctions().deleteFramebuffers(1, &framebuffer_);
    if (texture_) glDeleteTextures(1, &texture_);
}

// Saves the bound framebuffer and colour mask, binds the texture's framebuffer and opens all four
// channels, so drawing reaches the texture's alpha even when the caller has masked alpha off. The
// destructor restores both. The target's context must already be current, since nothing here makes
// it so.
TextureFramebuffer::Drawing::Drawing(const TextureFramebuffer& target) : gl_(target.context_->framebufferFunctions()) {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &boundBefore_);
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask_);
    gl_.bindFramebuffer(GL_FRAMEBUFFER_OES, target.framebuffer_);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

TextureFramebuffer::Drawing::~Drawing() {
    gl_.bindFramebuffer(GL_FRAMEBUFFER_OES, GLuint(boundBefore_));
    glColorMask(colourMask_[0], colourMask_[1], colourMask_[2], colourMask_[3]);
}

// Clears the whole texture to transparent black. Scissor is switched off for the clear so a
// caller's box cannot limit it. The caller's clear colour is read first and restored afterwards.
void TextureFramebuffer::Drawing::clear() const {
    GLfloat clearColour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    const CapabilityAs scissor(GL_SCISSOR_TEST, false);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
}

// Uses GL_REPLACE with alpha test GL_GREATER 0. Texels left transparent by clear() are discarded,
// so the frame shows through there. Other texels replace the frame's colour, and its alpha too
// unless the caller's mask keeps alpha out.
void TextureFramebuffer::drawOver() const {
    GLint viewport[4], matrixMode = 0, activeTexture = 0, clientTexture = 0, texture = 0, environment = 0;
    GLint alphaFunction = 0, arrayBuffer = 0;
    GLfloat alphaReference = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &clientTexture);
    // Unit 0 is selected for both server and client state before its binding and environment are
    // read, because those queries answer for the active unit.
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &environment);
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunction);
    glGetFloatv(GL_ALPHA_TEST_REF, &alphaReference);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    {
        // With identity in all three stacks, vertices at -1..1 cover exactly the viewport whatever
        // projection and texture matrix the caller set.
        const IdentityMatrix projection(GL_PROJECTION), modelview(GL_MODELVIEW), textureMatrix(GL_TEXTURE);
        const CapabilityAs texturing(GL_TEXTURE_2D, true), alphaTest(GL_ALPHA_TEST, true), blend(GL_BLEND, false),
            depth(GL_DEPTH_TEST, false), culling(GL_CULL_FACE, false), fog(GL_FOG, false),
            logicOp(GL_COLOR_LOGIC_OP, false);
        const ClientStateAs vertices(GL_VERTEX_ARRAY, true), coordinates(GL_TEXTURE_COORD_ARRAY, true),
            colours(GL_COLOR_ARRAY, false), normals(GL_NORMAL_ARRAY, false);
        // With no array buffer bound, the pointers below are client memory addresses rather than
        // buffer offsets.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glAlphaFunc(GL_GREATER, 0);
        // The viewport's corners on the texture: a pixel's centre samples the texel under it.
        const GLfloat left = GLfloat(viewport[0]) / GLfloat(width_), bottom = GLfloat(viewport[1]) / GLfloat(height_);
        // Example: viewport (5, 3, 50, 40) on a 64 x 48 texture gives left 5/64, right 55/64,
        // bottom 3/48 and top 43/48. Framebuffer pixel x = 10 has its centre at 10.5, which maps
        // to 10.5/64 and so samples texel 10.
        const GLfloat right = GLfloat(viewport[0] + viewport[2]) / GLfloat(width_);
        const GLfloat top = GLfloat(viewport[1] + viewport[3]) / GLfloat(height_);
        const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        const GLfloat texels[] = {left, bottom, right, bottom, left, top, right, top};
        glVertexPointer(2, GL_FLOAT, 0, corners);
        glTexCoordPointer(2, GL_FLOAT, 0, texels);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    // The scopes have closed at this point. Matrix mode is restored last because each
    // IdentityMatrix destructor leaves it on its own stack.
    glAlphaFunc(GLenum(alphaFunction), alphaReference);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, environment);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
    glActiveTexture(GLenum(activeTexture));
    glClientActiveTexture(GLenum(clientTexture));
    glMatrixMode(GLenum(matrixMode));
}

}  // namespace gpu
