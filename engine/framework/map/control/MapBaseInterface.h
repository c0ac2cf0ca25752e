// What the map view layer asks of a map control: its life cycle, frames, status, layers,
// picking and messages. CVMapControl is the engine's one implementation.
#pragma once

#include <cstdint>

#include "framework/map/base/VGeometry.h"
#include "framework/map/status/MapStatus.h"
#include "framework/map/status/MapStatusLimits.h"
#include "vi/com/util/spatial/ComplexPt.h"
#include "vi/vos/VBundle.h"
#include "vi/vos/VInterface.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

class CMapCamera;

// A layer as the view layer holds it: the layer's address as a number. Operations accept
// only layers of the control's list; kPoiLayerHandle names the control's POI layer where
// an operation says so, kAllLayers every layer.
using LayerHandle = intptr_t;
constexpr LayerHandle kNoLayer = -1;
constexpr LayerHandle kAllLayers = -1;
constexpr LayerHandle kPoiLayerHandle = 4;

// Called on the main thread (the thread of the view's GL context).
class IVMapbaseInterface : public IVInterface {
public:
    // Data folders, view size, density and cache limits; the engine's result, kept from
    // the first initialisation of the process.
    virtual int Init(const _tavin_vi::CVBundle& params) = 0;
    // One frame inside a frame the camera has begun; non-zero: draw again.
    virtual int Draw() = 0;
    virtual void OnPause() = 0;
    // Unpauses, starts the data thread, asks for a frame; the frame request's result.
    virtual int OnResume() = 0;
    // 1 (and nothing done) while an offline download runs; else parks the engine's
    // workers and 0.
    virtual int OnBackground() = 0;
    virtual void OnForeground() = 0;
    // Drops every GL object of the control and its layers.
    virtual void ReleaseGLResources() = 0;
    virtual int GetKind() = 0;

    // Status (in points of the view; limits per map mode).
    virtual int SetMapStatus(CMapStatus& status, int animationType, int animationMs) = 0;
    virtual CMapStatus GetMapStatus() = 0;
    // The status of the last frame, with its visible ground quadrangle.
    virtual CMapStatus GetRenderMapStatus() = 0;
    virtual void SetMapStatusLimits(const MapStatusLimits& limits) = 0;
    virtual MapStatusLimits GetMapStatusLimits() = 0;
    // Packed screen points (x low, y high 32 bits); allControls: every live control pans.
    virtual void MoveByScreenPoints(uint64_t from, uint64_t to, int animation, int tag, int allControls) = 0;
    virtual float GetLevelToFitPoints(uint64_t p1, uint64_t p2) = 0;
    virtual float GetLevelToFitPointsF(uint64_t p1, uint64_t p2) = 0;
    virtual float GetZoomToBound(uint64_t p1, uint64_t p2, int screenWidth, int screenHeight) = 0;
    virtual void SetUserOption(int value) = 0;
    virtual int GetUserOption() = 0;

    // Layers.
    virtual LayerHandle AddLayer(void* hook, int updateFlags, int refreshMs, const _tavin_vi::CVString& name) = 0;
    virtual void SetLayerVisible(LayerHandle layer, int show) = 0;
    virtual int GetLayerVisible(LayerHandle layer) = 0;
    virtual void SetLayerDataFlag(LayerHandle layer, int value) = 0;
    virtual void UpdateLayer(LayerHandle layer) = 0;
    virtual void UpdateAllLayers() = 0;
    virtual int SwapLayerOrder(LayerHandle a, LayerHandle b) = 0;
    virtual int RemoveLayer(LayerHandle layer) = 0;
    virtual void ClearLayer(LayerHandle layer) = 0;
    virtual int GetLayerIndex(LayerHandle layer) = 0;
    virtual LayerHandle FindLayerByName(const _tavin_vi::CVString& name) = 0;
    virtual int GetLayerIndexByName(const _tavin_vi::CVString& name) = 0;
    virtual int64_t PassLayerData(LayerHandle layer, int64_t a, int64_t b, int64_t c) = 0;
    virtual void ReleaseLayerCache(LayerHandle layer) = 0;
    virtual void SetLayerUpdate(LayerHandle layer, int flags, int refreshMs) = 0;

    // Picking and touches.
    virtual int PickObjectsAtPoint(LayerHandle layer, const CVPoint* screenPoint, _tavin_vi::CVBundle& out,
                                   int tolerance) = 0;
    virtual int MouseEvent(int type, int x, int y) = 0;

    virtual int SetMapMode(int mode) = 0;
    virtual int GetMapMode() = 0;
    virtual void SetScene(int scene) = 0;
    virtual int GetScene() = 0;
    virtual void SetLimitMode(int mode) = 0;

    // Conversions between the screen and the plane, through the render camera.
    virtual int ScrPtToGeoPoint(uint64_t screenPoint, _tavin_vi::_VDPoint* out) = 0;
    virtual int PlanePointToScreen(uint64_t planePoint, CVPoint* out) = 0;
    virtual int GeoPointToScrPt(double x, double y, _tavin_vi::_VPointF3* out) = 0;

    // A read-back of the next frame; message 4000 says when it is there.
    virtual void RequestScreenshot(const _tavin_vi::CVString& request, const _tavin_vi::CVBundle* rect) = 0;
    virtual const uint8_t* GetScreenshotBuffer() = 0;

