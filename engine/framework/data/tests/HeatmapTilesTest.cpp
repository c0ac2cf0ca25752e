// Heat-map tiles against the stand-in map server on loopback: PNG tiles stored with their
// version and expiry; a new server version emptying the store first; downloads in ranges of
// 204800 bytes and the fall back when the server has no ranges; tile requests waiting for
// the city list; tiles without image; the heat-map type and user id.
#if __has_include(<map_server/MapServer.h>)

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>

#include "TileQueryFixture.h"
#include "framework/data/geo/BVDBGeoImage.h"
#include "vi/vos/vbase/VCMMap.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVString;
using datatest::kTownX;
using datatest::kTownY;
namespace ms = map_server;

namespace {

constexpr uint64_t kStart = 1700000000;

// 4 x 2 tiles of level 17 (512 units) around the town's centre, seen at level 18.
const _tavin_vi::tagQuadrangle kTownView = datatest::TileView(kTownX - 1024, kTownY - 512, 4, 2, 512);

// A heat-map package of count tiles without image.
std::string EmptyHeatPackage(int count, uint32_t version) {
    std::string out;
    auto put = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) out += char(v >> (8 * k) & 0xFF);
    };
    put(16 + 8 * uint32_t(count));
    put(version);
    put(600);
    put(uint32_t(count));
    for (int i = 0; i < count; ++i) put(0), put(0);
    return out;
}

class HeatmapTilesTest : public datatest::TileQueryFixture {
protected:
    CBVDHDataTMP& Store() { return heatmap_.GetDataset().GetStore(); }

    // Loads the view at level 18 into ids and waits until its tiles are stored.
    void Load(const _tavin_vi::tagQuadrangle& view, CVArray<CBVDBID>& ids) {
        ids.RemoveAll();
        EXPECT_EQ(heatmap_.QueryIDs(18, &view, ids, 1, 0, nullptr), 1);
        EXPECT_TRUE(WaitUntilStored(heatmap_, ids));
    }

    // The store's answer for a tile of the list, as the layer asks.
    CBVDBEntiy* Entity(const CBVDBID& id) {
        CBVDBEntiySet* set = heatmap_.GetEntitySet(&id, 1);
        return set ? set->GetEntities()[0] : nullptr;
    }

    int Lookup(CBVDBID id, int* expired = nullptr, CBVDBID* filled = nullptr) {
        int found = 0, isExpired = 0;
        heatmap_.GetDataset().Lookup(id, found, isExpired, 0);
        if (expired) *expired = isExpired;
        if (filled) *filled = id;
        return found;
    }
};

}  // namespace

