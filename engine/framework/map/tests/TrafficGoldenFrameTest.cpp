// The synthetic city with traffic on: the stand-in map server's traffic tiles and events
// through the traffic query, drawn by the traffic and traffic-event layers over the base
// map: a golden frame.
#include "CityStage.h"

#if CITY_STAGE_AVAILABLE

#include <gtest/gtest.h>

#include "GoldenFrames.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "framework/map/traffic/TrafficEventLayer.h"
#include "framework/map/traffic/TrafficLayer.h"

namespace {

using maptest::CityStage;
using namespace _tavin_framework;

constexpr int kTrafficFrameWidth = 480;
constexpr int kTrafficFrameHeight = 640;
constexpr float kTrafficFrameLevel = 14;

class TrafficFrames : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stage.Open(kTrafficFrameWidth, kTrafficFrameHeight)) << stage.Error();
        // Statuses that hold for years and tiles that stay valid: the frame must not depend
        // on the hour it is drawn at.
        map_server::TrafficSettings settings;
        settings.statusPeriodSeconds = 1 << 30;
        settings.validitySeconds = 1 << 20;
        stage.server().setTraffic(settings);
        tagMapServerHosts hosts;
        hosts.vectorMap = hosts.traffic = _tavin_vi::CVString(stage.server().baseUrl().c_str());
        CBVDBUrlComposer::SetServerHosts(hosts);
        stage.Look(kTrafficFrameLevel);
    }

    CBaseLayer* AddOfKind(const char* kind) {
        const LayerHandle handle = stage.control()->AddLayer(nullptr, 6, 500, _tavin_vi::CVString(kind));
        return reinterpret_cast<CBaseLayer*>(handle);
    }

    CityStage stage{false, true};
};

TEST_F(TrafficFrames, TheCityWithTrafficAndEvents) {
    ASSERT_TRUE(stage.Converge());
    auto* traffic = dynamic_cast<CTrafficLayer*>(AddOfKind("its"));
    auto* events = dynamic_cast<CTrafficEventLayer*>(AddOfKind("itsevent"));
    ASSERT_TRUE(traffic && events);
    stage.control()->ShowTrafficMap(1);
    // The layers' own steps until every traffic tile of the view has arrived and the
    // events are there.
    ASSERT_TRUE(stage.StepUntilWhole([&] {
        stage.clock().Advance(CityStage::kDataStepMs);
        traffic->UpdateData(stage.control()->GetRenderMapStatus());
        events->UpdateData(stage.control()->GetRenderMapStatus());
        stage.Frame();
        stage.Frame();
        const auto* lines = static_cast<const CTrafficData*>(traffic->GetDataControl().GetBuffer(CDataControl::kFront));
        const auto* icons =
            static_cast<const CTrafficEventData*>(events->GetDataControl().GetBuffer(CDataControl::kFront));
        return lines && lines->pendingIds.GetSize() == 0 && lines->records.GetSize() > 0 && icons &&
               icons->events.GetSize() > 0 && !traffic->GetDataControl().IsReady() &&
               !events->GetDataControl().IsReady() && traffic->GetUpdateState() == 0 &&
               events->GetUpdateState() == 0;
    }));
    const gpu::RgbaImage frame = stage.Read();
    EXPECT_TRUE(maptest::MatchesGoldenFrameShownAsDrawn(frame, MIRAVEL_FIXTURES, "city-traffic-level14"));
}

}  // namespace

#endif
