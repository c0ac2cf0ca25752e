// The synthetic city on screen the whole way: the stand-in map server on loopback, the
// engine's own query component and style engine on the city's style pack, a map control
// with the base-map layer, and an offscreen GL target. The calling thread plays both the
// main thread (frames, engine messages) and the data thread (the layer's data steps), so
// it decides when each runs. For the tests and the base-map bench; there only when the
// map server and the pack tool are built.
#pragma once

#include "PackFixtures.h"

#if PACKGEN_AVAILABLE && __has_include(<map_server/MapServer.h>)
#define CITY_STAGE_AVAILABLE 1

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <testkit/Patience.h>

#include "MapTestSupport.h"
#include "QueryTestSupport.h"
#include "framework/data/query/BVDEQuery.h"
#include "framework/map/base/DisplayDensity.h"
#include "framework/map/basemap/GridLayer.h"
#include "framework/map/control/MapControl.h"
#include "framework/map/control/MapControlShared.h"
#include "map_server/ConfigDocuments.h"
#include "gpu/Framebuffer.h"
#include "gpu/GlesContext.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/vsi/posix/VThreadControl.h"

namespace maptest {

class CityStage {
    using CVString = _tavin_vi::CVString;
    using CVMapControl = _tavin_framework::CVMapControl;
    using CMapStatus = _tavin_framework::CMapStatus;

public:
    // With dataThread, the control's own data thread runs the layer's data steps. With
    // cityDirectory, the server's city directory is in place from the start (what says where
    // there is satellite imagery).
    explicit CityStage(bool dataThread = false, bool cityDirectory = false)
        : cityDirectory_(cityDirectory), parked_(!dataThread) {}

    // The town's centre.
    static constexpr double kTownX = datatest::kTownX;
    static constexpr double kTownY = datatest::kTownY;
    // Longer than new buildings take to rise.
    static constexpr uint32_t kRiseDoneMs = 1000;
    // The data thread's pace while it is idle.
    static constexpr uint32_t kDataStepMs = 100;

    // False when any part cannot start; Error() says which.
    bool Open(int width, int height) {
        if (!datatest::QueryEngineStarted()) return Fail("engine");
        // What the control and the data engine create by name; the control adds its own
        // query component and style engine.
        _tavin_vi::CVComServer::InitComServer();
        _tavin_vi::V_RegisterDataStorage();
        using _tavin_vi::CVComServer;
        CVComServer::RegisterComponent(CVString("tavin_base_httpclientpool_0"),
                                       _tavin_framework::CVHttpClientPool::CreateInstance);
        CVComServer::RegisterComponent(CVString(_tavin_framework::CVSysConfig::kComponentName),
                                       _tavin_framework::CVSysConfig::CreateInstance);
        CVComServer::RegisterComponent(CVString(_tavin_framework::CVCommonMemCacheEngine::kComponentName),
                                       _tavin_framework::CVCommonMemCacheEngine::CreateInstance);
        // The server offers the same pack and styles the stage installs, so the data
        // engine's update check at start takes over what the frames already draw with.
        WriteFiles(CityFiles(), styles_.path());
        WriteFiles(CityFiles(), served_.path());
        server_ = datatest::StartMapServer(1, served_.path().string());
        if (!server_) return Fail("map server");
        if (cityDirectory_) {
            std::filesystem::create_directories(dirs_.Path() / "cfg");
            std::ofstream(dirs_.Path() / "cfg" / "DVDirectory.cfg", std::ios::binary)
                << map_server::directoryDocument(server_->city(), 1, false, 0);
        }

        std::string whyNot;
        context_ = gpu::GlesContext::create(&whyNot);
        if (context_) framebuffer_ = gpu::Framebuffer::create(context_, width, height, &whyNot);
        if (!framebuffer_) return Fail(whyNot);

        _tavin_framework::IVInterface* created = nullptr;
        CVMapControl::CreateInstance(CVString(CVMapControl::kInterfaceName), &created);
        control_ = static_cast<CVMapControl*>(static_cast<_tavin_framework::IVMapbaseInterface*>(created));
        if (!control_) return Fail("control");
        control_->GetRenderCamera()->InitGL();
        control_->GetRenderCamera()->SetViewSize(width, height);
        // Time moves only when the test says: buildings rise to their height by it.
        control_->SetTickClock(clock_);
        if (control_->Init(InitBundle(width, height)) != 1) return Fail("control init");
        _tavin_framework::SetDisplayDensityScale(1.0f);
        layer_ = static_cast<_tavin_framework::CGridLayer*>(
            reinterpret_cast<_tavin_framework::CBaseLayer*>(control_->AddLayer(nullptr, 6, 500, CVString("map"))));
        if (!layer_) return Fail("base-map layer");
        width_ = width;
        height_ = height;
        return true;
    }

    ~CityStage() {
        if (control_) control_->Release();
        _tavin_framework::SetDisplayDensityScale(1.0f);
    }

    // Looks at (x, y) from level, tilted by overlook (0 or negative) and turned by rotation.
    void Look(float level, double x = kTownX, double y = kTownY, float overlook = 0, float rotation = 0) {
        CMapStatus status;
        status.fLevel = level;
        status.ptCenter = {x, y};
        status.fOverlooking = overlook;
        status.fRotation = rotation;
        status.winRound = _tavin_framework::CVRect(0, 0, width_, height_);
        control_->SetMapStatus(status, 0, 0);
    }

