// The ground overlay layer's overlays and their images, as the caller adds, updates and
// removes them.
#include "framework/map/ground/GroundLayer.h"

#include <cinttypes>
#include <cstdio>

#include "framework/map/layer/StraightImage.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVBundle;
using _tavin_vi::CVString;

// Holds the overlay lock for one scope, so every return path of the public methods below releases
// it.
class OverlayHold {
public:
    explicit OverlayHold(_tavin_vi::CVMutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~OverlayHold() { mutex_.Unlock(); }
    OverlayHold(const OverlayHold&) = delete;
    OverlayHold& operator=(const OverlayHold&) = delete;

private:
    _tavin_vi::CVMutex& mutex_;
};

// The image table is keyed by pointer, so an image index is carried in one.
void* TableKey(int64_t index) { return reinterpret_cast<void*>(intptr_t(index)); }

}  // namespace

// The decimal text of the index names the overlay's texture record: index 42 gives "42".
// Twenty-four characters hold any 64-bit value with its sign and terminator.
CVString GroundTextureKey(int64_t imageIndex) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRId64, imageIndex);
    return CVString(text);
}

CGroundLayer::CGroundLayer() {
    overlayLock_.Create();
    for (CGroundData& buffer : buffers_) buffer.SetOwner(this);
    // Two buffers the render thread swaps; the data thread fills the back one in place.
    data_.SetBuffers(&buffers_[0], &buffers_[1], nullptr);
    SetUpdateRule(0, 0);
}

// The buffers are reset first, so their texture releases happen while the images still exist. Each
// image is deleted once, because the table holds one entry per index, however many overlays share
// it.
CGroundLayer::~CGroundLayer() {
    for (CGroundData& buffer : buffers_) buffer.Reset();
    overlays_.RemoveAll();
    void* position = imageTable_.GetStartPosition();
    while (position) {
        void* key = nullptr;
        void* image = nullptr;
        imageTable_.GetNextAssoc(position, key, image);
        _tavin_vi::VDelete(static_cast<tagImageRes*>(image));
    }
    imageTable_.RemoveAll();
}

// A null pointer is ignored and the earlier one kept.
void CGroundLayer::SetUserPointer(void* pointer) {
    if (pointer) userPointer_ = pointer;
}

// Marking for update makes the next data pass copy the overlays into the back buffer again.
void CGroundLayer::ClearData() {
    for (CGroundData& buffer : buffers_) buffer.Reset();
    MarkForUpdate();
}

int CGroundLayer::GetOverlayCount() {
    OverlayHold hold(overlayLock_);
    return overlays_.GetSize();
}

const tagImageRes* CGroundLayer::GetImage(int64_t imageIndex) {
    OverlayHold hold(overlayLock_);
    return LookupImage(imageIndex);
}

tagImageRes* CGroundLayer::LookupImage(int64_t index) const {
    void* image = nullptr;
    return imageTable_.Lookup(TableKey(index), image) ? static_cast<tagImageRes*>(image) : nullptr;
}

// Returns the first overlay with the id, or -1. The caller holds the overlay lock.
int CGroundLayer::FindOverlay(int32_t id) const {
    for (int i = 0; i < overlays_.GetSize(); ++i)
        if (overlays_[i].id == id) return i;
    return -1;
}

// The texture of the key is retired even when no image was held for it.
void CGroundLayer::RetireOverlayImage(int64_t index) {
    if (tagImageRes* image = LookupImage(index)) {
        _tavin_vi::VDelete(image);
        imageTable_.RemoveKey(TableKey(index));
    }
    RetireTexture(GroundTextureKey(index));
}

// Returns early while any listed overlay still uses the index. Callers first drop the overlay's
// own claim, so it does not count itself.
void CGroundLayer::RetireUnsharedImage(int64_t index) {
    for (int i = 0; i < overlays_.GetSize(); ++i)
        if (overlays_[i].imageIndex == index) return;
    RetireOverlayImage(index);
}

