// The traffic dataset and query object against the stand-in map server: requests of 30 keys
// and the rests, the check code, status-only replies, expiry, history traffic, the usage mark,
// the retry, and traffic events refreshed by their interval.
#if __has_include(<map_server/MapServer.h>)

#include <set>

#include "TrafficFixture.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/traffic/BVIDReplyPackage.h"
#include "map_server/TrafficData.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVRect;
using _tavin_vi::CVString;
namespace ms = map_server;

namespace {

// The traffic level key of a tile, used here only to label failures.
std::string TileKey(const CBVDBID& id) {
    CVString key;
    id.GetTrafficLevelKey(key);
    return datatest::Narrow(key);
}

// The style values of a decoded tile, layer by layer, line by line.
std::vector<std::vector<uint32_t>> StylesOf(const CBVDBEntiy& tile) {
    // Pushes the set's style once per object in it, so a set of three lines counts three times.
    // Sorting makes the comparison with ExpectedStyles independent of set and object order.
    std::vector<std::vector<uint32_t>> out;
    for (int l = 0; l < tile.GetLayerCount(); ++l) {
        std::vector<uint32_t> layer;
        CBVDBGeoLayer* g = tile.GetLayer(l);
        for (int s = 0; s < g->GetSetCount(); ++s)
            for (int o = 0; o < g->GetSet(s)->GetObjects().GetSize(); ++o) layer.push_back(g->GetSet(s)->GetStyleId());
        std::sort(layer.begin(), layer.end());
        out.push_back(layer);
    }
    return out;
}

// What the generator says the tile's lines are styled with under a status version.
std::vector<std::vector<uint32_t>> ExpectedStyles(const ms::TrafficGenerator& generator, const CBVDBID& id,
                                                  uint32_t statusVersion) {
    // Each generated line's style plus the status offset for this version, per group; the tile is
    // addressed by baseLevel and its tile numbers, and the values are sorted to match StylesOf.
    std::vector<std::vector<uint32_t>> out;
    for (const auto& group : generator.tileLines({id.baseLevel, int32_t(id.tileX), int32_t(id.tileY)})) {
        std::vector<uint32_t> layer;
        for (const auto& line : group) layer.push_back(line.style + ms::TrafficGenerator::statusOf(line, statusVersion));
        std::sort(layer.begin(), layer.end());
        out.push_back(layer);
    }
    return out;
}

class TrafficLoaderTest : public datatest::TrafficFixture {
protected:
    // Queries the view at level with loading; the identifiers answered.
    std::vector<CBVDBID> Query(int level, const CVRect& rect) { return Ask(level, rect, 1); }
    // The tiles of the view (without loading).
    std::vector<CBVDBID> Tiles(int level, const CVRect& rect) { return Ask(level, rect, 0); }
    // Turns the rectangle into a quadrangle and copies the answered identifiers out of the
    // CVArray. With load set, a view nothing is yet held for answers empty while its tiles are
    // requested (see the 100-tile test).
    std::vector<CBVDBID> Ask(int level, const CVRect& rect, int load) {
        const _tavin_vi::tagQuadrangle view = datatest::ViewOf(rect);
        CVArray<CBVDBID> ids;
        query_.QueryIDs(level, &view, ids, load, 0, nullptr);
        return std::vector<CBVDBID>(ids.GetData(), ids.GetData() + ids.GetSize());
    }
    // Tiles the generator puts no lines in are skipped by ExpectStatuses, which still requires at
    // least one checked tile.
    bool HasRoads(const CBVDBID& id) {
        return !generator_.tileLines({id.baseLevel, int32_t(id.tileX), int32_t(id.tileY)}).empty();
    }
    // Every tile with roads decodes with the styles of the status version.
    void ExpectStatuses(const std::vector<CBVDBID>& tiles, uint32_t statusVersion) {
        int checked = 0;
        for (size_t i = 0; i < tiles.size(); ++i) {
            if (!HasRoads(tiles[i])) continue;
            SCOPED_TRACE(TileKey(tiles[i]));
            CBVDBEntiy* tile = query_.GetDataset().GetTileEntity(tiles[i]);
            ASSERT_TRUE(tile);
            // auxA of a stored tile holds the status version it was decoded with.
            EXPECT_EQ(tile->GetID().auxA, statusVersion);
            EXPECT_EQ(StylesOf(*tile), ExpectedStyles(generator_, tiles[i], statusVersion));
            ++checked;
        }
        EXPECT_GT(checked, 0);
    }
    // The live status version for the clock with a 120-second period; advancing the clock by 120
    // therefore gives a different version, as the expiry test asserts.
    uint32_t LiveStatus() const { return ms::TrafficGenerator::liveStatusVersion(clock_.Now(), 120); }
    size_t TileRequests() { return datatest::Requests(*server_, "vtra").size(); }
    bool Idle() { return !query_.GetDataset().IsLoading(); }

