// Label text into textures: a UTF-16 label drawn with the label font into a premultiplied
// RGBA bitmap whose sides are powers of two, optionally with a halo, and uploaded to GL;
// and the glyph edges of a label for text laid along lines.
#pragma once

#include <cstdint>
#include <vector>

namespace _tavin_framework {

// The font file the labels are drawn with; the system's DejaVu Sans stands in when it
// cannot be opened. Set it before the first label is drawn (threads that already drew
// keep the font they opened).
void SetLabelFontPath(const char* path);

// Colours are packed with red in the lowest byte, then green, blue and alpha.
struct tagTextColours {
    uint32_t text = 0xFF000000;
    uint32_t halo = 0;
    uint32_t background = 0;
};

// A label drawn in memory: textureWidth x textureHeight pixels of premultiplied RGBA,
// rows top first; the text occupies the top-left textWidth x textHeight.
struct CTextBitmap {
    int textWidth = 0;
    int textHeight = 0;
    int textureWidth = 0;
    int textureHeight = 0;
    std::vector<uint8_t> pixels;
};

// Draws text (zero-terminated UTF-16; a backslash starts a new line) at fontSize pixels:
// lines left-aligned one line height apart, the text width that of the widest line. The
// bitmap starts transparent white, is filled with the background colour when that has
// alpha, gets the halo (the text drawn in the halo colour 2 pixels off in each of eight
// directions) when haloWidth and the halo colour's alpha are non-zero, then the text.
// False for null or empty text, a size below 1, or no font.
bool RenderTextBitmap(const unsigned short* text, int fontSize, const tagTextColours& colours, int haloWidth,
                      CTextBitmap& out);
// The text width and height RenderTextBitmap gives text at fontSize, without drawing it, so
// that labels can be placed before their textures exist. False as RenderTextBitmap would be.
bool MeasureTextBitmap(const unsigned short* text, int fontSize, int* textWidth, int* textHeight);

// RenderTextBitmap uploaded as a GL_RGBA texture (mipmapped on GL newer than ES 1.0), on
// the GL context's thread. Writes the GL name to *textureId and returns it; 0 (and
// nothing written but *textureId = 0) for null or empty text, or when nothing could be
// drawn or uploaded. secondSize is not read (callers pass the font size again).
uint32_t RasterizeText(uint32_t* textureId, const unsigned short* text, int fontSize, int secondSize,
                       int* textWidth, int* textHeight, int* textureWidth, int* textureHeight, uint32_t textColour,
                       uint32_t haloColour, uint32_t backgroundColour, int haloWidth);

// For each UTF-16 unit of text, the right edge in pixels of the glyphs up to and
// including it, as RenderTextBitmap places them on one line (a surrogate pair's glyph
// counts at its first unit). widths must hold one value per unit. 1, or 0 for null text
// or widths.
int MeasureChars(const unsigned short* text, int fontSize, unsigned short* widths);

}  // namespace _tavin_framework
