/*
 * Turns the view rectangle at the rounded zoom into a grid of tile models kept under the model
 * lock. The data thread recomputes them, copies them into the back buffer and publishes it. The
 * render thread draws each model of the front buffer. When a model has no texture yet, it asks the
 * tile callback for pixels and uploads them. It posts message 999 while the texture count exceeds
 * a budget derived from the window size; ReleaseTiles retires every texture so the tiles are
 * requested again.
 */
#include "framework/map/heatmap/SDKHeatMapLayer.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/data/common/BVDBScopedLock.h"
#include "framework/map/base/MapRenderGate.h"
#include "framework/map/gl/GLTexture.h"
#include "framework/map/layer/StraightImage.h"
#include "framework/map/status/RoundedLevel.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVBundle;
using _tavin_vi::CVString;

constexpr int64_t kWorldEdge = 33554432;  // 2^25: the world square is -2^25 .. 2^25
constexpr int kFirstZoom = 3, kLastZoom = 19;
constexpr uint32_t kMaxTileSide = 4096;

// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

// Zoom 18 gives 2^8, which is 256; zoom 3 gives 2^23.
int32_t SDKHeatMapTileSize(int zoom) {
    return zoom < kFirstZoom || zoom > kLastZoom ? 0 : int32_t(1) << (26 - zoom);
}

// Returns false before out is cleared, so the caller keeps its old tiles. At 5000 models it
// returns true with a partial list.
bool SDKHeatMapTiles(int zoom, const CVRect& view, std::vector<CSDKHeatMapLayerDataModel>& out) {
    if (view.IsRectEmpty()) return false;
    const int64_t left = view.left, right = view.right, bottom = view.bottom, top = view.top;
    if (left >= kWorldEdge || right <= -kWorldEdge || bottom >= kWorldEdge || top <= -kWorldEdge) return false;
    out.clear();
    const int64_t size = SDKHeatMapTileSize(zoom);
    if (size == 0) return true;
    const int64_t clippedLeft = std::max(left, -kWorldEdge), clippedRight = std::min(right, kWorldEdge);
    const int64_t clippedBottom = std::max(bottom, -kWorldEdge), clippedTop = std::min(top, kWorldEdge);
    // Snaps the start down to the grid that begins at -2^25. With size 256 and left -100: 33554332
    // / 256 floors to 131071, so the start is -256.
    const int64_t startColumn = -kWorldEdge + size * FloorDiv(clippedLeft + kWorldEdge, size);
    const int64_t startRow = -kWorldEdge + size * FloorDiv(clippedBottom + kWorldEdge, size);
    for (int64_t y = startRow; y < clippedTop; y += size) {
        for (int64_t x = startColumn; x < clippedRight; x += size) {
            if (out.size() >= CSDKHeatMapLayer::kMaxModels) return true;
            CSDKHeatMapLayerDataModel model;
            model.zoom = zoom;
            model.tileWidth = model.tileHeight = int32_t(size);
            model.left = int32_t(x);
            model.bottom = int32_t(y);
            model.right = int32_t(x + size);
            model.top = int32_t(y + size);
            // Each x is a multiple of size, so the division is exact. The index is negative left
            // of the world origin: -256 gives -1.
            model.xIndex = int32_t(x / size);
            model.yIndex = int32_t(y / size);
            char name[48];
            std::snprintf(name, sizeof name, "%d_%d_%d", model.xIndex, model.yIndex, zoom);
            model.name = CVString(name);
            out.push_back(std::move(model));
        }
    }
    return true;
}

// Two buffers only; the third slot is null.
CSDKHeatMapLayer::CSDKHeatMapLayer() {
    modelLock_.Create();
    for (CSDKHeatMapLayerData& buffer : buffers_) buffer.SetOwner(this);
    data_.SetBuffers(&buffers_[0], &buffers_[1], nullptr);
}

CSDKHeatMapLayer::~CSDKHeatMapLayer() {
    for (CSDKHeatMapLayerData& buffer : buffers_) buffer.Reset();
}

void CSDKHeatMapLayer::SetUserPointer(void* pointer) {
    CBaseLayer::SetUserPointer(pointer);
    SetDataCallback(reinterpret_cast<SDKHeatMapTileCallback>(pointer));
}

void CSDKHeatMapLayer::ClearData() {
    {
        CBVDBScopedLock hold(&modelLock_);
        models_.clear();
    }
    MarkForUpdate();
}

// Nothing happens unless CheckUpdate reports a reason. When SDKHeatMapTiles fails, models_ keeps
// its previous tiles, and they are copied into the buffer again.
int CSDKHeatMapLayer::UpdateData(const CMapStatus& status) {
    if (CheckUpdate(status) == 0) return 0;
    ClearUpdateState();
    data_.Lock();
    auto* back = static_cast<CSDKHeatMapLayerData*>(data_.GetBuffer(CDataControl::kBack));
    if (!back) {
        data_.Unlock();
        return 0;
    }
    back->Reset();
    {
        CBVDBScopedLock hold(&modelLock_);
        SDKHeatMapTiles(RoundHalfAwayFromZero(status.fLevel), status.mapRound.GetBoundRect(), models_);
        back->models = models_;
    }
    data_.Unlock();
    data_.Publish();
    return 1;
}

