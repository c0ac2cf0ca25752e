// The map control: one per map view. It owns the view's status, animator and render
// camera, its layers and the order they are drawn in, and the render gate that tells the
// view when frames are needed; all controls share one data thread, the map-data component
// and the style component.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/map/animator/MapStatusAnimator.h"
#include "framework/map/camera/MapCamera.h"
#include "framework/map/control/DrawList.h"
#include "framework/map/control/FrameRateProbe.h"
#include "framework/map/control/MapBaseInterface.h"
#include "framework/map/control/RenderGate.h"
#include "framework/map/status/MapStatusSetter.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vsi/posix/VMsg.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_vi {
class CVHttpClient;
}

namespace _tavin_framework {

class CBaseLayer;
class IVCommonMemCacheInterface;
class IVHttpClientPoolInterface;

// Component "tavin_map_vmap_0", interface "tavin_map_vmap_control"; reference counted, made
// paused. The view layer drives it on the main thread; the shared data thread runs its
// data passes; layers and the animator reach its render gate from either.
//
// Locks, always taken in this order and released in reverse: the shared list lock, the
// data mutex (data passes, layer list changes), the draw mutex (frames), the list mutex
// (the layer list); the render status, the limits and the screenshot rectangle each have
// a lock of their own that is held alone.
class CVMapControl final : public IVMapbaseInterface,
                           public _tavin_vi::CVMsgObserver,
                           private IVMapStatusHost,
                           private IVMapAnimatorHost,
                           private CMapRenderGate::Poster {
public:
    static constexpr const char* kComponentName = "tavin_map_vmap_0";
    static constexpr const char* kInterfaceName = "tavin_map_vmap_control";
    // Engine messages: new data or styles, a screenshot taken.
    static constexpr uint32_t kDataReadyMessage = 65289;
    static constexpr uint32_t kScreenshotMessage = 4000;

    // The registry's factory: the first control (made with the shared components when
    // there is none yet), with a reference added.
    static uint32_t CreateInstance(const _tavin_vi::CVString& interfaceName, IVInterface** out);

    CVMapControl();
    ~CVMapControl() override;
    CVMapControl(const CVMapControl&) = delete;
    CVMapControl& operator=(const CVMapControl&) = delete;

    // IVInterface.
    uint32_t QueryInterface(const _tavin_vi::CVString& name, IVInterface** out) override;
    int Release() override;
    int AddRef() override;

    // Life cycle.
    int Init(const _tavin_vi::CVBundle& params) override;
    int Draw() override;
    void OnPause() override;
    int OnResume() override;
    int OnBackground() override;
    void OnForeground() override;
    void ReleaseGLResources() override;
    int GetKind() override { return kind_; }

    // Status.
    int SetMapStatus(CMapStatus& status, int animationType, int animationMs) override;
    CMapStatus GetMapStatus() override { return current_; }
    CMapStatus GetRenderMapStatus() override;
    void SetMapStatusLimits(const MapStatusLimits& limits) override;
    MapStatusLimits GetMapStatusLimits() override;
    void MoveByScreenPoints(uint64_t from, uint64_t to, int animation, int tag, int allControls) override;
    float GetLevelToFitPoints(uint64_t p1, uint64_t p2) override;
    float GetLevelToFitPointsF(uint64_t p1, uint64_t p2) override;
    float GetZoomToBound(uint64_t p1, uint64_t p2, int screenWidth, int screenHeight) override;
    void SetUserOption(int value) override { userOption_ = value; }
    int GetUserOption() override { return userOption_; }

    // Layers.
    LayerHandle AddLayer(void* hook, int updateFlags, int refreshMs, const _tavin_vi::CVString& name) override;
    void SetLayerVisible(LayerHandle layer, int show) override;
    int GetLayerVisible(LayerHandle layer) override;
    void SetLayerDataFlag(LayerHandle layer, int value) override;
    void UpdateLayer(LayerHandle layer) override;
    void UpdateAllLayers() override;
    int SwapLayerOrder(LayerHandle a, LayerHandle b) override;
    int RemoveLayer(LayerHandle layer) override;
    void ClearLayer(LayerHandle layer) override;
    int GetLayerIndex(LayerHandle layer) override;
    LayerHandle FindLayerByName(const _tavin_vi::CVString& name) override;
    int GetLayerIndexByName(const _tavin_vi::CVString& name) override;
    int64_t PassLayerData(LayerHandle layer, int64_t a, int64_t b, int64_t c) override;
    void ReleaseLayerCache(LayerHandle layer) override;
    void SetLayerUpdate(LayerHandle layer, int flags, int refreshMs) override;

    int PickObjectsAtPoint(LayerHandle layer, const CVPoint* screenPoint, _tavin_vi::CVBundle& out,
                           int tolerance) override;
    int MouseEvent(int type, int x, int y) override;

    int SetMapMode(int mode) override;
    int GetMapMode() override { return mapMode_; }
    void SetScene(int scene) override;
    int GetScene() override { return scene_; }
    void SetLimitMode(int mode) override { limitMode_.store(mode); }

    int ScrPtToGeoPoint(uint64_t screenPoint, _tavin_vi::_VDPoint* out) override;
    int PlanePointToScreen(uint64_t planePoint, CVPoint* out) override;
    int GeoPointToScrPt(double x, double y, _tavin_vi::_VPointF3* out) override;

    void RequestScreenshot(const _tavin_vi::CVString& request, const _tavin_vi::CVBundle* rect) override;
    const uint8_t* GetScreenshotBuffer() override { return screenshot_; }

    int IsAnimationRunning() override { return animator_.IsRunning(); }
    void StopAnimation() override { animator_.Stop(); }
    CMapCamera* GetRenderCamera() override { return &camera_; }
    IVMapbaseInterface* CreateMapControl() override;
    int PostMessage(uint32_t id, uint32_t wparam, int64_t lparam) override;
    unsigned GetFrameTexture(FrameTexture which) override { return frameTextures_[int(which)]; }
    void ClearSDKHeatMap() override;
    void ShowSatelliteMap(int on, int drawVectors) override;
    void ShowTrafficMap(int on) override;
    void ShowHeatMap(int on, uint32_t type, const _tavin_vi::CVString* userId) override;
    int ShowPreTrafficMap(int weekday, int hour) override;
    int AddGroundData(const _tavin_vi::CVBundle& bundle) override;
    int UpdateGroundData(const _tavin_vi::CVBundle& bundle) override;
    int RemoveGroundData(const _tavin_vi::CVBundle& bundle) override;
    int AddOfflineCities(int id) override;
    int SetOfflineReportInterval(int ms) override;
    int StartOfflineDownload(int id, int flag, int value) override;
    int PauseOfflineDownload(int id, int flag, int value) override;
    int UpdateOfflineCity(int id, int flag) override;
    int RemoveOfflineCity(int id, int flag) override;
    int ImportOfflineFiles(int sourceFlag, int deleteFlag) override;
    int SelectTrafficCity(int id) override;
    int ClearDatasetCache(int kind) override;
    int GetDatasetCacheSize(int kind) override;
    int DatasetCommandAll() override;
    int CloseDatasetStores() override;
    int ReopenDatasetStores() override;
    int GetOfflineRecords(_tavin_vi::CVBundle& out) override;
    int GetOfflineRecord(int id, _tavin_vi::CVBundle& out) override;
    int GetDownloadableCities(_tavin_vi::CVBundle& out) override;
    int GetCityTree(const _tavin_vi::CVString& key, _tavin_vi::CVBundle& out) override;
    int GetCurrentCity(_tavin_vi::CVBundle& io) override;
    int SubmitViewBound(const _tavin_vi::CVBundle& params) override;
    void SendUsageStatistics() override;
    // The usage report's address on a host ("http://host[:port]"); false without a host.
    static bool UsageReportUrl(const _tavin_vi::CVString& host, IVCommonMemCacheInterface* cache,
                               _tavin_vi::CVString& out);
    void ApplyCamera(const CMapStatus& status) override;
    void EndCamera() override;

    // The observer of message 65289: new data marks the layers it concerns, new styles
    // replace the GL resources. 0, so that every control and the map views hear it.
    int Update(void* sender, uint32_t msgId, int64_t wparam, int64_t lparam) override;

    // One data pass of the shared data thread, under the shared list lock: the shown
    // layers refill for the last frame's status (status is the thread's scratch copy);
    // frame requests and the idle notice follow. True when the control was quiet.
    bool RunDataPass(CMapStatus& status, bool haveDataEngine);

    // The tick the render gate, the activity times and the probe read (tests move one).
    void SetTickClock(const CVTickClock& clock);

private:
    // A ground operation on the bundle's listed ground layer; 0 when there is none (and the
    // bundle's pixels freed when it hands any over).
    template <class Operation>
    int OnGroundLayer(const _tavin_vi::CVBundle& bundle, bool takesPixels, Operation operation);
    // IVMapStatusHost and IVMapAnimatorHost.
    CMapStatus& GetCurrentStatus() override { return current_; }
    void StartAnimation(const CMapStatus& from, const CMapStatus& to, int ms) override;
    void FlingAnimation(const CMapStatus& current, int animation, int tag, int mapMode, double fromX, double fromY,
                        double toX, double toY) override;
    void PostStatusChanged() override;
    void ForceDataPass() override { dataPassForced_.store(1); }
    int GetFrameRateProbeStep() override { return probe_.GetStep(); }
    void StartFrameRateProbe() override { probe_.Start(clock_->Now()); }
    void MarkActivity() override { lastActivity_.store(clock_->Now()); }
    bool UnprojectToPlane(float sx, float sy, float& x, float& y) override;
    void SetMapStatus(const CMapStatus& status, int animate, int ms, int flag) override;
    void PostEngineMessage(uint32_t id, int64_t wparam, int64_t lparam) override;
    // CMapRenderGate::Poster: message 39 to the map view.
    int PostDrawNotice(uint32_t wparam, int64_t lparam) override;

    // Layer list, under the list mutex.
    CBaseLayer* FindListed(LayerHandle handle) const;
    int IndexOf(const CBaseLayer* layer) const;
    void KeepHandle(CBaseLayer* layer, const _tavin_vi::CVString& name);
    void ForgetHandle(const CBaseLayer* layer);
    template <class Visit>
    void ForEachLayer(Visit visit) const {
        for (auto* node = layers_.GetHeadPosition(); node; node = node->pNext) visit(node->data);
    }
    // Marks a layer (may be null) for a refill when it is shown.
    static void MarkShown(CBaseLayer* layer);
    // The five kept layers: base map, POI, traffic, traffic events, heat map.
    template <class Visit>
    void ForEachKeptLayer(Visit visit) const {
        for (CBaseLayer* layer : {baseMap_, poi_, traffic_, trafficEvent_, heatMap_})
            if (layer) visit(layer);
    }
    // A frame request that sets the draw-request latch when it went out.
    void RequestFrameLatched(int64_t lparam);
    void CreateNetworkComponents();
    void ReleaseNetworkComponents();
    // New styles arrived: they replace the old ones while no data pass runs, and every GL
    // object made from the old ones goes.
    void SwapLoadedStyles();

    // Frame drawing.
    void MakeFrameTextures();
    void UpdateRenderStatus();
    void DrawSkyBand();
    void TakeScreenshot();
    void ReleaseFrameTextures();
    // Another live control's animation runs (picks and touches wait for it); its flag.
    int OtherControlAnimating();

    std::atomic<int> references_{0};

    CMapStatus current_;  // main thread
    // The status of the last frame, read by the data thread: the render thread writes it
    // whole under its lock and the data thread copies it whole under the same lock.
    CMapStatus renderStatus_;
    mutable _tavin_vi::CVMutex renderStatusLock_;
    // The current status the render status was last made from (render thread).
    CMapStatus renderSource_;
    bool renderSourceValid_ = false;
    CMapStatus frameStatus_;  // the status handed to the layers this frame

    // Frame textures, by FrameTexture.
    unsigned frameTextures_[kFrameTextureCount] = {};
    unsigned skyTextures_[2] = {};  // the second for scene 3
    unsigned skyTextureHeight_ = 0;
    unsigned skyBand_ = 0;

    CBaseLayer* baseMap_ = nullptr;       // "map"
    CBaseLayer* poi_ = nullptr;           // "mappoi"
    CBaseLayer* traffic_ = nullptr;       // "its"
    CBaseLayer* trafficEvent_ = nullptr;  // "itsevent"
    CBaseLayer* heatMap_ = nullptr;       // "heatmap"
    CBaseLayer* sdkHeatMap_ = nullptr;    // "tile"
    _tavin_vi::CVList<CBaseLayer*, CBaseLayer*> layers_;
    CDrawList drawList_;

    _tavin_vi::CVMutex dataMutex_;
    _tavin_vi::CVMutex drawMutex_;
    _tavin_vi::CVMutex listMutex_;

    std::atomic<int> paused_{1};
    std::atomic<int> dataChanged_{0};
    std::atomic<int> layersAnimating_{0};
    std::atomic<int> dataPassForced_{0};
    std::atomic<int> drawRequestLatch_{0};
    int kind_ = 2;

    const CVTickClock* clock_;
    CMapStatusAnimator animator_;

    _tavin_vi::CVString screenshotRequest_;  // main thread; empty: none
    struct {
        int x = 0, y = 0, width = 0, height = 0;
    } screenshotRect_;  // under its lock
    _tavin_vi::CVMutex screenshotLock_;
    uint8_t* screenshot_ = nullptr;

    // The last activity after a pause or an idle notice: long past.
    static constexpr uint32_t kNoActivity = 0xFFFFFFFF;
    std::atomic<uint32_t> lastActivity_{0};
    std::atomic<int> idleNoticeSent_{0};

    IVHttpClientPoolInterface* httpClientPool_ = nullptr;
    _tavin_vi::CVHttpClient* httpClient_ = nullptr;
    IVCommonMemCacheInterface* memCache_ = nullptr;
    std::atomic<int> initialised_{0};

    int userOption_ = 1;
    CMapStatus savedStatus_;  // restored on entering map mode 1
    int scene_ = 1;
    int mapMode_ = 1;
    std::atomic<int> limitMode_{1};
    int pickedType_ = 0;
    uint32_t heatMapType_ = 0;  // the heat-map type last switched to
    CFrameRateProbe probe_;

    MapStatusLimits limits_;
    mutable _tavin_vi::CVMutex limitsLock_;
    CMapCamera camera_;
    int secondControl_ = 0;  // made by CreateMapControl
    std::atomic<int> skipSdkHeatMapReleaseOnce_{0};
    CMapRenderGate renderGate_;
};

}  // namespace _tavin_framework