TEST_F(HeatmapTilesTest, PngTilesAreStoredWithTheirVersionAndExpiry) {
    CVArray<CBVDBID> ids;
    Load(kTownView, ids);
    ASSERT_EQ(ids.GetSize(), 8);
    const auto requests = datatest::TileRequests(*server_, "heatmap");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/heatmap/client");
    EXPECT_EQ(requests[0].params.at("l"), "17");  // levels above 17 ask for level 17
    EXPECT_EQ(requests[0].params.at("type"), "0");
    EXPECT_EQ(requests[0].params.at("uid"), "");
    EXPECT_EQ(datatest::SplitList(requests[0].params.at("c")), datatest::TileKeys(ids, 0, 8));

    // The store started without a version: the first package empties it, then stores.
    ASSERT_TRUE(WaitForMessages(32, 2));
    EXPECT_EQ(messages_.received.front(), std::make_pair(int64_t(32), int64_t(1)));
    EXPECT_EQ(messages_.received.back(), std::make_pair(int64_t(32), int64_t(0)));

    CVArray<CBVDBID> again;
    ASSERT_EQ(heatmap_.QueryIDs(18, &kTownView, again, 1, 0, nullptr), 1);
    int images = 0;
    for (int i = 0; i < again.GetSize(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(again[i].version, 1u);
        EXPECT_EQ(again[i].auxA, kStart + 3600);
        CBVDBEntiy* entity = Entity(again[i]);
        ASSERT_NE(entity, nullptr);
        if (again[i].dataType != kBVDataTypeHeatmap) continue;
        ++images;
        ASSERT_EQ(entity->GetLayerCount(), 1);
        EXPECT_EQ(entity->GetLayer(0)->GetLayerType(), 9u);
        const auto* image = static_cast<const CBVDBGeoImage*>(entity->GetLayer(0)->GetSet(0)->GetObjects()[0]);
        EXPECT_EQ(image->width, 256u);
        EXPECT_EQ(image->depth, 32u);
    }
    EXPECT_EQ(images, 8);  // the town is warm all over
    queue_.RunPending();
    EXPECT_EQ(datatest::TileRequests(*server_, "heatmap").size(), 1u);  // nothing expired, nothing asked
}

TEST_F(HeatmapTilesTest, ANewServerVersionEmptiesTheStoreBeforeItsFirstTile) {
    const _tavin_vi::tagQuadrangle elsewhere = datatest::TileView(kTownX + 2048, kTownY, 1, 1, 512);
    CVArray<CBVDBID> kept;
    Load(elsewhere, kept);
    CVArray<CBVDBID> ids;
    Load(kTownView, ids);
    EXPECT_EQ(Lookup(kept[0]), 1);
    // Every message of those replies delivered: one may come after the tiles are stored.
    ASSERT_TRUE(PollUntil([&] { return !Store().HasPendingTiles(); }));
    queue_.RunPending();
    ASSERT_GE(messages_.Count(32), 3);
    messages_.received.clear();

    // The tiles expire; the server has moved on to version 2 meanwhile.
    server_->setHeatmap({2, 3600, 1, false});
    datatest::TestSeconds() = kStart + 3601;
    int expired = 0;
    EXPECT_EQ(Lookup(ids[0], &expired), 1);
    EXPECT_EQ(expired, 1);
    EXPECT_NE(Entity(ids[0]), nullptr);  // an expired tile is still drawn
    CVArray<CBVDBID> again;
    ASSERT_EQ(heatmap_.QueryIDs(18, &kTownView, again, 1, 0, nullptr), 1);
    ASSERT_TRUE(PollUntil([&] { return Lookup(again[7], &expired) && expired == 0; }));
    ASSERT_TRUE(WaitForMessages(32, 2));
    // 32/1 (the old data dropped) comes first, then only 32/0.
    EXPECT_EQ(messages_.received.front(), std::make_pair(int64_t(32), int64_t(1)));
    for (size_t i = 1; i < messages_.received.size(); ++i)
        EXPECT_EQ(messages_.received[i], std::make_pair(int64_t(32), int64_t(0))) << i;
    CBVDBID filled;
    EXPECT_EQ(Lookup(ids[0], nullptr, &filled), 1);
    EXPECT_EQ(filled.version, 2u);
    EXPECT_EQ(Lookup(kept[0]), 0);  // a tile of the old version is gone with the store
}

TEST_F(HeatmapTilesTest, ATileThatExpiredIsAskedForAgainWhileTheReplyThatBroughtItStillEnds) {
    // Each package comes whole; the first reply then stops before bytes the package does not
    // use, so it has not ended when its tiles are stored.
    std::atomic<bool> held{false};
    server_->setHandler("heatmap", [&](const ms::ReceivedRequest& r) -> std::optional<ms::Reply> {
        const std::string package = ms::heatmapPackage(server_->city(), 17, 0, r.params.at("c"), 1, 3600);
        if (!held.exchange(true)) server_->holdCityFile(package.size());
        ms::Reply reply{200, "application/octet-stream", package + std::string(1000, '\0')};
        reply.stopsAtHold = true;
        return reply;
    });
    CVArray<CBVDBID> ids;
    Load(kTownView, ids);
    ASSERT_TRUE(server_->waitForHeldReply());

    datatest::TestSeconds() = kStart + 3601;
    CVArray<CBVDBID> again;
    ASSERT_EQ(heatmap_.QueryIDs(18, &kTownView, again, 1, 0, nullptr), 1);
    int expired = 1;
    EXPECT_TRUE(PollUntil([&] { return Lookup(again[0], &expired) && expired == 0; }));
    EXPECT_EQ(datatest::TileRequests(*server_, "heatmap").size(), 2u);
    server_->releaseHeldReply();
}

TEST_F(HeatmapTilesTest, DownloadsComeInRangesOf204800AndWithoutWhenTheServerHasNone) {
    // 30 tiles: a package of several blocks.
    const auto view = datatest::TileView(kTownX - 3 * 512, kTownY - 2 * 512, 6, 5, 512);
    CVArray<CBVDBID> ids;
    Load(view, ids);
    std::set<std::string> ranges;
    for (const auto& r : server_->receivedRequests())
        if (r.proxied) ranges.insert(datatest::RangeOf(r));
    EXPECT_TRUE(ranges.count("bytes=0-204799"));
    EXPECT_TRUE(ranges.count("bytes=204800-409599"));
    EXPECT_EQ(Store().GetRangeFlag(), 1);

    // A server that answers ranged requests whole: the client reports 1008, the store asks
    // again without ranges, and stays so.
    server_->setHeatmap({1, 3600, 1, true});
    server_->clearReceivedRequests();
    uint32_t buildings = 1;
    Store().Command(803, &buildings, nullptr);
    CVArray<CBVDBID> again;
    ASSERT_EQ(heatmap_.QueryIDs(18, &view, again, 1, 0, nullptr), 1);
    ASSERT_TRUE(WaitUntilStored(heatmap_, again));
    EXPECT_EQ(Store().GetRangeFlag(), 0);
    std::vector<std::string> asked;
    for (const auto& r : server_->receivedRequests())
        if (r.proxied) asked.push_back(datatest::RangeOf(r));
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked.front(), "bytes=0-204799");
    EXPECT_EQ(asked.back(), "");
}