    ms::TrafficGenerator generator_{1, 1};
};

}  // namespace

// A 10 x 10 view at level 17 gives 100 tiles, sent as keys in groups of at most 30: 30, 30, 30 and
// the rest of 10, four requests. Each key is "x_y_17,geometry,status" with both versions 0 while
// nothing is held.
TEST_F(TrafficLoaderTest, HundredTilesGoOutAsThirtyKeysThenTheRestsUntilEveryOneIsAnswered) {
    const CVRect view = datatest::TownTiles(17, -5, -5, 10, 10);
    const std::vector<CBVDBID> tiles = Tiles(17, view);
    ASSERT_EQ(tiles.size(), 100u);
    EXPECT_EQ(Query(17, view).size(), 0u);  // nothing held yet
    // Waits for the fourth request and for loading to end, so every reply has been handled before
    // the checks.
    ASSERT_TRUE(datatest::PollUntil(queue_, [&] { return TileRequests() == 4 && Idle(); }));
    const auto requests = datatest::Requests(*server_, "vtra");
    std::set<std::string> asked;
    std::vector<size_t> sizes;
    for (const auto& request : requests) {
        const auto keys = datatest::SplitOn(request.at("idv"), '|');
        sizes.push_back(keys.size());
        EXPECT_EQ(request.at("fv"), "12");
        EXPECT_EQ(request.at("stv"), "4");
        EXPECT_TRUE(request.count("cuid"));  // the common parameters
        for (const auto& key : keys) {
            EXPECT_TRUE(key.ends_with("_17,0,0")) << key;  // nothing held: versions 0
            // Drops the versions after the first comma so the asked keys compare with the tiles'
            // "x_y_17" names.
            asked.insert(key.substr(0, key.find(',')));
        }
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{30, 30, 30, 10}));
    std::set<std::string> wanted;
    for (size_t i = 0; i < tiles.size(); ++i)
        wanted.insert(std::to_string(int(tiles[i].tileX)) + "_" + std::to_string(int(tiles[i].tileY)) + "_17");
    EXPECT_EQ(asked, wanted);
    ExpectStatuses(tiles, LiveStatus());
    // Storing tiles posts at least one data message with wparam 21.
    EXPECT_GE(messages_.Count(21), 1);
}

