#include "framework/map/gl/GLTexture.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cstring>

#include "framework/map/text/TextRasterizer.h"
#include "vi/vos/VBuffer.h"

namespace _tavin_framework {

namespace {

struct DepthFormat {
    GLint internalFormat;
    GLenum format;
    GLenum type;
};

bool FormatOfDepth(unsigned bitsPerPixel, DepthFormat& out) {
    switch (bitsPerPixel) {
        case 16: out = {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; return true;
        case 24: out = {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE}; return true;
        case 32: out = {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE}; return true;
        default: return false;
    }
}

// The level being uploaded (from a mip atlas, or made from the level above), one per thread.
_tavin_vi::CVBuffer& MipLevelScratch() {
    thread_local _tavin_vi::CVBuffer buffer;
    return buffer;
}

// Generates and binds a texture with the filters and clamped edges every creator sets.
// False (name 0, the generated name deleted) when GL gives no name or the bind fails.
bool BeginTexture(unsigned* name, GLint minFilter) {
    glGenTextures(1, name);
    if (*name == 0) return false;
    glBindTexture(GL_TEXTURE_2D, *name);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, name);
        *name = 0;
        return false;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows are tightly packed: a 24-bit row of width 1 or 2 is not a multiple of 4 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return true;
}

// The rounded mean of two bytes, halves rounded up.
int Mean(int a, int b) { return (a + b + 1) >> 1; }

// The level below one of RGBA bytes, width / 2 x height / 2 (at least 1 x 1), byte for byte as
// the software driver's own generation makes it for sides that are powers of two: the two
// pixels of each row of a pair averaged, then the two results (a side of one pixel is taken
// twice; an odd side's last row or column is left out). `below` may be `above` itself: no
// pixel is written before every read of it.
void HalveRgba(const uint8_t* above, int width, int height, uint8_t* below) {
    const int w = std::max(width / 2, 1), h = std::max(height / 2, 1);
    for (int y = 0; y < h; ++y) {
        const uint8_t* top = above + size_t(std::min(2 * y, height - 1)) * size_t(width) * 4;
        const uint8_t* bottom = above + size_t(std::min(2 * y + 1, height - 1)) * size_t(width) * 4;
        uint8_t* out = below + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x) {
            const size_t left = size_t(std::min(2 * x, width - 1)) * 4;
            const size_t right = size_t(std::min(2 * x + 1, width - 1)) * 4;
            for (size_t c = 0; c < 4; ++c)
                out[size_t(x) * 4 + c] =
                    uint8_t(Mean(Mean(top[left + c], top[right + c]), Mean(bottom[left + c], bottom[right + c])));
        }
    }
}

// Every level of a texture of RGBA bytes below level 0, made here rather than by GL: a software
// driver compiles its mipmap generation anew for each context, which cost the frame that made
// a map view's first label some 60 ms.
bool UploadRgbaMipmaps(int width, int height, const void* pixels) {
    if (width <= 1 && height <= 1) return true;
    const uint32_t levelBytes = uint32_t(std::max(width / 2, 1)) * uint32_t(std::max(height / 2, 1)) * 4;
    uint8_t* level = MipLevelScratch().GetBuffer(levelBytes);
    if (!level) return false;
    const auto* above = static_cast<const uint8_t*>(pixels);
    for (GLint l = 1; width > 1 || height > 1; ++l) {
        HalveRgba(above, width, height, level);
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, level);
        above = level;
    }
    return true;
}

unsigned Create(unsigned* name, GLint minFilter, bool generateMipmap, int internalFormat, int width, int height,
                int format, int type, const void* pixels) {
    if (!name) return 0;
    *name = 0;
    if (!pixels || !BeginTexture(name, minFilter)) return 0;
    const bool rgbaBytes = internalFormat == GL_RGBA && format == GL_RGBA && type == GL_UNSIGNED_BYTE &&
                           width > 0 && height > 0 && uint64_t(width) * uint64_t(height) <= UINT32_MAX / 4;
    if (generateMipmap && !rgbaBytes) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GLenum(format), GLenum(type), pixels);
    if (generateMipmap && rgbaBytes && !UploadRgbaMipmaps(width, height, pixels)) {
        glDeleteTextures(1, name);
        *name = 0;
    }
    return *name;
}

}  // namespace

