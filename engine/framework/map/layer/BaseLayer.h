// The base of every map layer: reference counting, the show switch, name and flag, the
// update rule that tells the data thread when to reload, the data hand-over, and the
// reference-counted caches of GL textures and vertex buffers that a layer's drawing
// objects share.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/map/base/TickClock.h"
#include "framework/map/base/VGeometry.h"
#include "framework/map/layer/DataControl.h"
#include "framework/map/layer/LayerCacheRecords.h"
#include "framework/map/status/MapStatus.h"
#include "framework/map/style/StyleInterface.h"
#include "vi/vos/VBundle.h"
#include "vi/vos/VInterface.h"
#include "vi/vos/vbase/VMapSimple.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

class IVMapDataengineInterface;
class CMapCamera;
class IVMapRenderGate;

// CheckUpdate and UpdateData run on the map control's data thread; Draw, the GL uploads
// and the sweep on the render thread. The caches are shared by both and every cache
// operation holds the layer's lock; a record's GL object is deleted only by the sweep,
// after its count reached 0, so a record released on the data thread stays drawable
// until the buffer that used it has left the front.
class CBaseLayer : public IVInterface {
public:
    // Update rule bits.
    static constexpr uint32_t kReloadOnBoundChange = 2;
    static constexpr uint32_t kReloadAtRest = 4;
    static constexpr uint32_t kReloadPeriodically = 8;
    // CheckUpdate results besides the rule bits: forced reload, and new data waiting.
    static constexpr uint32_t kForcedReload = 1;
    static constexpr uint32_t kDataWaiting = 16;

    CBaseLayer();
    virtual ~CBaseLayer();
    CBaseLayer(const CBaseLayer&) = delete;
    CBaseLayer& operator=(const CBaseLayer&) = delete;

    // A concrete layer answers its own interface name and counts its references.
    uint32_t QueryInterface(const _tavin_vi::CVString& name, IVInterface** out) override;
    int Release() override;
    int AddRef() override;

    // Render thread: draws a pass of the front buffer; 1 while published data still waits
    // to be swapped in (the control then keeps rendering frames).
    virtual int Draw(const CMapStatus& status, int pass) = 0;
    // Data thread: refills the layer for status; non-zero when it published or changed data.
    virtual int UpdateData(const CMapStatus& status) = 0;
    // Why the layer should reload now: kForcedReload, a rule bit, kDataWaiting, or 0.
    virtual uint32_t CheckUpdate(const CMapStatus& status);
    // Values the map control passes through to the layer.
    virtual int64_t PassData(int64_t a, int64_t b, int64_t c) = 0;
    // Fills out with what lies at point within tolerance; non-zero when something does.
    virtual int Pick(_tavin_vi::CVBundle& out, const CVPoint& point, int tolerance) = 0;
    // Drops the layer's data and GL objects and forces a reload.
    virtual void ClearData() = 0;
    virtual void MouseEvent(int type, int x, int y);
    // The SDK heat-map tile layer drops its tiles and their textures; other layers have none.
    virtual void ReleaseTiles() {}
    virtual void SetShow(uint32_t shown) { shown_.store(shown); }
    // The map control's layer creation hands its first argument here.
    virtual void SetUserPointer(void* pointer);
    virtual void SetFlag(uint32_t flag) { flag_.store(flag); }
    virtual uint32_t GetFlag() const { return flag_.load(); }
    virtual void SetName(const _tavin_vi::CVString& name);
    virtual _tavin_vi::CVString GetName() const;
    // Keeps the camera and hands it to the layer's three data buffers.
    virtual void SetCamera(CMapCamera* camera);
    virtual void SetMapControl(IVMapRenderGate* control);

    // The rule's bits and the refresh period: "map" 6 / 500 ms, "its" and "itsevent"
    // 10 / 180000 ms, "mappoi" 4 / 100 ms, "ground" 0 / 0.
    void SetUpdateRule(uint32_t flags, uint32_t refreshMs);
    // Marks the layer for a forced reload (the map control's update mark, a layer's clear).
    void MarkForUpdate() { updateState_.store(kForcedReload); }
    // The layer's UpdateData clears the state when it has acted on it.
    void ClearUpdateState() { updateState_.store(0); }
    uint32_t GetUpdateState() const { return updateState_.load(); }
    uint32_t IsShown() const { return shown_.load(); }
    void SetStyle(IVStyleInterface* style) { style_ = style; }
    // The style engine the layer's draw objects ask for styles and images; may be null.
    IVStyleInterface* GetStyleEngine() const { return style_; }
    void SetDataEngine(IVMapDataengineInterface* engine) { dataEngine_ = engine; }
    void SetTickClock(const CVTickClock& clock) { clock_ = &clock; }
    const CVTickClock& GetTickClock() const { return *clock_; }
    CDataControl& GetDataControl() { return data_; }

