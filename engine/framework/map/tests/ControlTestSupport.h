// What the map control tests share: stub layers registered under the layer components'
// names, stand-ins for the map-data and style components, a log of the engine messages the
// control posts, and a control made ready to draw a frame.
#pragma once

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "CountedStub.h"
#include "GLTestSupport.h"
#include "MapTestSupport.h"
#include "NullDataEngine.h"
#include "StyleTestSupport.h"
#include "framework/map/control/MapControl.h"
#include "framework/data/config/BVDCDataBlock.h"
#include "framework/map/control/LayerKinds.h"
#include "framework/map/control/MapControlShared.h"
#include "framework/map/layer/BaseLayer.h"
#include "framework/map/layer/BaseLayerData.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vsi/posix/VMainLoop.h"
#include "vi/vos/vsi/posix/VMsg.h"
#include "vi/vos/vsi/posix/VThreadControl.h"

namespace maptest {

using _tavin_framework::CBaseLayer;
using _tavin_framework::CMapStatus;
using _tavin_framework::CVMapControl;
using _tavin_framework::CVPoint;
using _tavin_framework::LayerHandle;
using _tavin_vi::CVBundle;
using _tavin_vi::CVString;

// A buffer of the stub layer; it only counts its fills.
class StubData : public _tavin_framework::CBaseLayerData {
public:
    void Reset() override {}
};

// A layer that records what the control asks of it. Draw can put a red square around a
// plane point, as a real layer places its geometry; UpdateData
// answers a set value and can wake a waiting test.
class StubLayer : public Counted<StubLayer, CBaseLayer> {
public:
    StubLayer() {
        for (StubData& b : buffers) b.SetOwner(this);
        data_.SetBuffers(&buffers[0], &buffers[1], &buffers[2]);
    }

    int Draw(const CMapStatus& status, int pass) override {
        passes.push_back(pass);
        if (drawLog) drawLog->push_back(NameOf(this) + " " + std::to_string(pass));
        lastDrawLevel = status.fLevel;
        if (drawSquare) {
            // The control masks the frame's alpha; a square that writes it lowers it where it blends.
            if (squareWritesAlpha) glColorMask(1, 1, 1, 1);
            DrawPlaneSquare(status, squareX, squareY, squareColour);
            if (squareWritesAlpha) glColorMask(1, 1, 1, 0);
        }
        return drawResult;
    }
    int UpdateData(const CMapStatus& status) override {
        ++updates;
        if (onUpdate) onUpdate(status);
        return updateResult.load();
    }
    int64_t PassData(int64_t a, int64_t b, int64_t c) override { return a + b + c; }
    int Pick(CVBundle& out, const CVPoint& point, int) override {
        pickedAt = point;
        if (pickAnswer.empty()) return 0;
        out.InitWithString(CVString(pickAnswer.c_str()));
        return 1;
    }
    void ClearData() override { ++clears; }
    void MouseEvent(int type, int, int) override { mouseEvents.push_back(type); }
    void ReleaseTiles() override { ++tileReleases; }

    _tavin_framework::CMapCamera* Camera() const { return camera_; }

    static std::string NameOf(const CBaseLayer* layer) {
        const CVString name = layer->GetName();
        std::string text;
        for (int i = 0; i < name.GetLength(); ++i) text += char(name.GetBuffer()[i]);
        return text;
    }

