// The one object that ties the engine's map controls to the GL map views of the process:
// it makes the first control and initialises every control, keeps the list of live map
// views, paces their frames with one display link, passes life-cycle calls on, and relays
// the engine messages the views care about as a notification on the SDK's centre.
#pragma once

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>

#include <cstdint>
#include <vector>

#include "framework/map/control/MapBaseInterface.h"
#include "vi/vos/VBundle.h"
#include "vi/vos/vsi/posix/VMsg.h"

namespace sdk {

class MapView;

// The notification the message observer posts: its sender is the control that posted the
// engine message; _MsgParam_t::of reads the rest from its user info.
inline constexpr const char* kTVQBasemapEngineMessage = "tvq_basemap_engine_message";

struct _MsgParam_t {
    void* ptr = nullptr;  // the map control that posted the message
    uint32_t msgId = 0;
    uint32_t wparam = 0;
    int32_t lparam = 0;

    foundation::Value userInfo() const;
    static _MsgParam_t of(const foundation::Notification& notification);
};

// Relays engine messages 39 (drawing state), 41 (status changed), 999 (heat map to clean),
// 65289 (data and styles) and 65299 to the map views. It lets 65289 go on to later
// observers and keeps the others.
class QXMapMsgObserver : public _tavin_vi::CVMsgObserver {
public:
    static constexpr uint32_t kRelayed[] = {39, 65289, 65299, 41, 999};

    QXMapMsgObserver();
    ~QXMapMsgObserver() override;
    QXMapMsgObserver(const QXMapMsgObserver&) = delete;
    QXMapMsgObserver& operator=(const QXMapMsgObserver&) = delete;

    int Update(void* sender, uint32_t msgId, int64_t wparam, int64_t lparam) override;
};

// Main thread only; lives for the process. The list holds the views without owning them:
// a view leaves it when deleted (MapView::deleteMapView, also run when the view goes).
class QXMapViewManager {
public:
    static QXMapViewManager& sharedInstance();

    // The data folders, screen size, density and cache limits every control starts with.
    static _tavin_vi::CVBundle initBundle();

    // Registers the style engine's and the map control's components, makes and initialises
    // the first control, the message observer and the frame pacing. Null when the control
    // cannot be made.
    _tavin_framework::IVMapbaseInterface* creatFirstMapControl();
    // Initialises the first control and keeps the data folders out of backups.
    void initResources();
    // The view's control: the one it has, else a further control made from the first
    // listed view's (initialised like the first), else the first control. The view is listed.
    _tavin_framework::IVMapbaseInterface* getCMapControlWithMapView(MapView& view);
    _tavin_framework::IVMapbaseInterface* getFirstCMapControl() const { return firstMapControl_; }

    bool addMapViewInManager(MapView& view);
    bool removeMapViewInManager(MapView& view);
    const std::vector<MapView*>& getmapViewList() const { return mapViewList_; }

    // One display link for all views: started unless in the background or already running.
    void drawStart();
    // Stops the link unless two or more views are listed, the application is in the
    // foreground and one of them still draws.
    void drawStop();
    // The display link's tick: every listed view draws, unless in the background; with no
    // listed view on screen the link stops.
    void dramMapViews();
    bool hasDisplayLink() const { return displayLink_.isValid(); }

    void OnPause();
    void OnResume();
    void OnForeground();
    void OnBackground();
    // Pauses every view's control in the background, resumes them in the foreground.
    void setIsBackGround(bool background);
    bool isBackGround() const { return isBackGround_; }

    // Display-link ticks per frame (1 or 2 on the oldest devices) and the refresh count
    // kept with it.
    int64_t animationFrameInterval() const { return animationFrameInterval_; }
    int64_t refreshMaxCount() const { return refreshMaxCount_; }
    static constexpr double kDisplayRefreshSeconds = 1.0 / 60;

private:
    QXMapViewManager() = default;
    void initMapDrawFreshParam();
    template <class Call>
    void forEachController(Call call);

    _tavin_framework::IVMapbaseInterface* firstMapControl_ = nullptr;
    QXMapMsgObserver* mapMsgObserver_ = nullptr;  // made once, kept for the process
    bool isBackGround_ = false;
    std::vector<MapView*> mapViewList_;
    foundation::Timer displayLink_;
    int64_t animationFrameInterval_ = 1;
    int64_t refreshMaxCount_ = 3;
};

}  // namespace sdk