    virtual int IsAnimationRunning() = 0;
    virtual void StopAnimation() = 0;
    virtual CMapCamera* GetRenderCamera() = 0;
    // A further control for another map view, sharing the engine; the caller initialises it.
    virtual IVMapbaseInterface* CreateMapControl() = 0;
    // The control's message hub: 39 frame requests, 65289/11 new map data.
    virtual int PostMessage(uint32_t id, uint32_t wparam, int64_t lparam) = 0;
    virtual void ClearSDKHeatMap() = 0;
    // Satellite images (on) or the vector map, below level 21 only: the limits become the
    // satellite range or the map mode's, and the base-map and POI layers switch (drawVectors:
    // lines, roads and regions over the images).
    virtual void ShowSatelliteMap(int on, int drawVectors) = 0;
    // Shows or hides the heat-map layer; shown with a heat-map type other than the last
    // one, the data component switches type (and user id, when given) and the layer clears.
    virtual void ShowHeatMap(int on, uint32_t type, const _tavin_vi::CVString* userId) = 0;
    // Shows or hides the traffic and traffic-event layers together; a change to shown
    // marks the next traffic request as the first since traffic was switched on.
    virtual void ShowTrafficMap(int on) = 0;
    // Predicted traffic of a weekday and hour (both 0: real-time): the traffic store and
    // layer start afresh. 0 without a traffic layer.
    virtual int ShowPreTrafficMap(int weekday, int hour) = 0;
    // Ground overlays: the bundle's "groundaddr" names the ground layer (one of the control's
    // listed "ground" layers), which gets the whole bundle. The layer's result; 0 when the
    // handle names no such layer (the pixels of an add's or update's "imgdata" are then freed here).
    virtual int AddGroundData(const _tavin_vi::CVBundle& bundle) = 0;
    virtual int UpdateGroundData(const _tavin_vi::CVBundle& bundle) = 0;
    virtual int RemoveGroundData(const _tavin_vi::CVBundle& bundle) = 0;
    // Offline city downloads and the data stores, forwarded to the map-data component;
    // each answers 0 when there is none. flag picks the "by kind" form of a command
    // (value the kind). Dataset kinds: 1 vector map, 2 satellite, 3 traffic, 6 heat map.
    virtual int AddOfflineCities(int id) = 0;
    virtual int SetOfflineReportInterval(int ms) = 0;
    virtual int StartOfflineDownload(int id, int flag, int value) = 0;
    virtual int PauseOfflineDownload(int id, int flag, int value) = 0;
    virtual int UpdateOfflineCity(int id, int flag) = 0;
    // flag: every city download goes, else the cities below the record id.
    virtual int RemoveOfflineCity(int id, int flag) = 0;
    virtual int ImportOfflineFiles(int sourceFlag, int deleteFlag) = 0;
    virtual int SelectTrafficCity(int id) = 0;
    // Empties a dataset's stores: 1 also for an unknown kind.
    virtual int ClearDatasetCache(int kind) = 0;
    // The size of a dataset's disk store; 0 for an unknown kind.
    virtual int GetDatasetCacheSize(int kind) = 0;
    // Commits the stores of every dataset; non-zero when any committed.
    virtual int DatasetCommandAll() = 0;
    // Closes the disk stores of the traffic, satellite and vector-map datasets (1), and opens
    // them again (1 when any opened).
    virtual int CloseDatasetStores() = 0;
    virtual int ReopenDatasetStores() = 0;
    // The offline cities as bundles: "records", an array with one bundle per city ("id",
    // "status", "up", "name", "size", "x", "y", "dataset", "pinyin", "ratio", "cty", "lev",
    // "svr_size"). 1, or 0 with out untouched when the data component gave no list.
    virtual int GetOfflineRecords(_tavin_vi::CVBundle& out) = 0;
    // One offline city ("id", "status", "up", "name", "size", "x", "y", "ver", "pinyin",
    // "ratio", "cty", "lev", "headchar"): 1, or 0 with out untouched for an unknown id.
    virtual int GetOfflineRecord(int id, _tavin_vi::CVBundle& out) = 0;
    // "cities", the cities offered for download ("id", "name", "size", "dataset", "cty"): 1,
    // or 0 with out untouched.
    virtual int GetDownloadableCities(_tavin_vi::CVBundle& out) = 0;
    // "cities", the directory's records matching key (every top-level record for an empty
    // key) with "pinyin" too, and a province's cities under "child": 1, or 0 with out untouched.
    virtual int GetCityTree(const _tavin_vi::CVString& key, _tavin_vi::CVBundle& out) = 0;
    // The city under the view's centre: io's "querytype" ("map", "sat" or "its") picks the
    // data; found: "code", "name" (and "level" for "map"), "rst" 0 and 1; else "rst" -1 and 0.
    virtual int GetCurrentCity(_tavin_vi::CVBundle& io) = 0;
    // Hands the params, with the bounds of the current view's ground ("left", "top",
    // "right", "bottom"), to the data component's heat-map city test; its answer.
    virtual int SubmitViewBound(const _tavin_vi::CVBundle& params) = 0;
    // One usage report to the configured report host; nothing without one.
    virtual void SendUsageStatistics() = 0;
    // Pushes the camera's screen-space transform (pixels around the view centre) for
    // drawing over the map; EndCamera pops it. The status is not read.
    virtual void ApplyCamera(const CMapStatus& status) = 0;
    virtual void EndCamera() = 0;

protected:
    ~IVMapbaseInterface() = default;
};

}  // namespace _tavin_framework
