/*
 * Draws the ribbons the line builders produced, with fixed-function OpenGL ES client arrays. Draw
 * sets up state and takes its vertex and texture-coordinate pointers from the object's named
 * vertex buffers when the owner has them or can make them, and from client memory otherwise.
 * DrawKeys then walks one list of keys. With buffer names, keys are triangle-strip ranges;
 * without, they are 16-bit indexed triangles, and the pointers are moved to each run's vertex
 * base. Textured keys get their texture from KeyTexture, which fetches it from the owner or
 * creates it, and the pass texture is bound again after each one.
 */
#include "framework/map/basemap/RibbonDraw.h"

#include <cstdint>

#include "framework/map/layer/BaseLayer.h"
#include "framework/map/style/StyleInterface.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVArray;
using _tavin_vi::CVString;

}  // namespace

// An empty name or zero bytes binds buffer 0, and the client data is returned as the pointer.
const void* BindCachedArray(CBaseLayer& owner, const CVString& name, const void* data, uint32_t bytes) {
    GLuint buffer = 0;
    if (!name.IsEmpty() && bytes > 0) {
        buffer = owner.GetVertexBuffer(name);
        if (!buffer) buffer = owner.GetOrCreateVertexBuffer(name, data, bytes);
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // With a buffer bound, null is offset 0 into it.
    return buffer ? nullptr : data;
}

bool CRibbonDrawer::HasPass(const GridDrawObj& object, bool bodies) {
    if (object.ribbonVerts.GetSize() == 0) return false;
    // The body pass counts both road and decoration keys.
    return bodies ? object.roadKeys.GetSize() + object.decorationKeys.GetSize() > 0 : object.casingKeys.GetSize() > 0;
}

void CRibbonDrawer::Draw(GridDrawObj& object, bool bodies) {
    if (!HasPass(object, bodies)) return;
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    const void* vertices = BindCachedArray(owner_, object.nameF3, object.ribbonVerts.GetData(),
                                           uint32_t(object.ribbonVerts.GetSize()) * sizeof(_VPointF3));
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    const void* texCoords = BindCachedArray(owner_, object.nameTex, object.ribbonTexCoords.GetData(),
                                            uint32_t(object.ribbonTexCoords.GetSize()) * sizeof(float));
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    // The pointers already set keep the buffer they were given; unbinding restores the default
    // binding.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (bodies) {
        glBindTexture(GL_TEXTURE_2D, body_);
        DrawKeys(object, object.roadKeys, vertices, texCoords, false);
        DrawKeys(object, object.decorationKeys, vertices, texCoords, true);
    } else {
        glBindTexture(GL_TEXTURE_2D, casing_);
        DrawKeys(object, object.casingKeys, vertices, texCoords, false);
    }
    // Later drawing starts from white.
    glColor4f(1, 1, 1, 1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

void CRibbonDrawer::DrawKeys(GridDrawObj& object, const CVArray<tagDrawKey>& keys, const void* vertices,
                             const void* texCoords, bool decorations) {
    // Objects with buffer names were built in strip form.
    const bool strips = object.HasBufferNames();
    // The vertex offset currently applied to the pointers, so they are moved only when a key's run
    // starts elsewhere.
    int64_t base = 0;
    for (int i = 0; i < keys.GetSize(); ++i) {
        const tagDrawKey& key = keys[i];
        if (key.count == 0) continue;
        // Decoration keys always carry a texture; road keys only when they have a texture name.
        const bool textured = decorations || !key.name1.IsEmpty();
        if (textured) {
            const unsigned texture = KeyTexture(key, decorations);
            if (texture == 0) continue;
            glBindTexture(GL_TEXTURE_2D, texture);
            // Repeating along v lets the texture tile along the ribbon, where v passes 1.
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        }
        // Textured road bodies draw their texture unchanged in white; decorations and untextured
        // keys are tinted by the key colour.
        if (textured && !decorations)
            glColor4f(1, 1, 1, 1);
        else
            glColor4f(key.colour[0], key.colour[1], key.colour[2], key.colour[3]);
        if (strips) {
            glDrawArrays(GL_TRIANGLE_STRIP, GLint(key.start), GLsizei(key.count));
        } else {
            // Client arrays: each run's indices count from its own vertex.
            if (int64_t(key.vertexBase) != base) {
                // For a run whose vertex base is 65536, the pointers move 65536 vertices ahead so
                // the run's local index 0 reaches that vertex.
                base = key.vertexBase;
                glVertexPointer(3, GL_FLOAT, 0, Offset(vertices, size_t(base) * sizeof(_VPointF3)));
                glTexCoordPointer(2, GL_FLOAT, 0, Offset(texCoords, size_t(base) * 2 * sizeof(float)));
            }
            glDrawElements(GL_TRIANGLES, GLsizei(key.count), GL_UNSIGNED_SHORT, object.ribbonIndices.GetData() + key.start);
        }
        // The pass texture is bound again for the untextured keys that follow.
        if (textured && !decorations) glBindTexture(GL_TEXTURE_2D, body_);
    }
    // Unshifted pointers are put back for later users.
    if (base != 0) {
        glVertexPointer(3, GL_FLOAT, 0, vertices);
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    }
}

unsigned CRibbonDrawer::KeyTexture(const tagDrawKey& key, bool decoration) {
    // An existing record with a live GL name is used as it is.
    if (const tagTextureRecord* record = owner_.GetTexture(key.name1); record && record->texture.name != 0)
        return record->texture.name;
    tagLabelStyle label;
    // A decoration key holds the icon's style lookup rather than its label, so the icon style is
    // fetched again to name the image.
    if (decoration) {
        IVStyleInterface* style = owner_.GetStyleEngine();
        const IconStyle* icon =
            style ? StyleRecordAs<IconStyle>(style->GetStyle(key.styleId, key.level, kStyleKindIcon, int(key.styleMode)))
                  : nullptr;
        if (!icon) return 0;
        label.kind = tagLabelStyle::kIcon;
        label.image.name = icon->name;
    } else {
        label.kind = tagLabelStyle::kImage;
        label.image.name = key.name1;
    }
    // The texture is made under the key's name, where later lookups find it.
    const tagTextureRecord* record = owner_.CreateLabelTexture(key.name1, &label, nullptr);
    return record ? record->texture.name : 0;
}

}  // namespace _tavin_framework