TEST_F(HeatmapTilesTest, TileRequestsWaitForTheCityListDownload) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> asked{false};
    server_->setHandler("hmlist", [&](const ms::ReceivedRequest&) {
        asked = true;
        released.wait();
        return ms::Reply{200, "application/json", ms::heatmapCityList(server_->city(), 5)};
    });
    const std::string message = R"({"type":"heatmap","content":{"ver":5,"url":")" + server_->baseUrl() +
                                R"(/heatmap/citylist?qt=hmlist"}})";
    int handled = 0;
    EXPECT_EQ(Store().UpdateConfig(CVString(message.c_str()), handled), 1);
    EXPECT_EQ(handled, 1);
    ASSERT_TRUE(PollUntil([&] { return asked.load(); }));

    // Five seconds on, a view's tiles are parked, not asked for.
    datatest::TestSeconds() = kStart + 5;
    const int number = Store().GetRequestNumber();
    CVArray<CBVDBID> ids;
    ASSERT_EQ(heatmap_.QueryIDs(18, &kTownView, ids, 1, 0, nullptr), 1);
    EXPECT_EQ(Store().GetRequestNumber(), number);
    EXPECT_EQ(Store().GetState(), CBVDHDataTMP::kReceivingCityList);

    // The list arrives: it is taken and saved, and the parked tiles go out.
    release.set_value();
    ASSERT_TRUE(WaitUntilStored(heatmap_, ids));
    EXPECT_EQ(config_.heatMapCities.GetVersion(), 5u);
    EXPECT_EQ(config_.heatMapCities.GetCount(), 1);
    EXPECT_TRUE(std::filesystem::exists(dirs_.Path() / "cfg" / "DVHotMap.cfg"));
    const auto requests = datatest::TileRequests(*server_, "heatmap");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(datatest::SplitList(requests[0].params.at("c")), datatest::TileKeys(ids, 0, 8));

    // Only the first list download is made.
    const std::string newer = R"({"type":"heatmap","content":{"ver":9,"url":")" + server_->baseUrl() +
                              R"(/heatmap/citylist?qt=hmlist"}})";
    handled = 0;
    EXPECT_EQ(Store().UpdateConfig(CVString(newer.c_str()), handled), 1);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(config_.heatMapCities.GetVersion(), 5u);
}

TEST_F(HeatmapTilesTest, TenSecondsAfterTheListDownloadBeganTilesGoOutAnyway) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server_->setHandler("hmlist", [released](const ms::ReceivedRequest&) {
        released.wait();
        return ms::Reply{404, "text/plain", "gone"};
    });
    const std::string message = R"({"type":"heatmap","content":{"ver":5,"url":")" + server_->baseUrl() +
                                R"(/heatmap/citylist?qt=hmlist"}})";
    int handled = 0;
    ASSERT_EQ(Store().UpdateConfig(CVString(message.c_str()), handled), 1);
    datatest::TestSeconds() = kStart + 10;
    CVArray<CBVDBID> ids;
    ASSERT_EQ(heatmap_.QueryIDs(18, &kTownView, ids, 1, 0, nullptr), 1);
    ASSERT_TRUE(WaitUntilStored(heatmap_, ids));
    EXPECT_EQ(config_.heatMapCities.GetVersion(), 0u);
    release.set_value();
}