TEST_F(TrafficLoaderTest, ATileReplyIsStoredOnlyWhenItsCheckCodeMatches) {
    const CVRect view = datatest::TownTiles(17, 0, 0, 1, 1);
    const std::vector<CBVDBID> tiles = Tiles(17, view);
    ASSERT_EQ(tiles.size(), 1u);
    ASSERT_TRUE(HasRoads(tiles[0]));
    // The handler builds the normal package but puts 32 'a' characters in the check code, which no
    // longer matches the body, so nothing is stored and no message 21 is posted.
    server_->setHandler("vtra", [this](const ms::ReceivedRequest& request) {
        ms::Reply reply{200, "application/octet-stream",
                        ms::trafficTilesPackage(generator_, request.params.at("idv"), LiveStatus(), settings_,
                                                clock_.Now())};
        reply.checkCode = std::string(32, 'a');
        return std::optional<ms::Reply>(reply);
    });
    Query(17, view);
    ASSERT_TRUE(datatest::PollUntil(queue_, [&] { return TileRequests() == 1 && Idle(); }));
    EXPECT_EQ(query_.GetDataset().GetTileEntity(tiles[0]), nullptr);
    EXPECT_EQ(messages_.Count(21), 0);
    // The same reply with its own digest (the server's default) is stored.
    server_->setHandler("vtra", nullptr);
    // With the handler cleared, the server's own digest is used and the same tile is stored.
    Query(17, datatest::TownTiles(17, 0, 0, 1, 1));
    ASSERT_TRUE(datatest::PollUntil(queue_, [&] { return TileRequests() == 2 && Idle(); })) << TileRequests();
    ASSERT_TRUE(query_.GetDataset().GetTileEntity(tiles[0]) != nullptr);
    // And one without a check code.
    Configure([](ms::TrafficSettings& s) { s.checkCode = false; });
    // A neighbouring tile, not yet held, shows that a reply with no check code at all is stored
    // too.
    const std::vector<CBVDBID> other = Tiles(17, datatest::TownTiles(17, -1, -1, 1, 1));
    Query(17, datatest::TownTiles(17, -1, -1, 1, 1));
    ASSERT_TRUE(datatest::PollUntil(queue_, [&] { return query_.GetDataset().GetTileEntity(other[0]) != nullptr; }));
}

TEST_F(TrafficLoaderTest, ExpiredTilesAreAskedAgainAndANewStatusArrivesWithoutTheGeometry) {
    const CVRect view = datatest::TownTiles(17, -1, -1, 2, 2);
    const std::vector<CBVDBID> tiles = Tiles(17, view);
    Query(17, view);
    ASSERT_TRUE(datatest::PollUntil(queue_, [&] { return TileRequests() == 1 && Idle(); }));
    const uint32_t first = LiveStatus();
    ExpectStatuses(tiles, first);
    // Within the validity the same view is answered from the last list, asking nothing.
    EXPECT_EQ(Query(17, view).size(), 4u);
    // 59 seconds on, the view is still answered from the held list with no request; at 61 it has
    // expired, so validity ends between the two.
    clock_.Advance(59);
    EXPECT_EQ(Query(17, view).size(), 4u);
    EXPECT_EQ(TileRequests(), 1u);
    // Past it the tiles go out again, naming the versions held; nothing changed, so the
    // stored records are made fresh again.
    clock_.Advance(2);
    Query(17, view);
    ASSERT_TRUE(datatest::PollUntil(queue_, [&] { return TileRequests() == 2 && Idle(); }));
    // The second request names the versions held: geometry 1 and the first status version.
    for (const std::string& key : datatest::SplitOn(datatest::Requests(*server_, "vtra")[1].at("idv"), '|'))
        EXPECT_TRUE(key.ends_with(",1," + std::to_string(first))) << key;
    // Nothing changed, so the reply renews the stored records and the next query asks nothing.
    EXPECT_EQ(Query(17, view).size(), 4u);
    EXPECT_EQ(TileRequests(), 2u);
    // In the next status period the statuses change: the reply carries status blocks only.
    clock_.Advance(120);
    const uint32_t second = LiveStatus();
    ASSERT_NE(second, first);
    Query(17, view);
    ASSERT_TRUE(datatest::PollUntil(queue_, [&] { return TileRequests() == 3 && Idle(); }));
    ExpectStatuses(tiles, second);
    // That reply (as the server made it) held status blocks only.
    const std::string package =
        ms::trafficTilesPackage(generator_, datatest::Requests(*server_, "vtra")[2].at("idv"), second, settings_, 0);
    CVArray<CBVDBID> asked;
    for (const CBVDBID& id : tiles) asked.Add(id);
    CBVIDReplyPackage parts;
    parts.SetRequest(asked);
    // Parse yields four parts, one per asked tile; each has a status block and no geometry.
    ASSERT_EQ(parts.Parse(reinterpret_cast<const uint8_t*>(package.data()), uint32_t(package.size())), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(parts.GetStatusLength(i), 0u);
        EXPECT_EQ(parts.GetGeometryLength(i), 0u);
    }
}