unsigned GLCreateTexture(unsigned* name, int internalFormat, int width, int height, int format, int type,
                         const void* pixels) {
    return Create(name, GL_LINEAR, false, internalFormat, width, height, format, type, pixels);
}

unsigned GLCreateMipmapTexture(unsigned* name, int internalFormat, int width, int height, int format, int type,
                               const void* pixels) {
    return Create(name, GL_LINEAR_MIPMAP_LINEAR, true, internalFormat, width, height, format, type, pixels);
}

unsigned GLCreateTextureByDepth(unsigned* name, int width, int height, int bitsPerPixel, const void* pixels) {
    if (!name) return 0;
    *name = 0;
    if (!pixels || !BeginTexture(name, GL_LINEAR)) return 0;
    DepthFormat f;
    if (FormatOfDepth(unsigned(bitsPerPixel), f))
        glTexImage2D(GL_TEXTURE_2D, 0, f.internalFormat, width, height, 0, f.format, f.type, pixels);
    return *name;
}

unsigned GLCreateTextureFromMipAtlas(unsigned* name, unsigned width, unsigned height, unsigned bitsPerPixel,
                                     const void* pixels) {
    if (!name) return 0;
    *name = 0;
    if (!pixels || !BeginTexture(name, GL_LINEAR_MIPMAP_LINEAR)) return 0;
    DepthFormat f;
    if (!FormatOfDepth(bitsPerPixel, f) || width == 0) return *name;
    const uint64_t bytesPerPixel = bitsPerPixel / 8;
    const uint64_t stride = width * bytesPerPixel;
    const uint64_t levelBytes = stride * (height / 2);
    uint8_t* level = levelBytes <= UINT32_MAX ? MipLevelScratch().GetBuffer(uint32_t(levelBytes ? levelBytes : 1))
                                              : nullptr;
    if (!level) {
        glDeleteTextures(1, name);
        *name = 0;
        return 0;
    }
    const auto* atlas = static_cast<const uint8_t*>(pixels);
    uint64_t row = 0;
    // Level L is width >> L wide: the last level is the one a single pixel wide.
    for (unsigned l = 0; (width >> l) != 0; ++l) {
        const unsigned w = width >> l;
        const unsigned h = l + 1 < 32 ? height >> (l + 1) : 0;
        const uint64_t rowBytes = w * bytesPerPixel;
        for (unsigned y = 0; y < h; ++y) std::memcpy(level + y * rowBytes, atlas + (row + y) * stride, rowBytes);
        row += h;
        glTexImage2D(GL_TEXTURE_2D, GLint(l), f.internalFormat, GLsizei(w), GLsizei(h), 0, f.format, f.type, level);
    }
    return *name;
}

void GLDeleteTexture(unsigned* name) {
    if (!name || *name == 0) return;
    glDeleteTextures(1, name);
    *name = 0;
}

void GLDrawTexturedFan(unsigned name, const float* xyz, const float* uv, int count, float alpha) {
    if (name == 0 || !xyz || !uv || count <= 0) return;
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const bool tinted = alpha != 1.0f;
    if (tinted) glColor4f(1, 1, 1, alpha);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindTexture(GL_TEXTURE_2D, name);
    glVertexPointer(3, GL_FLOAT, 0, xyz);
    glTexCoordPointer(2, GL_FLOAT, 0, uv);
    glDrawArrays(GL_TRIANGLE_FAN, 0, count);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
    if (tinted) glColor4f(1, 1, 1, 1);
    glDisable(GL_TEXTURE_2D);
}

uint32_t GLCreateTextTexture(uint32_t* textureId, const unsigned short* text, int fontSize, int secondSize,
                             int* textWidth, int* textHeight, int* textureWidth, int* textureHeight,
                             uint32_t textColour, uint32_t haloColour, uint32_t backgroundColour, int haloWidth) {
    return RasterizeText(textureId, text, fontSize, secondSize, textWidth, textHeight, textureWidth, textureHeight,
                         textColour, haloColour, backgroundColour, haloWidth);
}

int GLMeasureTextScaled(const unsigned short* text, unsigned fontSize, unsigned short* widths, float scale) {
    const int result = MeasureChars(text, int(float(fontSize) * scale), widths);
    if (!text || !widths) return result;
    const float inverse = 1.0f / scale;
    for (int i = 0; text[i]; ++i) widths[i] = uint16_t(std::min(float(widths[i]) * inverse, 65535.0f));
    return result;
}

}  // namespace _tavin_framework