TEST_F(HeatmapTilesTest, ServerMessagesAboutHeatMaps) {
    const std::string list = ms::heatmapCityList(server_->city(), 4);
    std::string escaped;
    for (char c : list) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    struct Case {
        const char* name;
        std::string text;
        int result;
        int handled;
        uint32_t listVersion;
    };
    const Case cases[] = {
        {"not JSON", "heatmap", 0, 0, 0},
        {"no type", R"({"content":{}})", 0, 0, 0},
        {"another type", R"({"type":"traffic","content":{"ver":9}})", 1, 0, 0},
        {"no content", R"({"type":"heatmap"})", 1, 1, 0},
        {"a list in the message", R"({"type":"heatmap","content":{"ver":4,"data":")" + escaped + R"("}})", 1, 1, 4},
        {"not newer", R"({"type":"heatmap","content":{"ver":4,"data":"{}"}})", 1, 1, 4},
        {"a url elsewhere", R"({"type":"heatmap","content":{"ver":8,"url":"http://198.51.100.7/list"}})", 1, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int number = Store().GetRequestNumber();
        int handled = 0;
        EXPECT_EQ(Store().UpdateConfig(_tavin_vi::CVCMMap::Utf8ToUnicode(c.text.data(), int(c.text.size())), handled),
                  c.result);
        EXPECT_EQ(handled, c.handled);
        EXPECT_EQ(config_.heatMapCities.GetVersion(), c.listVersion);
        EXPECT_EQ(Store().GetRequestNumber(), number);  // nothing downloaded
    }
    EXPECT_EQ(config_.heatMapCities.GetCount(), 1);
}

TEST_F(HeatmapTilesTest, TilesWithoutImageAreFoundWithoutLayersOrAsThePlaceholder) {
    server_->setHandler("heatmap", [](const ms::ReceivedRequest& r) {
        return ms::Reply{200, "application/octet-stream",
                         EmptyHeatPackage(int(datatest::SplitList(r.params.at("c")).size()), 1)};
    });
    CVArray<CBVDBID> ids;
    Load(kTownView, ids);
    CBVDBID filled;
    ASSERT_EQ(Lookup(ids[0], nullptr, &filled), 1);
    EXPECT_EQ(filled.dataType, 0xFFFFFFFFu);
    CVArray<CBVDBID> listed;
    ASSERT_EQ(heatmap_.QueryIDs(18, &kTownView, listed, 1, 0, nullptr), 1);
    CBVDBEntiy* entity = Entity(listed[0]);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetLayerCount(), 0);

    // With the list's placeholder image, tiles without image store and show it.
    const std::string placeholder = ms::heatmapTilePng(server_->city(), 17, 0, kTownX / 512, kTownY / 512);
    auto block = datatest::DataBlockOf(placeholder);
    ASSERT_EQ(config_.Command(CBVDCConfig::kSetHeatmapPlaceholder, &block, nullptr), 1);
    uint32_t type = 3;
    Store().Command(803, &type, nullptr);
    Load(kTownView, ids);
    listed.RemoveAll();
    ASSERT_EQ(heatmap_.QueryIDs(18, &kTownView, listed, 1, 0, nullptr), 1);
    entity = Entity(listed[0]);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetLayerCount(), 1);
}

TEST_F(HeatmapTilesTest, TheTypeAndUserGoIntoRequestsAndANewTypeStartsAfresh) {
    CVArray<CBVDBID> first;
    Load(kTownView, first);
    ASSERT_TRUE(WaitForMessages(32, 2));
    EXPECT_EQ(messages_.Count(32), int(messages_.received.size()));
    const int dropped = int(std::count(messages_.received.begin(), messages_.received.end(), std::make_pair(int64_t(32), int64_t(1))));
    EXPECT_EQ(dropped, 1);

    uint32_t type = 2;
    const CVString user("user/1&x");
    const CVString* userPointer = &user;
    EXPECT_EQ(Store().Command(803, &type, &userPointer), 0);
    EXPECT_EQ(Store().GetHeatmapType(), 2u);
    CVArray<CBVDBID> ids;
    Load(kTownView, ids);
    const auto requests = datatest::TileRequests(*server_, "heatmap");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].params.at("type"), "2");
    EXPECT_EQ(requests[1].params.at("uid"), "user/1&x");
    // The store's version was forgotten: the same server version empties it once more.
    ASSERT_TRUE(WaitForMessages(32, 4));
    EXPECT_EQ(std::count(messages_.received.begin(), messages_.received.end(), std::make_pair(int64_t(32), int64_t(1))),
              2);
    EXPECT_EQ(Store().Command(802, nullptr, nullptr), 1);
    EXPECT_GT(Store().Command(800, nullptr, nullptr), 0);
    EXPECT_EQ(heatmap_.Command(500, nullptr, nullptr), 0);
}

#endif