TEST_F(TrafficLoaderTest, HistoryTrafficNamesEveryKeyInOneRequestWithoutTheCommonParameters) {
    // Week 3, hour 8 switches to history traffic: one "hisvtra" request naming all 100 keys, no
    // common parameters such as cuid, and no "vtra" requests.
    query_.SetRequestParam(3, 8);
    const CVRect view = datatest::TownTiles(17, -5, -5, 10, 10);
    const std::vector<CBVDBID> tiles = Tiles(17, view);
    Query(17, view);
    ASSERT_TRUE(datatest::PollUntil(queue_, [&] { return datatest::Requests(*server_, "hisvtra").size() == 1 && Idle(); }));
    const auto request = datatest::Requests(*server_, "hisvtra")[0];
    EXPECT_EQ(datatest::SplitOn(request.at("idv"), '|').size(), 100u);
    EXPECT_EQ(request.at("week"), "3");
    EXPECT_EQ(request.at("hour"), "8");
    EXPECT_EQ(request.count("cuid"), 0u);
    EXPECT_EQ(TileRequests(), 0u);
    ExpectStatuses(tiles, ms::TrafficGenerator::historyStatusVersion(3, 8));
    // Below level 10 history traffic has nothing to offer.
    const _tavin_vi::tagQuadrangle coarse = datatest::ViewOf(datatest::TownTiles(9, 0, 0, 1, 1));
    CVArray<CBVDBID> ids;
    // Level 9 returns 0 because history traffic starts at level 10.
    EXPECT_EQ(query_.QueryIDs(9, &coarse, ids, 1, 0, nullptr), 0);
    // Back to real time: the next query starts afresh with the live form.
    query_.SetRequestParam(0, 0);
    // After resetting to 0, 0 a tile not yet held goes out as a live "vtra" request again.
    Query(17, datatest::TownTiles(17, 6, 6, 1, 1));
    ASSERT_TRUE(datatest::PollUntil(queue_, [&] { return TileRequests() == 1 && Idle(); }));
}

TEST_F(TrafficLoaderTest, TheFirstRequestAfterTheMapShowsTrafficCarriesTheUsageMark) {
    // Only the request right after the mark carries stat=1 (with c=131); the second request lacks
    // stat.
    CBVIDDataset::MarkTrafficShown();
    Query(17, datatest::TownTiles(17, 0, 0, 1, 1));
    ASSERT_TRUE(datatest::PollUntil(queue_, [&] { return TileRequests() == 1 && Idle(); }));
    Query(17, datatest::TownTiles(17, -1, 0, 1, 1));
    ASSERT_TRUE(datatest::PollUntil(queue_, [&] { return TileRequests() == 2 && Idle(); }));
    const auto requests = datatest::Requests(*server_, "vtra");
    EXPECT_EQ(requests[0].at("stat"), "1");
    EXPECT_EQ(requests[0].at("c"), "131");
    EXPECT_EQ(requests[1].count("stat"), 0u);
}

TEST_F(TrafficLoaderTest, AFailingRequestIsSentOnceMoreThenDropped) {
    // Every "vtra" request fails with 500. The count stops at 2, the first send and one retry, and
    // then the tile is dropped. Restoring the handler lets a new tile's request go out as the
    // third.
    server_->setHandler("vtra", [](const ms::ReceivedRequest&) {
        return std::optional<ms::Reply>(ms::Reply{500, "text/plain", "down\n"});
    });
    Query(17, datatest::TownTiles(17, 0, 0, 1, 1));
    ASSERT_TRUE(datatest::PollUntil(queue_, [&] { return TileRequests() == 2 && Idle(); }));
    EXPECT_EQ(TileRequests(), 2u);
    server_->setHandler("vtra", nullptr);
    Query(17, datatest::TownTiles(17, -1, 0, 1, 1));
    ASSERT_TRUE(datatest::PollUntil(queue_, [&] { return TileRequests() == 3 && Idle(); }));
}