    StubData buffers[3];
    // Render thread.
    std::vector<int> passes;
    std::vector<std::string>* drawLog = nullptr;  // "<name> <pass>" per drawn element
    float lastDrawLevel = 0;
    int drawResult = 0;
    bool drawSquare = false;
    float squareX = 0, squareY = 0;
    gpu::RgbaPixel squareColour{255, 0, 0, 255};
    bool squareWritesAlpha = false;
    // Data thread.
    std::atomic<int> updates{0};
    std::atomic<int> updateResult{0};
    std::function<void(const CMapStatus&)> onUpdate;
    // Main thread.
    std::string pickAnswer;  // JSON of the pick's answer; empty: nothing here
    CVPoint pickedAt;
    int clears = 0;
    int tileReleases = 0;
    std::vector<int> mouseEvents;
};

inline uint32_t CreateStubLayer(const CVString& name, _tavin_framework::IVInterface** out) {
    return _tavin_framework::CreateLayerInstance<StubLayer>(name, out);
}

// The map-data component's stand-in: counted; it records how it was started and keeps the
// pictures it is handed (commands 111 and 115), as the real one does; onCommand answers
// the others. It hands out the query objects (and so the dataset stores) of datasetsOf.
class FakeDataEngine final : public Counted<FakeDataEngine, NullDataEngine> {
public:
    FakeDataEngine() { ++alive; }
    ~FakeDataEngine() {
        --alive;
        for (const auto& kept : pictures) std::free(kept.second);
    }
    static inline std::atomic<int> alive{0};
    int Init(const CVString& cfgRoot, const CVString&, const CVString&, const CVString&, const CVString&,
             const CVString&, const _tavin_vi::CVSize& view, int dataMode, int mapTmpMax, int, int) override {
        ++inits;
        initCfgRoot = cfgRoot;
        initView = view;
        initDataMode = dataMode;
        initMapTmpMax = mapTmpMax;
        return initResult;
    }
    int Command(int id, void* param, void* out) override {
        if (id != 111 && id != 115) return onCommand ? onCommand(id, param, out) : -1;
        auto* block = static_cast<_tavin_framework::tagBVDCDataBlockParam*>(param);
        pictures.push_back({block->size, block->data});
        return 1;
    }
    _tavin_framework::CBVDETrafficQuery* GetTrafficQuery() override { return Real(&Engine::GetTrafficQuery); }
    _tavin_framework::CBVDESatelliteQuery* GetSatelliteQuery() override { return Real(&Engine::GetSatelliteQuery); }
    _tavin_framework::CBVDEMapQuery* GetMapQuery() override { return Real(&Engine::GetMapQuery); }
    _tavin_framework::CBVDEHeatmapQuery* GetHeatmapQuery() override { return Real(&Engine::GetHeatmapQuery); }

    int initResult = 1;
    int inits = 0;
    CVString initCfgRoot;
    _tavin_vi::CVSize initView;
    int initDataMode = 0;
    int initMapTmpMax = 0;
    std::vector<std::pair<int32_t, void*>> pictures;  // size, malloc'd bytes
    // Answers every other command; none: -1.
    std::function<int(int id, void* param, void* out)> onCommand;
    // A started real component, set while the data thread may be asking.
    std::atomic<_tavin_framework::IVMapDataengineInterface*> datasetsOf{nullptr};

private:
    using Engine = _tavin_framework::IVMapDataengineInterface;
    template <class Query>
    Query* Real(Query* (Engine::*get)()) {
        Engine* real = datasetsOf.load();
        return real ? (real->*get)() : nullptr;
    }
};

template <class Component>
uint32_t CreateCounted(const CVString& name, _tavin_framework::IVInterface** out) {
    auto* component = _tavin_vi::VNew<Component>(V_FILE_LINE);
    return component->QueryInterface(name, out);
}

// The style engine's stand-in: counted, and it records what the control asks of it. Its
// pack opens when packOpens is set; it has no images unless imageBytes says how to fill one.
class FakeStyle : public Counted<FakeStyle, NullStyle> {
public:
    // Test styles derive from it, and its last Release deletes them as a FakeStyle.
    virtual ~FakeStyle() = default;
    void SetState(uint32_t value) override { state = value; }
    int OpenPack(const CVString&, const CVString&) override {
        calls.push_back("open");
        return packOpens;
    }
    int LoadStyles() override {
        calls.push_back("load");
        return 1;
    }
    int SetMode(const CVString&, int dpi, int, float) override {
        calls.push_back("mode " + std::to_string(dpi));
        return 1;
    }
    void ClearLevels() override { calls.push_back("clear"); }
    void FreeStyles() override { calls.push_back("free"); }
    int SwapLoaded() override {
        ++swaps;
        if (onSwap) onSwap();
        return 0;
    }
    int GetImage(_tavin_framework::tagImageRes&) override {
        ++imageRequests;
        return 0;
    }
    // The pack's empty-tile pictures: a few bytes each, in the style engine's allocation.
    int GetSatelliteEmptyImage(uint8_t** bytes, uint32_t* length) override { return Picture("sat", bytes, length); }
    int GetEmptyHeatMapImage(uint8_t** bytes, uint32_t* length) override { return Picture("heat", bytes, length); }
    static int Picture(const char* text, uint8_t** bytes, uint32_t* length) {
        *length = uint32_t(std::strlen(text));
        *bytes = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(*length, V_FILE_LINE));
        std::memcpy(*bytes, text, *length);
        return 1;
    }

