// The traffic-event layer: events filled from the data component's event labels (those
// whose style has no icon left out), and picks: the nearest within the tolerance, the later
// of equal distances, the detail looked up by the key's first 32 bytes.
#include "framework/map/traffic/TrafficEventLayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BaseMapTestSupport.h"
#include "LayerTestSupport.h"
#include "NullDataEngine.h"
#include "framework/data/geo/BVDBGeoEventLable.h"

using namespace _tavin_framework;
using _tavin_vi::CVBundle;
using _tavin_vi::CVString;

namespace {

constexpr int kAccident = 50;
constexpr int kNoIcon = 53;

struct Event {
    std::string key;
    int32_t x, y;
    int style = kAccident;
};

// Answers the traffic-event labels of every view with its events, and the detail of the
// key it was last asked for.
class FakeEventData : public maptest::NullDataEngine {
public:
    CBVDBEntiySet* GetLabelEntitySet(uint32_t type, int level, const _tavin_vi::tagQuadrangle*, int kind) override {
        if (type != kBVDataTypeTraffic || kind != kBVLabelTrafficEvents) return nullptr;
        set = std::make_unique<CBVDBEntiySet>();
        set->SetLevel(uint16_t(level));
        entity = std::make_unique<CBVDBEntiy>();
        CBVDBID id;  // the view's, as the data component builds it
        id.dataType = kBVDataTypeTraffic;
        id.bound = _tavin_vi::CVRect(-1000, 1000, 1000, -1000);
        entity->SetID(id);
        CBVDBGeoLayer* layer = entity->AddEmptyLayer(kBVGeoEventLable);
        for (const Event& e : events) {
            CBVDBGeoMEventLable label;
            std::memcpy(label.key, e.key.data(), std::min<size_t>(e.key.size(), sizeof label.key));
            label.x = e.x;
            label.y = e.y;
            label.style = e.style;
            label.title = CVString(("title " + e.key.substr(0, 4)).c_str());
            layer->AddCopy(kBVGeoEventLable, uint32_t(e.style), label);
        }
        set->Add(entity.get());
        return set.get();
    }
    int Command(int id, void* param, void* out) override {
        if (id != CTrafficEventLayer::kEventDetailCommand || !param || !out) return 0;
        askedKey.assign(static_cast<const char*>(param), CBVDBGeoMEventLable::kKeyBytes);
        auto& detail = *static_cast<CBVDBGeoMEventLable*>(out);
        detail.startTime = 1700000000;
        detail.endTime = 1700003600;
        detail.description = CVString("two lanes closed");
        return 1;
    }

    std::vector<Event> events;
    std::string askedKey;

private:
    std::unique_ptr<CBVDBEntiySet> set;
    std::unique_ptr<CBVDBEntiy> entity;
};

class TrafficEventLayerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(maptest::EngineStarted());
        style.Add<tagImageRes>(kAccident).name = CVString("accident");
        style.AddImage("accident", 8, 8);
        style.Add<tagImageRes>(kNoIcon).name = CVString("missing");  // no such image
        layer = _tavin_vi::VNew<CTrafficEventLayer>(V_FILE_LINE);
        IVInterface* out = nullptr;
        ASSERT_EQ(layer->QueryInterface(CVString(CTrafficEventLayer::kInterfaceName), &out), 0u);
        layer->SetStyle(&style);
        layer->SetDataEngine(&data);
        layer->SetTickClock(clock);
        layer->SetMapControl(&gate);
        layer->SetUpdateRule(10, 180000);
    }
    void TearDown() override { layer->Release(); }

    // A refill, then the published buffer brought to the front as a frame would.
    void Load() {
        CMapStatus status;
        status.fLevel = 16;
        layer->MarkForUpdate();
        ASSERT_EQ(layer->UpdateData(status), 1);
        layer->GetDataControl().SwapIn(status, 1);
    }
    const CVBundle* Picked(int x, int y, int tolerance) {
        result.Clear();
        if (!layer->Pick(result, CVPoint(x, y), tolerance)) return nullptr;
        const auto* dataset = result.GetBundleArray(CVString("dataset"));
        return dataset && dataset->GetSize() == 1 ? &dataset->GetAt(0) : nullptr;
    }

    maptest::TableStyle style;
    FakeEventData data;
    maptest::ManualTickClock clock;
    maptest::CountingGate gate;
    CTrafficEventLayer* layer = nullptr;
    CVBundle result;
};

// A string of the bundle, or "<none>".
std::string Text(const CVBundle& bundle, const char* key) {
    const CVString* value = bundle.GetString(CVString(key));
    return value ? maptest::Narrow(*value) : "<none>";
}

std::string Key(char c) { return "131_" + std::string(27, c); }

TEST_F(TrafficEventLayerTest, APickChoosesTheNearestAndTheLaterOfEqualDistances) {
    data.events = {{Key('a'), 100, 0}, {Key('b'), 0, 60}, {Key('c'), 0, -60}, {Key('d'), 300, 0}};
    Load();
    const CVBundle* event = Picked(0, 0, 200);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetInt(CVString("ty")), 22);
    EXPECT_EQ(event->GetInt(CVString("dis")), 60);
    EXPECT_EQ(Text(*event, "ud"), Key('c'));
    EXPECT_EQ(Text(*event, "tx"), "title 131_");
    EXPECT_NE(Text(*event, "geo"), "<none>");
    EXPECT_EQ(event->GetInt(CVString("iest")), 1700000000);
    EXPECT_EQ(event->GetInt(CVString("ieend")), 1700003600);
    EXPECT_EQ(Text(*event, "iedetail"), "two lanes closed");
    EXPECT_EQ(data.askedKey, Key('c') + std::string(1, '\0'));

    // Farther than the tolerance from every event: nothing.
    EXPECT_EQ(Picked(0, 0, 59), nullptr);
    EXPECT_EQ(Picked(1000, 1000, 200), nullptr);
    // Hidden: nothing.
    layer->SetShow(0);
    EXPECT_EQ(Picked(0, 0, 200), nullptr);
}

TEST_F(TrafficEventLayerTest, AnEventWhoseStyleHasNoIconIsNotShownAndCannotBePicked) {
    data.events = {{Key('a'), 0, 0, kNoIcon}, {Key('b'), 50, 0}, {Key('c'), 10, 0, 99}};
    Load();
    const auto* front =
        static_cast<const CTrafficEventData*>(layer->GetDataControl().GetBuffer(CDataControl::kFront));
    ASSERT_EQ(front->events.GetSize(), 1);
    EXPECT_EQ(maptest::Narrow(front->events[0].iconKey), "accident");
    const CVBundle* event = Picked(0, 0, 100);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetInt(CVString("dis")), 50);
    // An empty refill publishes an empty buffer, and the icon references go with the events.
    data.events.clear();
    Load();
    Load();
    EXPECT_EQ(Picked(0, 0, 100), nullptr);
}

TEST_F(TrafficEventLayerTest, AKeyOfAllThirtyTwoBytesIsLookedUpWhole) {
    const std::string whole = "131_" + std::string(28, 'f');  // no terminator in its field
    data.events = {{whole, 0, 0}};
    Load();
    ASSERT_NE(Picked(0, 0, 10), nullptr);
    EXPECT_EQ(data.askedKey, whole);
}

}  // namespace