    // Texture cache. An empty key or a missing source gives null without locking. A record
    // starts with one user; the last release leaves it for the next sweep.
    // Adds a user of key, or stores image's sizes under key with one user.
    tagTextureRecord* AddTextureRef(const _tavin_vi::CVString& key, const tagImageRes* image);
    // As AddTextureRef for a label: sized from its text (text, or the key without one;
    // provisional until CreateLabelTexture) or loaded from its named image.
    tagTextureRecord* AddLabelTextureRef(const _tavin_vi::CVString& key, tagLabelStyle* style,
                                         const _tavin_vi::CVString* text);
    // Render thread: uploads image into key's record; the record when it has a GL name.
    tagTextureRecord* CreateTexture(const _tavin_vi::CVString& key, const tagImageRes* image);
    // Render thread: draws the label's text (or loads its image) into key's record, sizes
    // in logical pixels; null when an upload left no GL name.
    tagTextureRecord* CreateLabelTexture(const _tavin_vi::CVString& key, tagLabelStyle* style,
                                         const _tavin_vi::CVString* text);
    // The record while it has users, else null.
    tagTextureRecord* GetTexture(const _tavin_vi::CVString& key);
    // The image size of key's record, read under the lock (the render thread may be
    // uploading it); false when there is no record with users.
    bool GetTextureSize(const _tavin_vi::CVString& key, uint32_t* width, uint32_t* height);
    // One user fewer, never below 0.
    void ReleaseTexture(const _tavin_vi::CVString& key);

    // Vertex-buffer cache: a GL buffer filled once with bytes of data, by key; 0 for an
    // empty key or no bytes.
    uint32_t GetOrCreateVertexBuffer(const _tavin_vi::CVString& key, const void* data, uint32_t bytes);
    uint32_t GetVertexBuffer(const _tavin_vi::CVString& key);
    void ReleaseVertexBuffer(const _tavin_vi::CVString& key);

    // Moves key's record to the retired table with one user fewer: it is deleted by the
    // next DeleteRetiredTextures whatever its users (the ground layer's retired images).
    void RetireTexture(const _tavin_vi::CVString& key);
    // Render thread: deletes every retired record and its GL texture.
    void DeleteRetiredTextures();
    bool HasRetiredTextures();

    // Render thread: deletes the GL objects of records without users and the records.
    void SweepGLCache();
    // After the GL context is gone: every record forgets its GL name; nothing is deleted.
    void ForgetGLNames();

protected:
    CDataControl data_;
    _tavin_vi::CVMutex lock_;  // guards the three tables
    _tavin_vi::CVMapStringToPtr textures_{10};
    // Records retired by the ground layer wait here until its Draw deletes them; the sweep
    // deletes those without users.
    _tavin_vi::CVMapStringToPtr retiredTextures_{10};
    _tavin_vi::CVMapStringToPtr buffers_{10};
    uint32_t retiredSerial_ = 0;  // under lock_
    IVStyleInterface* style_ = nullptr;
    IVMapDataengineInterface* dataEngine_ = nullptr;
    CMapCamera* camera_ = nullptr;
    IVMapRenderGate* mapControl_ = nullptr;

private:
    tagTextureRecord* FindTexture(const _tavin_vi::CVString& key);
    static bool UploadImage(tagTextureRecord& record, const tagImageRes& image);

    std::atomic<uint32_t> updateFlags_{0};
    std::atomic<uint32_t> shown_{1};
    std::atomic<uint32_t> updateState_{0};
    CMapStatus lastStatus_;    // data thread
    std::atomic<uint32_t> refreshMs_{0};
    uint32_t timerStart_ = 0;  // data thread; 0 = no period running
    _tavin_vi::CVString name_;  // set when the control adds the layer
    std::atomic<uint32_t> flag_{1};
    const CVTickClock* clock_;
};

}  // namespace _tavin_framework
