// Satellite tiles against the stand-in map server on loopback: proxied requests of at most
// 30 tiles, nearest first; JPEG tiles stored and decoded into entities; placeholders; the
// fallback tiles; damaged and empty replies; the store's commands.
#if __has_include(<map_server/MapServer.h>)

#include <gtest/gtest.h>

#include "TileQueryFixture.h"
#include "framework/data/geo/BVDBGeoImage.h"
#include "vi/com/gdi/VOSJpeg.h"
#include "vi/com/http/VHttpSocket.h"
#include "vi/com/http/VSocketMan.h"
#include "vi/vos/VMem.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVString;
using datatest::kTownX;
using datatest::kTownY;
namespace ms = map_server;

namespace {

// The one image of a tile entity.
const CBVDBGeoImage* ImageOf(CBVDBEntiy& entity) {
    if (entity.GetLayerCount() < 1 || entity.GetLayer(0)->GetSetCount() != 1) return nullptr;
    const auto& objects = entity.GetLayer(0)->GetSet(0)->GetObjects();
    return objects.GetSize() == 1 ? static_cast<const CBVDBGeoImage*>(objects[0]) : nullptr;
}

// A package of count tiles, each an empty image (the server has none), or the given bytes.
std::string PackageOf(int count, const std::string& tile = "") {
    std::string table, data;
    auto put = [](std::string& out, int32_t v) {
        for (int k = 0; k < 4; ++k) out += char(uint32_t(v) >> (8 * k) & 0xFF);
    };
    for (int i = 0; i < count; ++i) {
        put(table, int32_t(data.size()));
        put(table, int32_t(tile.size()));
        data += tile;
    }
    std::string out;
    put(out, 8 + int32_t(table.size()));
    put(out, count);
    return out + table + data;
}

// A tile's JPEG as the server draws it, decoded.
std::vector<uint8_t> ServerPixels(const ms::MapServer& server, const CBVDBID& id) {
    const std::string jpeg =
        ms::satelliteTileJpeg(server.city(), id.level, int32_t(id.tileX), int32_t(id.tileY));
    int size = int(jpeg.size());
    unsigned width = 0, height = 0, bits = 0;
    uint8_t* pixels = _tavin_vi::DecodeJpegFromMemory(reinterpret_cast<const uint8_t*>(jpeg.data()), &size, &width,
                                                      &height, &bits);
    std::vector<uint8_t> out(pixels, pixels + (pixels ? size : 0));
    _tavin_vi::CVMem::Deallocate(pixels);
    return out;
}

class SatelliteTilesTest : public datatest::TileQueryFixture {};

}  // namespace

TEST_F(SatelliteTilesTest, ProxiedRequestsNameThirtyTilesNearestFirstThenTheRest) {
    // 9 x 5 tiles of level 18 in the town: 45 missing tiles.
    const auto view = datatest::TileView(kTownX - 4 * 256, kTownY - 2 * 256, 9, 5, 256);
    CVArray<CBVDBID> ids;
    ASSERT_EQ(satellite_.QueryIDs(18, &view, ids, 1, 0, nullptr), 1);
    ASSERT_EQ(ids.GetSize(), 45);
    // Nearest to the view's centre first.
    EXPECT_EQ(ids[0].bound.left, kTownX);
    EXPECT_EQ(ids[0].bound.bottom, kTownY);
    ASSERT_TRUE(WaitUntilStored(satellite_, ids));

    const auto requests = datatest::TileRequests(*server_, "rawsate");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(datatest::SplitList(requests[0].params.at("c")), datatest::TileKeys(ids, 0, 30));
    EXPECT_EQ(datatest::SplitList(requests[1].params.at("c")), datatest::TileKeys(ids, 30, 45));
    for (const auto& r : requests) {
        EXPECT_EQ(r.params.at("l"), "18");
        EXPECT_EQ(r.path, "/");
    }
    // The outer requests are the proxy's form around them.
    int outer = 0;
    for (const auto& r : server_->receivedRequests())
        if (!r.proxied && r.params.count("qt") && r.params.at("qt") == "rg") {
            ++outer;
            EXPECT_EQ(r.params.at("mmproxyver"), "1");
            EXPECT_EQ(r.params.at("url").rfind(server_->baseUrl() + "/?type=rawsate&l=18&c=", 0), 0u);
        }
    EXPECT_GE(outer, 2);
    ASSERT_TRUE(WaitForMessages(31, 1));
    for (const auto& m : messages_.received) EXPECT_EQ(m, std::make_pair(int64_t(31), int64_t(0)));

    // Everything is at hand: the same view asks for nothing more.
    CVArray<CBVDBID> again;
    ASSERT_EQ(satellite_.QueryIDs(18, &view, again, 1, 0, nullptr), 1);
    EXPECT_EQ(again.GetSize(), 45);
    queue_.RunPending();
    EXPECT_EQ(datatest::TileRequests(*server_, "rawsate").size(), 2u);
}