TEST_F(TrafficLoaderTest, EventsAreAskedWhenTheirIntervalHasPassedAndFoundByTheirKey) {
    const CVRect town = datatest::TownTiles(15, -1, -1, 2, 2);
    // Collects every event label across the entities of the level-15 set; the first call finds
    // none and starts the events request.
    auto labels = [&] {
        CBVDBEntiySet* set = query_.GetEventEntitySet(15, town);
        std::vector<const CBVDBGeoMEventLable*> out;
        for (int e = 0; e < set->GetEntities().GetSize(); ++e) {
            CBVDBGeoObjSet** sets = nullptr;
            const int n = set->GetEntities()[e]->GetLabelSets(kBVGeoEventLable, &sets);
            for (int s = 0; s < n; ++s)
                for (int o = 0; o < sets[s]->GetObjects().GetSize(); ++o)
                    out.push_back(static_cast<const CBVDBGeoMEventLable*>(sets[s]->GetObjects()[o]));
        }
        return out;
    };
    auto asked = [&] { return datatest::Requests(*server_, "etra"); };
    EXPECT_TRUE(labels().empty());  // the town's events are asked for
    ASSERT_TRUE(datatest::PollUntil(queue_, [&] { return messages_.Count(21) == 1; }));
    ASSERT_EQ(asked().size(), 1u);
    EXPECT_EQ(asked()[0].at("c"), "131");
    EXPECT_EQ(asked()[0].count("time"), 0u);
    const auto found = labels();
    ASSERT_EQ(found.size(), generator_.events().size());
    // Command 404 reports the refresh interval: the reply's 5 becomes 300, and the clock steps
    // below (299, then 300) treat it as seconds.
    EXPECT_EQ(query_.Command(404, nullptr, nullptr), 300);  // "Interval": "5"
    // Within the interval nothing is asked; at its end the server's time goes along.
    clock_.Advance(299);
    labels();
    EXPECT_EQ(asked().size(), 1u);
    // At the full 300 seconds the next lookup asks again and sends the server's time (kEventsTime)
    // with the request.
    clock_.Advance(1);
    labels();
    ASSERT_TRUE(datatest::PollUntil(queue_, [&] { return asked().size() == 2 && Idle(); }));
    EXPECT_EQ(asked()[1].at("time"), std::to_string(ms::TrafficGenerator::kEventsTime));
    // The unchanged reply stores nothing and posts no second message 21, yet it restarts the
    // interval, so the lookup that follows asks nothing.
    EXPECT_EQ(messages_.Count(21), 1);  // "nothing changed" stores nothing
    EXPECT_EQ(labels().size(), found.size());
    labels();
    EXPECT_EQ(asked().size(), 2u);  // the unchanged reply restarted the interval

    // By key: the 32-byte field, all of it; the detail comes with it.
    const auto events = generator_.events();
    for (const CBVDBGeoMEventLable* label : labels()) {
        // Command 402 finds the detail by the whole 32-byte key field. Cutting the key to 30
        // characters makes it miss (0), and a key no event has also gives 0.
        char key[32];
        std::memcpy(key, label->key, 32);
        CBVDBGeoMEventLable detail;
        ASSERT_EQ(query_.Command(402, key, &detail), 1);
        EXPECT_EQ(detail.startTime, label->startTime);
        EXPECT_EQ(detail.endTime, label->endTime);
        EXPECT_EQ(detail.description, label->description);
        EXPECT_FALSE(detail.description.IsEmpty());
        key[30] = 0;  // 30 characters
        EXPECT_EQ(query_.Command(402, key, &detail), 0);
    }
    char other[32] = "201_0123456789abcdef0123456789a";
    CBVDBGeoMEventLable detail;
    EXPECT_EQ(query_.Command(402, other, &detail), 0);
}

#endif
