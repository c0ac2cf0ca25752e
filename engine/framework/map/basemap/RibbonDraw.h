// The two passes of road ribbons in OpenGL ES 1.1: the casings under the control's
// "roadhalohat.png", then the bodies under "roadhat.png" with their textured runs and the
// icons repeated along them. The base-map and traffic layers draw their line objects so.
#pragma once

#include <GLES/gl.h>

#include <cstddef>
#include <cstdint>

#include "framework/map/basemap/GridDrawObj.h"

namespace _tavin_framework {

// An offset into a bound vertex buffer, as the GL pointer calls take it.
inline const void* Offset(const void* base, size_t bytes) {
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + bytes);
}

// Binds the named vertex buffer of an array (made from data when the owner's cache has
// none) and returns the pointer GL reads the array from: an offset into the buffer, or the
// client array when there are no vertex buffers or none could be made.
const void* BindCachedArray(CBaseLayer& owner, const _tavin_vi::CVString& name, const void* data, uint32_t bytes);

// Render thread, on the matrix of the object's tile (local units).
class CRibbonDrawer {
public:
    CRibbonDrawer(CBaseLayer& owner, unsigned bodyTexture, unsigned casingTexture)
        : owner_(owner), body_(bodyTexture), casing_(casingTexture) {}

    // Whether the object has ribbons to draw in the pass.
    static bool HasPass(const GridDrawObj& object, bool bodies);
    // The casings (bodies false) or the bodies and decorations of the object.
    void Draw(GridDrawObj& object, bool bodies);

private:
    void DrawKeys(GridDrawObj& object, const _tavin_vi::CVArray<tagDrawKey>& keys, const void* vertices,
                  const void* texCoords, bool decorations);
    // The texture a road or decoration key is drawn with; 0 when it cannot be made.
    unsigned KeyTexture(const tagDrawKey& key, bool decoration);

    CBaseLayer& owner_;
    unsigned body_;
    unsigned casing_;
};

}  // namespace _tavin_framework