TEST_F(SatelliteTilesTest, ARequestThatGetsNoAnswerIsAskedAgainAfterTheClientsTimeOut) {
    // The client drops the store's request before it goes out and says nothing, as a lost
    // request ends: the tiles stay pending only until the client's time-out has passed, on the
    // test's clock.
    datatest::RequestWatchTestClock clock;
    CBVDDDataTMP& store = satellite_.GetDataset().GetStore();
    _tavin_vi::CVHttpClient* client = store.GetHttpClient();
    ASSERT_NE(client, nullptr);
    const auto view = datatest::TileView(kTownX, kTownY, 2, 1, 256);
    CVArray<CBVDBID> ids;
    _tavin_vi::CVSocketMan* worker = _tavin_vi::CVHttpSocket::SocketMan(false);
    ASSERT_NE(worker, nullptr);
    worker->LockWorker();
    ASSERT_EQ(satellite_.QueryIDs(18, &view, ids, 1, 0, nullptr), 1);
    const int lost = store.GetRequestNumber();
    client->CancelRequest();
    worker->UnlockWorker();

    // Asked again at once, or at the time-out, the tiles are still pending.
    CVArray<CBVDBID> again;
    ASSERT_EQ(satellite_.QueryIDs(18, &view, again, 1, 0, nullptr), 1);
    EXPECT_EQ(store.GetRequestNumber(), lost);
    clock.Advance(uint32_t(client->GetTimeOut()));
    again.RemoveAll();
    ASSERT_EQ(satellite_.QueryIDs(18, &view, again, 1, 0, nullptr), 1);
    EXPECT_EQ(store.GetRequestNumber(), lost);
    // After the time-out the view's next look asks again, and the tiles come.
    clock.Advance(1);
    ASSERT_TRUE(PollUntil([&] {
        again.RemoveAll();
        satellite_.QueryIDs(18, &view, again, 1, 0, nullptr);
        return store.GetRequestNumber() != lost;
    }));
    ASSERT_TRUE(WaitUntilStored(satellite_, ids));
    EXPECT_EQ(datatest::TileRequests(*server_, "rawsate").size(), 1u);
}

TEST_F(SatelliteTilesTest, TilesComeBackAsTheServersJpegInAnImageLayer) {
    const auto view = datatest::TileView(kTownX, kTownY, 2, 1, 256);
    CVArray<CBVDBID> ids;
    ASSERT_EQ(satellite_.QueryIDs(18, &view, ids, 1, 0, nullptr), 1);
    ASSERT_TRUE(WaitUntilStored(satellite_, ids));
    for (int i = 0; i < ids.GetSize(); ++i) {
        CBVDBEntiySet* set = satellite_.GetEntitySet(&ids[i], 1);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->GetLevel(), 18);
        EXPECT_EQ(set->GetBound(), ids[i].bound);
        ASSERT_EQ(set->GetEntities().GetSize(), 1);
        CBVDBEntiy& entity = *set->GetEntities()[0];
        ASSERT_EQ(entity.GetLayerCount(), 3);
        EXPECT_EQ(entity.GetLayer(0)->GetLayerType(), 9u);
        EXPECT_EQ(entity.GetLayer(1)->GetLayerType(), 4u);
        EXPECT_EQ(entity.GetLayer(2)->GetLayerType(), 4u);
        const CBVDBGeoImage* image = ImageOf(entity);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 256u);
        EXPECT_EQ(image->height, 256u);
        EXPECT_EQ(image->depth, 24u);
        const std::vector<uint8_t> expected = ServerPixels(*server_, ids[i]);
        ASSERT_EQ(expected.size(), size_t(image->pixelBytes));
        EXPECT_EQ(std::memcmp(expected.data(), image->pixels, expected.size()), 0);
    }
    // Several tiles at once: each entity lives as long as the set.
    CBVDBEntiySet* both = satellite_.GetEntitySet(ids.GetData(), ids.GetSize());
    ASSERT_NE(both, nullptr);
    ASSERT_EQ(both->GetEntities().GetSize(), 2);
    EXPECT_NE(ImageOf(*both->GetEntities()[0]), nullptr);
    EXPECT_NE(ImageOf(*both->GetEntities()[1]), nullptr);
    EXPECT_NE(ImageOf(*both->GetEntities()[0])->pixels, ImageOf(*both->GetEntities()[1])->pixels);
}

