// Offline traffic downloads against the stand-in map server: the chosen city and city 0
// arrive byte for byte, verified and listed, and their tiles are then served from the
// files.
#include <gtest/gtest.h>

#if __has_include(<map_server/MapServer.h>)

#include <fstream>
#include <sstream>

#include "TrafficFixture.h"
#include "framework/data/traffic/BVIDDataVMP.h"
#include "map_server/TrafficData.h"

namespace {

using namespace _tavin_framework;
namespace ms = map_server;

const ms::TrafficGenerator& OfflineTrafficGenerator() {
    static const ms::TrafficGenerator generator(1, 1);
    return generator;
}

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class TrafficOfflineDownloadTest : public datatest::TrafficFixture {
protected:
    void SetUp() override {
        datatest::TrafficFixture::SetUp();
        ASSERT_EQ(vmp_.Init(dirs_.Dir("vmp"), &config_), 1);
    }

    std::filesystem::path Folder() const { return dirs_.Path() / "vmp" / "traffic"; }
    // A city listed as complete.
    bool Complete(int32_t city) {
        const CBVDCTrafficRecord* record = config_.trafficCities.FindById(city);
        return record && record->flag == 1;
    }
    bool Downloaded(std::initializer_list<int32_t> cities) {
        return datatest::PollUntil(queue_, [&] {
            for (int32_t city : cities)
                if (!Complete(city)) return false;
            return true;
        });
    }
    void Choose(int32_t city) { vmp_.Command(102, &city, nullptr); }

    CBVIDDataVMP vmp_;
};

TEST_F(TrafficOfflineDownloadTest, TheChosenCityAndCityZeroArriveVerifiedAndServeTheirTiles) {
    Choose(ms::kTownId);
    ASSERT_TRUE(Downloaded({ms::kTownId, 0}));
    for (int32_t city : {ms::kTownId, 0}) {
        SCOPED_TRACE(city);
        EXPECT_EQ(FileBytes(Folder() / (std::to_string(city) + ".dat_svc")),
                  OfflineTrafficGenerator().offlineFile(city, 1));
        EXPECT_FALSE(std::filesystem::exists(Folder() / (std::to_string(city) + ".dat_seg")));
    }
    // A tile of the town at level 16 comes from the town's file.
    const int64_t w = ms::trafficRowOfBase(16)->width;
    const ms::Rect& town = OfflineTrafficGenerator().townBounds();
    const std::string key = "16_" + std::to_string((town.left + town.right) / 2 / w) + "_" +
                            std::to_string((town.bottom + town.top) / 2 / w);
    uint8_t* record = nullptr;
    int length = 0;
    vmp_.ReadOffline(_tavin_vi::CVString(key.c_str()), &record, &length);
    ASSERT_NE(record, nullptr);
    EXPECT_GT(length, 0);
    _tavin_vi::CVMem::Deallocate(record);
}

}  // namespace

#endif
