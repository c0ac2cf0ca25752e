// The layer's reference-counted caches of GL textures and vertex buffers.
#include <GLES/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "framework/map/base/DisplayDensity.h"
#include "framework/map/gl/GLTexture.h"
#include "framework/map/layer/BaseLayer.h"
#include "framework/map/text/TextRasterizer.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVMapStringToPtr;
using _tavin_vi::CVString;

constexpr unsigned short kLineBreak = 92;  // a backslash starts a new label line

class ScopedLock {
public:
    explicit ScopedLock(_tavin_vi::CVMutex& mutex) : mutex_(mutex), locked_(mutex.Lock() != 0) {}
    ~ScopedLock() {
        if (locked_) mutex_.Unlock();
    }
    bool locked() const { return locked_; }

private:
    _tavin_vi::CVMutex& mutex_;
    bool locked_;
};

tagTextureRecord* Lookup(CVMapStringToPtr& table, const CVString& key) {
    void* record = nullptr;
    return table.Lookup(key.GetBuffer(), record) ? static_cast<tagTextureRecord*>(record) : nullptr;
}

// The record under key, made (with no users) when there is none; null when memory runs out.
tagTextureRecord* LookupOrMake(CVMapStringToPtr& table, const CVString& key) {
    if (tagTextureRecord* record = Lookup(table, key)) return record;
    tagTextureRecord* record = _tavin_vi::VNew<tagTextureRecord>(V_FILE_LINE);
    if (record) table.SetAt(key.GetBuffer(), record);
    return record;
}

void CopySizes(tagTextureRecord& record, const tagImageRes& image) {
    record.width = image.width;
    record.height = image.height;
    record.texWidth = image.texWidth;
    record.texHeight = image.texHeight;
}

// Provisional sizes of a text label before it is drawn: font size per code unit of the
// longest line (every line is measured), one font size per line, and half a font size
// more in each direction when the text has several lines.
void SizeFromText(tagTextureRecord& record, const CVString& text, uint32_t fontSize) {
    int lines = 1, longest = 0, current = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text.GetAt(i) == kLineBreak) {
            ++lines;
            longest = std::max(longest, current);
            current = 0;
        } else {
            ++current;
        }
    }
    longest = std::max(longest, current);
    if (lines == 1) {
        record.width = fontSize * uint32_t(longest);
        record.height = fontSize;
    } else {
        record.width = uint32_t(longest) * fontSize + fontSize / 2;
        record.height = uint32_t(lines) * fontSize + fontSize / 2;
    }
}

// The glyph edges of a text texture just drawn, measured at the size it was drawn at, so
// that glyph quads cut from it meet the pixels the rasteriser put there.
void MeasureCharEdges(tagGLTexture& texture, const CVString& text, int pixelSize, int texelWidth) {
    texture.texelWidth = uint32_t(texelWidth);
    const int units = text.GetLength();
    if (!texture.charEdges.SetSize(units) || units == 0 ||
        !MeasureChars(text.GetBuffer(), pixelSize, &texture.charEdges[0]))
        texture.charEdges.RemoveAll();
}

// Sweeps one table: the GL objects of records with fewer users than minRefs go, with them.
void SweepTable(CVMapStringToPtr& table, int32_t minRefs, bool buffers) {
    ForEachRecord(table, [&](const CVString& key, tagTextureRecord* record) {
        if (record->refs >= minRefs) return;
        if (buffers && record->texture.name != 0) glDeleteBuffers(1, &record->texture.name);
        if (!buffers) GLDeleteTexture(&record->texture.name);
        _tavin_vi::VDelete(record);
        table.RemoveKey(key.GetBuffer());
    });
}

}  // namespace

tagTextureRecord* CBaseLayer::FindTexture(const CVString& key) { return Lookup(textures_, key); }