TEST_F(SatelliteTilesTest, EmptyTilesTakeThePlaceholderWhenThereIsOne) {
    server_->setHandler("rawsate", [](const ms::ReceivedRequest& r) {
        return ms::Reply{200, "application/octet-stream", PackageOf(int(datatest::SplitList(r.params.at("c")).size()))};
    });
    const auto view = datatest::TileView(kTownX, kTownY, 2, 2, 256);
    CVArray<CBVDBID> ids;
    ASSERT_EQ(satellite_.QueryIDs(18, &view, ids, 1, 0, nullptr), 1);
    ASSERT_TRUE(PollUntil([&] { return datatest::TileRequests(*server_, "rawsate").size() == 1; }));
    // Nothing is stored, nothing is announced, and the same tiles (answered) are not asked
    // again: no new request is made.
    CBVDDDataTMP& store = satellite_.GetDataset().GetStore();
    const int number = store.GetRequestNumber();
    CVArray<CBVDBID> again;
    ASSERT_EQ(satellite_.QueryIDs(18, &view, again, 1, 0, nullptr), 1);
    EXPECT_EQ(store.GetRequestNumber(), number);
    EXPECT_EQ(satellite_.GetDataset().HasData(ids[0]), 0);
    EXPECT_EQ(messages_.Count(31), 0);

    // With a placeholder image in the configuration the empty tiles store it.
    const std::string placeholder = ms::satelliteTileJpeg(server_->city(), 10, kTownX >> 16, kTownY >> 16);
    auto block = datatest::DataBlockOf(placeholder);
    ASSERT_EQ(config_.Command(CBVDCConfig::kSetSatellitePlaceholder, &block, nullptr), 1);
    const auto other = datatest::TileView(kTownX + 1024, kTownY, 1, 1, 256);
    CVArray<CBVDBID> tile;
    ASSERT_EQ(satellite_.QueryIDs(18, &other, tile, 1, 0, nullptr), 1);
    ASSERT_TRUE(WaitUntilStored(satellite_, tile));
    CBVDBEntiySet* set = satellite_.GetEntitySet(&tile[0], 1);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(ImageOf(*set->GetEntities()[0])->width, 256u);

    // Where the directory has no satellite data the placeholder is shown, nothing asked.
    CBVDBID away = tile[0];
    away.bound.left -= 1 << 20;
    away.bound.right -= 1 << 20;
    away.tileX -= 4096;
    EXPECT_NE(satellite_.GetEntitySet(&away, 1), nullptr);
}

