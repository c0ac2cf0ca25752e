// Small GL ES 1.1 helpers shared by the layers and the map control: 2-D textures from pixel
// data (plain, by colour depth, mipmapped, from a mip atlas), deleting a texture, one
// textured triangle fan, and the two entries to the label text rasteriser.
#pragma once

#include <cstdint>

namespace _tavin_framework {

// Everything here runs on the thread of the current GL context (the map view's drawing
// thread). Pixel data is tightly packed rows, top row first: 16 bits per pixel (RGB 5-6-5
// in 16-bit units), 24 (RGB bytes) or 32 (RGBA bytes). Every creator sets *name to 0
// first and leaves 0 there on any failure; a name generated before a failure is deleted.

// One level as given, linear filtering, edges clamped.
unsigned GLCreateTexture(unsigned* name, int internalFormat, int width, int height, int format, int type,
                         const void* pixels);
// As GLCreateTexture with the formats of a colour depth; another depth leaves the texture
// without an image (its name is still returned).
unsigned GLCreateTextureByDepth(unsigned* name, int width, int height, int bitsPerPixel, const void* pixels);
// As GLCreateTexture with every mipmap level: for RGBA bytes made here from the level above,
// byte for byte as the software driver's own generation makes them; other formats generated
// by GL (GL newer than ES 1.0).
unsigned GLCreateMipmapTexture(unsigned* name, int internalFormat, int width, int height, int format, int type,
                               const void* pixels);
// Every mipmap level given from one atlas image: level L is (width >> L) x (height >> (L +
// 1)) pixels, left-aligned, stacked below the levels before it (the atlas is twice as high
// as level 0). Levels run down to a width of 1; the depths of GLCreateTextureByDepth.
unsigned GLCreateTextureFromMipAtlas(unsigned* name, unsigned width, unsigned height, unsigned bitsPerPixel,
                                     const void* pixels);
// Deletes a non-zero name and sets it to 0.
void GLDeleteTexture(unsigned* name);
// One triangle fan of count vertices (x, y, z) with texture coordinates (u, v), blended
// by source alpha at the given opacity; the depth test is left off. Nothing for name 0,
// null arrays or no vertices.
void GLDrawTexturedFan(unsigned name, const float* xyz, const float* uv, int count, float alpha);

// The label text rasteriser's RasterizeText, arguments passed on unchanged.
uint32_t GLCreateTextTexture(uint32_t* textureId, const unsigned short* text, int fontSize, int secondSize,
                             int* textWidth, int* textHeight, int* textureWidth, int* textureHeight,
                             uint32_t textColour, uint32_t haloColour, uint32_t backgroundColour, int haloWidth);
// The glyph edges of text at trunc(fontSize x scale) pixels, each divided by scale and
// truncated: edges in units of the unscaled size. MeasureChars' result.
int GLMeasureTextScaled(const unsigned short* text, unsigned fontSize, unsigned short* widths, float scale);

}  // namespace _tavin_framework