tagTextureRecord* CBaseLayer::AddTextureRef(const CVString& key, const tagImageRes* image) {
    if (key.IsEmpty() || !image) return nullptr;
    ScopedLock lock(lock_);
    tagTextureRecord* record = LookupOrMake(textures_, key);
    if (!record) return nullptr;
    if (record->refs >= 1) {
        ++record->refs;
        return record;
    }
    // New, or idle and reused with the GL name it still has.
    CopySizes(*record, *image);
    record->refs = 1;
    return record;
}

tagTextureRecord* CBaseLayer::AddLabelTextureRef(const CVString& key, tagLabelStyle* style, const CVString* text) {
    if (key.IsEmpty() || !style) return nullptr;
    ScopedLock lock(lock_);
    tagTextureRecord* existing = FindTexture(key);
    if (existing && existing->refs >= 1) {
        ++existing->refs;
        return existing;
    }
    switch (style->kind) {
        case tagLabelStyle::kText: {
            tagTextureRecord* record = existing ? existing : LookupOrMake(textures_, key);
            if (!record) return nullptr;
            if (record->texture.name == 0) SizeFromText(*record, text ? *text : key, style->fontSize);
            record->refs = 1;
            return record;
        }
        case tagLabelStyle::kImage:
        case tagLabelStyle::kIcon: {
            if (!style_ || !style_->GetImage(style->image)) return nullptr;
            tagTextureRecord* record = existing ? existing : LookupOrMake(textures_, key);
            if (!record) return nullptr;
            CopySizes(*record, style->image);
            record->refs = 1;
            return record;
        }
        default:
            return nullptr;
    }
}

// Replaces the record's texture with one made from the image's pixels (an older name is
// deleted first, or it would be lost).
bool CBaseLayer::UploadImage(tagTextureRecord& record, const tagImageRes& image) {
    CopySizes(record, image);
    GLDeleteTexture(&record.texture.name);
    GLCreateTextureByDepth(&record.texture.name, int(image.texWidth), int(image.texHeight), int(image.bitsPerPixel),
                           image.pixels);
    return record.texture.name != 0;
}

tagTextureRecord* CBaseLayer::CreateTexture(const CVString& key, const tagImageRes* image) {
    if (key.IsEmpty() || !image || !image->pixels) return nullptr;
    ScopedLock lock(lock_);
    tagTextureRecord* record = FindTexture(key);
    if (!record || !UploadImage(*record, *image)) return nullptr;
    return record;
}

tagTextureRecord* CBaseLayer::CreateLabelTexture(const CVString& key, tagLabelStyle* style, const CVString* text) {
    if (key.IsEmpty() || !style) return nullptr;
    ScopedLock lock(lock_);
    tagTextureRecord* record = FindTexture(key);
    if (!record) return nullptr;
    switch (style->kind) {
        case tagLabelStyle::kText: {
            const float scale = GetDisplayDensityScale();
            const int pixelSize = int(float(style->fontSize) * scale);
            const CVString& label = text ? *text : key;
            int w = 0, h = 0, tw = 0, th = 0;
            GLDeleteTexture(&record->texture.name);
            GLCreateTextTexture(&record->texture.name, label.GetBuffer(), pixelSize, pixelSize, &w, &h, &tw, &th,
                                uint32_t(style->textColour), uint32_t(style->haloColour),
                                uint32_t(style->backgroundColour), style->haloWidth);
            if (record->texture.name == 0) return nullptr;
            MeasureCharEdges(record->texture, label, pixelSize, tw);
            record->width = uint32_t(float(w) / scale);
            record->height = uint32_t(float(h) / scale);
            record->texWidth = uint32_t(float(tw) / scale);
            record->texHeight = uint32_t(float(th) / scale);
            return record;
        }
        case tagLabelStyle::kImage:
        case tagLabelStyle::kIcon:
            if (!style_ || !style_->GetImage(style->image)) return record->texture.name ? record : nullptr;
            return UploadImage(*record, style->image) ? record : nullptr;
        default:
            return record;
    }
}

tagTextureRecord* CBaseLayer::GetTexture(const CVString& key) {
    if (key.IsEmpty()) return nullptr;
    ScopedLock lock(lock_);
    tagTextureRecord* record = FindTexture(key);
    return record && record->refs >= 1 ? record : nullptr;
}