// On a shared index the handed pixels are freed and the held image is used. Otherwise any old
// texture of the index is retired, and the pixels, which the layer owns once given, are freed on
// every failure. Failures are a bad or oversized side and a failed allocation.
void CGroundLayer::LoadOverlayImage(tagGroundDrawParam& record, const CVBundle& bundle) {
    const int64_t index = bundle.GetInt(CVString("imgindex"));
    auto* pixels = reinterpret_cast<uint8_t*>(bundle.GetHandle(CVString("imgdata")));
    if (index == 0) return;
    // An index that has its image already: the overlay shares it.
    record.imageIndex = index;
    if (tagImageRes* held = LookupImage(index)) {
        _tavin_vi::CVMem::Deallocate(pixels);
        record.image = held;
        return;
    }
    RetireOverlayImage(index);
    if (!pixels) return;
    const int w = bundle.GetInt(CVString("w")), h = bundle.GetInt(CVString("h"));
    if (w <= 0 || h <= 0 || uint32_t(w) > kMaxSide || uint32_t(h) > kMaxSide) {
        _tavin_vi::CVMem::Deallocate(pixels);
        return;
    }
    auto* image = _tavin_vi::VNew<tagImageRes>(V_FILE_LINE);
    if (!image) {
        _tavin_vi::CVMem::Deallocate(pixels);
        return;
    }
    TakeStraightImage(*image, pixels, uint32_t(w), uint32_t(h), GetStyleEngine());
    record.image = image;
    imageTable_.SetAt(TableKey(index), image);
}

// The id is not checked against the list: a duplicate is added, and FindOverlay later finds only
// the first.
int CGroundLayer::AddGroundData(const CVBundle& bundle) {
    tagGroundDrawParam record;
    OverlayHold hold(overlayLock_);
    LoadOverlayImage(record, bundle);
    record.level = float(bundle.GetInt(CVString("level")));
    record.x = bundle.GetDouble(CVString("x"));
    record.y = bundle.GetDouble(CVString("y"));
    record.distanceX = bundle.GetDouble(CVString("distancex"));
    record.distanceY = bundle.GetDouble(CVString("distancey"));
    record.center = bundle.GetBool(CVString("center"));
    record.id = bundle.GetInt(CVString("id"));
    overlays_.Add(record);
    return 1;
}

// An unknown id returns 0 after freeing any handed pixels.
int CGroundLayer::UpdateGroundData(const CVBundle& bundle) {
    OverlayHold hold(overlayLock_);
    const int at = FindOverlay(bundle.GetInt(CVString("id")));
    if (at < 0) {
        // The pixels are the layer's whenever it is handed them.
        _tavin_vi::CVMem::Deallocate(reinterpret_cast<void*>(bundle.GetHandle(CVString("imgdata"))));
        return 0;
    }
    // The overlay keeps its rectangle and pinning; its old image goes unless another
    // overlay shows it.
    tagGroundDrawParam record = overlays_[at];
    const int64_t oldIndex = record.imageIndex;
    record.imageIndex = 0;
    record.image = nullptr;
    // Zeroing the listed copy keeps RetireUnsharedImage from counting this overlay as a sharer of
    // its old image.
    overlays_[at].imageIndex = 0;
    if (oldIndex != 0) RetireUnsharedImage(oldIndex);
    LoadOverlayImage(record, bundle);
    record.level = float(bundle.GetInt(CVString("level")));
    // x and y are truncated toward zero through int64: 12.7 becomes 12, and -3.5 becomes -3.
    record.x = double(int64_t(bundle.GetDouble(CVString("x"))));
    record.y = double(int64_t(bundle.GetDouble(CVString("y"))));
    overlays_[at] = record;
    return 1;
}

// The overlay is removed before its image is checked, so only other overlays can keep the image
// alive.
int CGroundLayer::RemoveGroundData(const CVBundle& bundle) {
    OverlayHold hold(overlayLock_);
    const int at = FindOverlay(bundle.GetInt(CVString("id")));
    if (at < 0) return 0;
    const int64_t index = overlays_[at].imageIndex;
    overlays_.RemoveAt(at);
    if (index != 0) RetireUnsharedImage(index);
    return 1;
}

}  // namespace _tavin_framework
