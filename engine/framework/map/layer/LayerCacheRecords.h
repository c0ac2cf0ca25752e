// The records of a layer's GL caches: one texture or vertex buffer with its users.
#pragma once

#include <cstdint>

#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VMapSimple.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// A GL texture name (0 until uploaded) and its side data, for labels laid along lines
// glyph by glyph: the right edge of each character of a text texture (one per UTF-16
// unit, cumulative, in texels) and the texture's width in texels, which the edges divide
// into texture coordinates.
struct tagGLTexture {
    uint32_t name = 0;
    _tavin_vi::CVArray<uint16_t, uint16_t> charEdges;
    uint32_t texelWidth = 0;
};

// One cached texture. Sizes are those of the image (logical pixels for text labels) and
// of the power-of-two texture. refs counts users; a record without users is deleted by
// the next sweep. Vertex-buffer records use the same layout: the GL buffer name sits in
// texture.name and the sizes are unused.
struct tagTextureRecord {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t texWidth = 0;
    uint32_t texHeight = 0;
    tagGLTexture texture;
    int32_t refs = 0;
};

// Calls fn(key, record) for every record of a cache table; fn may remove the key it is
// given (the walk has moved on by then).
template <class Fn>
void ForEachRecord(_tavin_vi::CVMapStringToPtr& table, Fn fn) {
    void* position = table.GetStartPosition();
    while (position) {
        _tavin_vi::CVString key;
        void* record = nullptr;
        table.GetNextAssoc(position, key, record);
        fn(key, static_cast<tagTextureRecord*>(record));
    }
}

}  // namespace _tavin_framework