TEST_F(SatelliteTilesTest, FallbacksAreCoarserTilesAtHandCoarsestFirst) {
    // Level 17 tiles held for a 2 x 2 corner, level 16 tiles for the whole 3 x 3 area.
    const int32_t left = kTownX - 2048, bottom = kTownY - 2048;
    CVArray<CBVDBID> fine, coarse;
    const auto corner = datatest::TileView(left, bottom, 2, 2, 512);
    const auto area = datatest::TileView(left, bottom, 3, 3, 1024);
    ASSERT_EQ(satellite_.QueryIDs(17, &corner, fine, 1, 0, nullptr), 1);
    ASSERT_TRUE(WaitUntilStored(satellite_, fine));
    ASSERT_EQ(satellite_.QueryIDs(16, &area, coarse, 1, 0, nullptr), 1);
    ASSERT_TRUE(WaitUntilStored(satellite_, coarse));

    const auto view = datatest::TileView(left, bottom, 12, 12, 256);
    CVArray<CBVDBID> wanted, fallbacks;
    ASSERT_EQ(satellite_.QueryIDs(18, &view, wanted, 0, 0, nullptr), 1);
    ASSERT_EQ(wanted.GetSize(), 144);
    ASSERT_EQ(satellite_.GetFallbackIDs(18, &view, wanted, fallbacks), 1);
    // The four level-17 tiles cover their corner; the level-16 tiles the eight others.
    ASSERT_EQ(fallbacks.GetSize(), 12);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fallbacks[i].level, 16) << i;
    for (int i = 8; i < 12; ++i) EXPECT_EQ(fallbacks[i].level, 17) << i;
    for (int i = 0; i < fallbacks.GetSize(); ++i) EXPECT_EQ(fallbacks[i].flag, 18);
    CBVDBEntiySet* set = satellite_.GetEntitySet(&fallbacks[0], 1);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetLevel(), 18);

    CVArray<CBVDBID> none;
    EXPECT_EQ(satellite_.GetFallbackIDs(18, &view, none, fallbacks), 1);
    EXPECT_EQ(fallbacks.GetSize(), 0);
    EXPECT_EQ(satellite_.GetFallbackIDs(18, nullptr, wanted, fallbacks), 0);
}

TEST_F(SatelliteTilesTest, NoMoreThanTwentyFallbacks) {
    const int32_t left = kTownX - 4096, bottom = kTownY - 4096;
    CVArray<CBVDBID> held;
    const auto coarse = datatest::TileView(left, bottom, 6, 6, 512);
    ASSERT_EQ(satellite_.QueryIDs(17, &coarse, held, 1, 0, nullptr), 1);
    ASSERT_EQ(held.GetSize(), 36);
    ASSERT_TRUE(WaitUntilStored(satellite_, held));
    const auto view = datatest::TileView(left, bottom, 12, 12, 256);
    CVArray<CBVDBID> wanted, fallbacks;
    ASSERT_EQ(satellite_.QueryIDs(18, &view, wanted, 0, 0, nullptr), 1);
    ASSERT_EQ(satellite_.GetFallbackIDs(18, &view, wanted, fallbacks), 1);
    EXPECT_EQ(fallbacks.GetSize(), 20);
}

TEST_F(SatelliteTilesTest, AStoredTileThatIsNotAJpegIsRemovedOnItsFirstLoad) {
    server_->setHandler("rawsate", [](const ms::ReceivedRequest&) {
        return ms::Reply{200, "application/octet-stream", PackageOf(1, "not a jpeg at all")};
    });
    const auto view = datatest::TileView(kTownX, kTownY, 1, 1, 256);
    CVArray<CBVDBID> ids;
    ASSERT_EQ(satellite_.QueryIDs(18, &view, ids, 1, 0, nullptr), 1);
    ASSERT_TRUE(WaitUntilStored(satellite_, ids));
    EXPECT_EQ(satellite_.GetEntitySet(&ids[0], 1), nullptr);
    EXPECT_EQ(satellite_.GetDataset().HasData(ids[0]), 0);
}

// Replies that answer nothing, each on a store of its own (a case never meets the previous
// case's exchange).
struct EmptyReplyCase {
    const char* name;
    std::string body;
};

class SatelliteEmptyReplies : public SatelliteTilesTest, public ::testing::WithParamInterface<EmptyReplyCase> {};