bool CBaseLayer::GetTextureSize(const CVString& key, uint32_t* width, uint32_t* height) {
    if (key.IsEmpty()) return false;
    ScopedLock lock(lock_);
    const tagTextureRecord* record = FindTexture(key);
    if (!record || record->refs < 1) return false;
    if (width) *width = record->width;
    if (height) *height = record->height;
    return true;
}

void CBaseLayer::ReleaseTexture(const CVString& key) {
    if (key.IsEmpty()) return;
    ScopedLock lock(lock_);
    tagTextureRecord* record = FindTexture(key);
    if (record && record->refs >= 1) --record->refs;
}

uint32_t CBaseLayer::GetOrCreateVertexBuffer(const CVString& key, const void* data, uint32_t bytes) {
    if (key.IsEmpty() || bytes == 0) return 0;
    ScopedLock lock(lock_);
    tagTextureRecord* record = LookupOrMake(buffers_, key);
    if (!record) return 0;
    if (record->refs >= 1 && record->texture.name != 0) {
        ++record->refs;
        return record->texture.name;
    }
    // An idle record's old buffer is deleted rather than refilled: the sweep would
    // otherwise have deleted it anyway.
    if (record->texture.name != 0) glDeleteBuffers(1, &record->texture.name);
    record->texture.name = 0;
    glGenBuffers(1, &record->texture.name);
    glBindBuffer(GL_ARRAY_BUFFER, record->texture.name);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
    // Left bound, the buffer would turn the client-memory arrays of later draws into
    // offsets into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Users of a record whose buffer was forgotten with the context keep their count.
    record->refs = std::max(record->refs, 0) + 1;
    return record->texture.name;
}

uint32_t CBaseLayer::GetVertexBuffer(const CVString& key) {
    if (key.IsEmpty()) return 0;
    ScopedLock lock(lock_);
    tagTextureRecord* record = Lookup(buffers_, key);
    return record && record->refs >= 1 ? record->texture.name : 0;
}

void CBaseLayer::ReleaseVertexBuffer(const CVString& key) {
    if (key.IsEmpty()) return;
    ScopedLock lock(lock_);
    tagTextureRecord* record = Lookup(buffers_, key);
    if (record && record->refs >= 1) --record->refs;
}

void CBaseLayer::RetireTexture(const CVString& key) {
    if (key.IsEmpty()) return;
    ScopedLock lock(lock_);
    tagTextureRecord* record = FindTexture(key);
    if (!record) return;
    if (record->refs >= 1) --record->refs;
    textures_.RemoveKey(key.GetBuffer());
    // Retired records wait under keys of their own: a key retired again before the render
    // thread deleted the first record must not lose it (GL objects are deleted there only).
    char serial[24];
    std::snprintf(serial, sizeof serial, "#%u", ++retiredSerial_);
    retiredTextures_.SetAt((key + serial).GetBuffer(), record);
}

void CBaseLayer::DeleteRetiredTextures() {
    ScopedLock lock(lock_);
    if (!lock.locked()) return;
    SweepTable(retiredTextures_, INT32_MAX, false);
}

bool CBaseLayer::HasRetiredTextures() {
    ScopedLock lock(lock_);
    return retiredTextures_.GetCount() > 0;
}

void CBaseLayer::SweepGLCache() {
    ScopedLock lock(lock_);
    if (!lock.locked()) return;
    SweepTable(textures_, 1, false);
    SweepTable(retiredTextures_, 1, false);
    SweepTable(buffers_, 1, true);
}

void CBaseLayer::ForgetGLNames() {
    ScopedLock lock(lock_);
    ForEachRecord(textures_, [](const CVString&, tagTextureRecord* record) {
        record->texture.name = 0;
        record->texture.charEdges.RemoveAll();
        record->texture.texelWidth = 0;
    });
    ForEachRecord(buffers_, [](const CVString&, tagTextureRecord* record) { record->texture.name = 0; });
}

}  // namespace _tavin_framework