    // One frame as the view draws it; the control's result.
    int Frame() {
        control_->GetRenderCamera()->BeginFrame(context_.get());
        return control_->Draw();
    }
    gpu::RgbaImage Read() const { return framebuffer_->readPixels(); }

    // One data step of the layer for the last frame's view, after the engine's messages
    // that arrived meanwhile, kDataStepMs after the last; the layer's result.
    int DataStep() {
        queue_.RunPending();
        clock_.Advance(kDataStepMs);
        return layer_->UpdateData(control_->GetRenderMapStatus());
    }
    // Waits until the data engine holds every block covering the last frame's view.
    bool WaitForData(_tavin_vi::CVArray<_tavin_framework::CBVDBID>& ids) {
        return queue_.RunUntil([&] {
            return engine()->IsDataReady(_tavin_framework::kBVDataTypeVectorMap, ids) == 1;
        });
    }
    // Runs `step` (frames and the layers' data steps) until it reports the view whole, letting
    // downloads arrive between steps; false when the patience runs out first. The downloads come
    // in real time, so a count of steps would race them.
    bool StepUntilWhole(const std::function<bool()>& step) {
        const auto giveUp = std::chrono::steady_clock::now() + testkit::duration();
        while (!step()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            queue_.RunUntil([] { return false; }, 5);  // lets downloads arrive
        }
        return true;
    }
    // Frames and data steps until a frame shows the whole view with nothing pending and
    // no data waiting; false when the patience runs out first.
    bool Converge() {
        int taken = 0;
        const bool converged = StepUntilWhole([&] {
            if (taken++ > 0) DataStep();
            Frame();
            const auto* front = FrontBuffer();
            return taken > 1 && front->pendingIds.GetSize() == 0 && front->entries.GetSize() > 0 &&
                   !layer_->GetDataControl().IsReady() && layer_->GetUpdateState() == 0;
        });
        clock_.Advance(kRiseDoneMs);
        Frame();
        return converged;
    }

    const _tavin_framework::CGridData* FrontBuffer() const {
        return static_cast<const _tavin_framework::CGridData*>(
            layer_->GetDataControl().GetBuffer(_tavin_framework::CDataControl::kFront));
    }
    _tavin_framework::IVMapDataengineInterface* engine() const {
        return _tavin_framework::CMapControlShared::Get().GetDataEngine();
    }

    const std::string& Error() const { return error_; }
    CVMapControl* control() const { return control_; }
    _tavin_framework::CGridLayer* layer() const { return layer_; }
    datatest::MainQueue& queue() { return queue_; }
    map_server::MapServer& server() { return *server_; }
    ManualTickClock& clock() { return clock_; }
    std::shared_ptr<gpu::GlesContext> context() const { return context_; }

private:
    _tavin_vi::CVBundle InitBundle(int width, int height) const {
        _tavin_vi::CVBundle params;
        params.SetString(CVString("cfgdataroot"), dirs_.Dir("cfg"));
        params.SetString(CVString("vmpdataroot"), dirs_.Dir("vmp"));
        params.SetString(CVString("tmpdataroot"), dirs_.Dir("tmp"));
        params.SetString(CVString("importroot"), dirs_.Dir("import"));
        params.SetString(CVString("stylerespath"), styles_.Folder());
        _tavin_vi::CVBundle view;
        view.SetInt(CVString("cx"), width);
        view.SetInt(CVString("cy"), height);
        params.SetBundle(CVString("viewsize"), view);
        params.SetInt(CVString("ndpi"), 160);
        params.SetFloat(CVString("fdpi"), 275);
        params.SetInt(CVString("maptmpmax"), 64 << 20);
        params.SetInt(CVString("domtmpmax"), 32 << 20);
        params.SetInt(CVString("itstmpmax"), 32 << 20);
        return params;
    }
    bool Fail(const std::string& what) {
        error_ = "the city stage could not start: " + what;
        return false;
    }

    const bool cityDirectory_;
    // Unless the stage lets it run, the control's data thread stays parked at its gate and
    // the caller runs the data steps.
    struct ParkedDataThread {
        explicit ParkedDataThread(bool park) : parked(park) {
            if (!parked) return;
            gate->SetRunning(0);
            gate->Suspend();
        }
        ~ParkedDataThread() {
            if (parked) gate->Resume(0);
        }
        bool parked;
        _tavin_vi::CVThreadControl* gate = _tavin_vi::CVThreadControlMan::GetInstance()->Gate(300);
    } parked_;
    datatest::MainQueue queue_;
    ManualTickClock clock_;
    datatest::ScratchDir dirs_{"citystage"};
    TempDir styles_;
    TempDir served_;
    std::unique_ptr<map_server::MapServer> server_;
    std::shared_ptr<gpu::GlesContext> context_;
    std::unique_ptr<gpu::Framebuffer> framebuffer_;
    CVMapControl* control_ = nullptr;
    _tavin_framework::CGridLayer* layer_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::string error_;
};

}  // namespace maptest

#endif