TEST_P(SatelliteEmptyReplies, EndTheExchangeUntilTheNextView) {
    server_->setHandler("rawsate",
                        [body = GetParam().body](const ms::ReceivedRequest&) {
                            return ms::Reply{200, "application/octet-stream", body};
                        });
    const auto view = datatest::TileView(kTownX, kTownY, 3, 1, 256);
    CVArray<CBVDBID> ids, again;
    ASSERT_EQ(satellite_.QueryIDs(18, &view, ids, 1, 0, nullptr), 1);
    const std::vector<std::string> keys = datatest::TileKeys(ids, 0, ids.GetSize());
    const auto requestsOfView = [&] {
        size_t n = 0;
        for (const auto& r : datatest::TileRequests(*server_, "rawsate"))
            n += datatest::SplitList(r.params.at("c")) == keys;
        return n;
    };
    // A request the busy client refused is forgotten: the next loading query asks again
    // (one in flight is not asked twice).
    ASSERT_TRUE(PollUntil([&] {
        again.RemoveAll();
        satellite_.QueryIDs(18, &view, again, 1, 0, nullptr);
        return requestsOfView() >= 1;
    }));
    // Asked again by the next loading query once the reply has ended.
    ASSERT_TRUE(PollUntil([&] {
        again.RemoveAll();
        satellite_.QueryIDs(18, &view, again, 1, 0, nullptr);
        return requestsOfView() >= 2;
    }));
    EXPECT_EQ(satellite_.GetDataset().HasData(ids[0]), 0);
}

INSTANTIATE_TEST_SUITE_P(Replies, SatelliteEmptyReplies,
                         ::testing::Values(EmptyReplyCase{"no_tiles", PackageOf(0)},
                                           EmptyReplyCase{"cut_short", PackageOf(1, std::string(4000, 'x')).substr(0, 100)},
                                           EmptyReplyCase{"not_a_package", "<html>gone</html>"}),
                         [](const ::testing::TestParamInfo<EmptyReplyCase>& info) { return std::string(info.param.name); });

TEST_F(SatelliteTilesTest, CommandsCountClearAndCommitTheStore) {
    const auto view = datatest::TileView(kTownX, kTownY, 2, 2, 256);
    CVArray<CBVDBID> ids;
    ASSERT_EQ(satellite_.QueryIDs(18, &view, ids, 1, 0, nullptr), 1);
    ASSERT_TRUE(WaitUntilStored(satellite_, ids));
    EXPECT_GT(satellite_.Command(500, nullptr, nullptr), 0);
    EXPECT_EQ(satellite_.Command(502, nullptr, nullptr), 1);
    std::filesystem::create_directories(dirs_.Path() / "past");
    for (const char* name : {"DMTempidx.tmp", "DMTempdat.tmp", "HMTempdat.tmp"})
        std::ofstream(dirs_.Path() / "past" / name) << "old";
    EXPECT_EQ(satellite_.Command(501, nullptr, nullptr), 1);
    EXPECT_FALSE(std::filesystem::exists(dirs_.Path() / "past" / "DMTempidx.tmp"));
    EXPECT_FALSE(std::filesystem::exists(dirs_.Path() / "past" / "DMTempdat.tmp"));
    EXPECT_TRUE(std::filesystem::exists(dirs_.Path() / "past" / "HMTempdat.tmp"));
    for (int i = 0; i < ids.GetSize(); ++i) EXPECT_EQ(satellite_.GetDataset().HasData(ids[i]), 0);
    EXPECT_EQ(satellite_.Command(503, nullptr, nullptr), 0);
    EXPECT_EQ(satellite_.Command(800, nullptr, nullptr), 0);
}

TEST_F(SatelliteTilesTest, OnlyWhereTheDirectoryHasSatelliteDataAndOnlyLevelsOfTheTable) {
    // Outside the town but in the country: the town's record has satellite data above level
    // 13, the country's from level 13 down.
    const int32_t x = kTownX + 4 * 8192;
    ASSERT_LT(x + 2 * 8192, server_->city().regionBounds().right);
    const auto away = datatest::TileView(x, kTownY, 2, 2, 256);
    CVArray<CBVDBID> ids;
    EXPECT_EQ(satellite_.QueryIDs(18, &away, ids, 1, 0, nullptr), 0);
    const auto wide = datatest::TileView(x, kTownY, 2, 2, 8192);
    EXPECT_EQ(satellite_.QueryIDs(13, &wide, ids, 0, 0, nullptr), 1);
    CVArray<CBVDBID> none;
    EXPECT_EQ(satellite_.QueryIDs(20, &away, none, 0, 0, nullptr), 0);
    EXPECT_EQ(satellite_.QueryIDs(13, &wide, ids, 0, 0, nullptr), 0);  // out not empty
}

#endif