// Example: a 1080 x 1920 window gives (4 * 4 + 8) * (7 + 2), which is 216.
int CSDKHeatMapLayer::TextureBudget(int width, int height) { return (width / 256 * 4 + 8) * (height / 256 + 2); }

int CSDKHeatMapLayer::GetTextureCount() {
    lock_.Lock();
    const int count = textures_.GetCount();
    lock_.Unlock();
    return count;
}

void CSDKHeatMapLayer::ReleaseTiles() {
    std::vector<CVString> keys;
    lock_.Lock();
    // All keys are collected first, so the table is not changed while it is being walked. Deletion
    // happens after the lock is released.
    ForEachRecord(textures_, [&](const CVString& key, tagTextureRecord*) { keys.push_back(key); });
    for (const CVString& key : keys) RetireTexture(key);
    lock_.Unlock();
    DeleteRetiredTextures();
}

int CSDKHeatMapLayer::Draw(const CMapStatus& status, int /*pass*/) {
    if (!IsShown()) return 0;
    int waiting = 0;
    auto* front = static_cast<CSDKHeatMapLayerData*>(data_.AcquireFront(status, &waiting));
    if (!front) return waiting;
    for (const CSDKHeatMapLayerDataModel& model : front->models) DrawModel(model, status);
    const int width = std::abs(status.winRound.right - status.winRound.left);
    const int height = std::abs(status.winRound.bottom - status.winRound.top);
    // Posted on every frame while the count stays over the budget.
    if (GetTextureCount() > TextureBudget(width, height) && mapControl_)
        mapControl_->PostMessage(kTooManyTexturesMessage, 0, 0);
    return waiting;
}

// The callback receives the layer as a CBaseLayer pointer for its handle. The pixels belong to the
// layer once they are returned, so pixels with an out-of-range size are freed here.
tagTextureRecord* CSDKHeatMapLayer::RequestTile(const CSDKHeatMapLayerDataModel& model) {
    if (!callback_) return nullptr;
    CVBundle request, reply;
    request.SetInt(CVString("x"), model.xIndex);
    request.SetInt(CVString("y"), model.yIndex);
    request.SetInt(CVString("zoom"), model.zoom);
    const int code = kRequestCode;
    if (!callback_(&reply, reinterpret_cast<intptr_t>(static_cast<CBaseLayer*>(this)), &code, &request))
        return nullptr;
    auto* pixels = reinterpret_cast<uint8_t*>(reply.GetHandle(CVString("image_data")));
    if (!pixels) return nullptr;
    const int w = reply.GetInt(CVString("image_width")), h = reply.GetInt(CVString("image_height"));
    if (w <= 0 || h <= 0 || uint32_t(w) > kMaxTileSide || uint32_t(h) > kMaxTileSide) {
        _tavin_vi::CVMem::Deallocate(pixels);
        return nullptr;
    }
    tagImageRes image;
    TakeStraightImage(image, pixels, uint32_t(w), uint32_t(h), GetStyleEngine());
    if (!image.pixels || !AddTextureRef(model.name, &image)) return nullptr;
    return CreateTexture(model.name, &image);  // the image frees its pixels when it goes
}

void CSDKHeatMapLayer::DrawModel(const CSDKHeatMapLayerDataModel& model, const CMapStatus& status) {
    tagTextureRecord* record = GetTexture(model.name);
    // A missing or not yet uploaded texture makes the render thread call the tile callback
    // synchronously.
    if (!record || record->texture.name == 0) record = RequestTile(model);
    if (!record || record->texture.name == 0 || record->texWidth == 0 || record->texHeight == 0) return;
    // Level 18 gives 1; level 17 gives 2, so a 256-unit tile draws as 128 pixels.
    const float scale = std::exp2(18.0f - status.fLevel);
    const float w = float(model.tileWidth) / scale, h = float(model.tileHeight) / scale;
    const float tu = float(record->width) / float(record->texWidth);
    const float tv = float(record->height) / float(record->texHeight);
    const float xyz[] = {0, 0, 0, 0, h, 0, w, h, 0, w, 0, 0};
    const float uv[] = {0, tv, 0, 0, tu, 0, tu, tv};
    glPushMatrix();
    glRotatef(status.fOverlooking, 1, 0, 0);
    glRotatef(status.fRotation, 0, 0, 1);
    // Places the tile's lower-left corner relative to the view center, in pixels.
    glTranslatef(float((double(model.left) - status.ptCenter.x) / scale),
                 float((double(model.bottom) - status.ptCenter.y) / scale), 0);
    GLDrawTexturedFan(record->texture.name, xyz, uv, 4, 1.0f);
    glPopMatrix();
}

}  // namespace _tavin_framework