    std::atomic<int> imageRequests{0};
    uint32_t state = 0;
    int packOpens = 1;
    int swaps = 0;
    std::function<void()> onSwap;
    std::vector<std::string> calls;
};

// A fresh registry with stub layers under every layer kind's component and stand-ins
// for the shared components. Registered before any control: a control's own
// registrations of these names then leave them.
inline void RegisterStubComponents() {
    ASSERT_TRUE(EngineStarted());
    _tavin_vi::CVComServer::InitComServer();
    for (const char* component :
         {"tavin_map_vbaselayer_0", "tavin_map_vbasepoilayer_0", "tavin_map_vtrafficlayer_0",
          "tavin_map_vtrafficeventlayer_0", "tavin_map_vheatmaplayer_0", "tavin_map_vgroundlayer_0",
          "tavin_map_vsdkheatmaplayer_0"})
        _tavin_vi::CVComServer::RegisterComponent(CVString(component), CreateStubLayer);
    _tavin_vi::CVComServer::RegisterComponent(CVString("tavin_map_vmapdata_0"), CreateCounted<FakeDataEngine>);
    _tavin_vi::CVComServer::RegisterComponent(CVString("tavin_map_style_0"), CreateCounted<FakeStyle>);
}

// Registers the stubs when constructed: a fixture's first member, before its controls.
struct StubRegistry {
    StubRegistry() { RegisterStubComponents(); }
};

// One posted engine message as the main thread received it.
struct PostedMessage {
    uint32_t id;
    int64_t wparam;
    int64_t lparam;
    void* sender;
    friend bool operator==(const PostedMessage&, const PostedMessage&) = default;
};

// Observes the given message ids while it lives; Drain runs the main queue and hands over
// what arrived since the last Drain.
class MessageLog : public _tavin_vi::CVMsgObserver {
public:
    explicit MessageLog(std::initializer_list<uint32_t> ids) : ids_(ids) {
        _tavin_vi::V_RunMainQueue();  // what earlier tests posted is not heard
        for (uint32_t id : ids_) _tavin_vi::CVMsg::AttachMsgObserver(id, this);
    }
    ~MessageLog() override { _tavin_vi::CVMsg::DetachAllMsgObserver(this); }

    int Update(void* sender, uint32_t id, int64_t wparam, int64_t lparam) override {
        received_.push_back({id, wparam, lparam, sender});
        return 0;
    }
    std::vector<PostedMessage> Drain() {
        _tavin_vi::V_RunMainQueue();
        std::vector<PostedMessage> out;
        out.swap(received_);
        return out;
    }

private:
    std::vector<uint32_t> ids_;
    std::vector<PostedMessage> received_;
};

// A control of the registry (the first control), released at the end of the scope.
class ControlHandle {
public:
    ControlHandle() {
        _tavin_framework::IVInterface* created = nullptr;
        EXPECT_EQ(CVMapControl::CreateInstance(CVString(CVMapControl::kInterfaceName), &created), 0u);
        control_ = static_cast<CVMapControl*>(static_cast<_tavin_framework::IVMapbaseInterface*>(created));
    }
    explicit ControlHandle(CVMapControl* control) : control_(control) {}
    ~ControlHandle() {
        if (control_) control_->Release();
    }
    ControlHandle(const ControlHandle&) = delete;
    ControlHandle& operator=(const ControlHandle&) = delete;

    CVMapControl* operator->() const { return control_; }
    CVMapControl* get() const { return control_; }

private:
    CVMapControl* control_ = nullptr;
};

inline StubLayer* StubOf(LayerHandle handle) { return reinterpret_cast<StubLayer*>(handle); }

// A status at level 18 (one plane unit a pixel at density 1) over a window.
inline CMapStatus StatusAt(double x, double y, int width, int height, float level = 18) {
    CMapStatus s;
    s.fLevel = level;
    s.ptCenter = {x, y};
    s.winRound = _tavin_framework::CVRect(0, 0, width, height);
    return s;
}

}  // namespace maptest
