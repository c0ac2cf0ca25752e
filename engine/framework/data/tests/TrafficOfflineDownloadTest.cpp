// Offline traffic downloads against the stand-in map server: the chosen city and city 0
// arrive byte for byte, verified and listed, and their tiles are then served from the
// files; interrupted downloads resume from the partial file; a file that fails its digest
// is never kept; the list holds six cities; a tile that changed makes the files stale.
#include <gtest/gtest.h>

#if __has_include(<map_server/MapServer.h>)

#include <atomic>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "TrafficFixture.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/id/BVDBID.h"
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
    // The city's record in the list the downloads keep, when listed.
    std::optional<CBVDCTrafficRecord> Listed(int32_t city) {
        for (const CBVDCTrafficRecord& record : Cities())
            if (record.id == city) return record;
        return std::nullopt;
    }
    std::vector<CBVDCTrafficRecord> Cities() {
        _tavin_vi::CVArray<CBVDCTrafficRecord> records;
        downloads_->CopyCities(records);
        return std::vector<CBVDCTrafficRecord>(records.GetData(), records.GetData() + records.GetSize());
    }
    bool Complete(int32_t city) {
        const std::optional<CBVDCTrafficRecord> record = Listed(city);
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
    // 214 pauses and 213 resumes every download.
    void Switch(int id) {
        int32_t value[2] = {2, 0};
        vmp_.Command(id, value, nullptr);
    }
    std::filesystem::path FileOf(int32_t city, const char* suffix) const {
        return Folder() / (std::to_string(city) + ".dat" + suffix);
    }
    struct Asked {
        uint64_t from;   // the first byte of the range asked for
        std::string md5; // the CheckCode sent, "" for none
        bool operator==(const Asked&) const = default;
    };
    // The offline file requests of the city the server received.
    std::vector<Asked> AskedFor(int32_t city) const {
        std::vector<Asked> asked;
        for (const auto& request : server_->receivedRequests()) {
            const auto qt = request.params.find("qt"), c = request.params.find("city");
            if (qt == request.params.end() || qt->second != "geovtra" || c == request.params.end() ||
                c->second != std::to_string(city))
                continue;
            // The pooled client asks for its first block: "bytes=<from>-<from + block - 1>".
            const auto range = request.headers.find("range");
            const auto md5 = request.headers.find("checkcode");
            asked.push_back({range == request.headers.end() ? ~0ull : std::stoull(range->second.substr(6)),
                             md5 == request.headers.end() ? "" : md5->second});
        }
        return asked;
    }
    // The key of the tile at the town's centre: at level 16 served from the town's file, at
    // levels 6-9 from city 0's.
    static _tavin_vi::CVString TownTileKey(int level = 16) {
        const int64_t w = ms::trafficRowOfBase(level)->width;
        const ms::Rect& town = OfflineTrafficGenerator().townBounds();
        const std::string key = std::to_string(level) + "_" + std::to_string((town.left + town.right) / 2 / w) + "_" +
                                std::to_string((town.bottom + town.top) / 2 / w);
        return _tavin_vi::CVString(key.c_str());
    }
    // Whether ReadOffline serves the tile; a record served is checked and freed.
    bool Served(const _tavin_vi::CVString& key) {
        uint8_t* record = nullptr;
        int length = 0;
        downloads_->ReadOffline(key, &record, &length);
        if (!record) return false;
        EXPECT_GT(length, 0);
        _tavin_vi::CVMem::Deallocate(record);
        return true;
    }

    // The town's file comes with its last byte changed, so it never matches its digest.
    void ServeTheTownDamaged() {
        std::string damaged = OfflineTrafficGenerator().offlineFile(ms::kTownId, 1);
        damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 0x01);
        server_->setHandler("geovtra", [damaged](const ms::ReceivedRequest& request) -> std::optional<ms::Reply> {
            if (request.params.at("city") != std::to_string(ms::kTownId)) return std::nullopt;
            ms::Reply reply{200, "application/octet-stream", damaged};
            reply.checkCode = damaged.substr(120, 32);
            return reply;
        });
    }
    // After the first attempt and two more the town is given up: neither its file nor its
    // listing is left to serve tiles from, and city 0, queued behind it, comes.
    void ExpectTheTownGivenUpAfterThreeAttempts() {
        const auto givenUp = [&] {
            return !Listed(ms::kTownId) && !std::filesystem::exists(FileOf(ms::kTownId, "_svc")) &&
                   !std::filesystem::exists(FileOf(ms::kTownId, "_seg"));
        };
        EXPECT_TRUE(datatest::PollUntil(queue_, [&] {
            return AskedFor(ms::kTownId).size() >= 3 && givenUp() && Complete(0);
        })) << "asked " << AskedFor(ms::kTownId).size() << " times";
        EXPECT_EQ(AskedFor(ms::kTownId).size(), 3u);
        EXPECT_TRUE(givenUp());
        EXPECT_FALSE(Served(TownTileKey()));
    }

    CBVIDDataVMP vmp_;
    CBVIDDataVMP* downloads_ = &vmp_;  // whose list the checks read
};

// Chooses the town again from inside the event that ends the first reply of its download,
// before the downloads have taken that reply.
class ChosenAgainAsItsReplyEnds : public CBVIDDataVMP {
public:
    int Update(_tavin_vi::CVHttpClient* client, int event, void* data, int length,
               const _tavin_vi::tagHttpEventInfo& info) override {
        if (event == _tavin_vi::kVHttpEventComplete && info.requestType == kRequestType &&
            info.requestId == ms::kTownId && !choseAgain.exchange(true)) {
            int32_t town = ms::kTownId;
            Command(102, &town, nullptr);
        }
        return CBVIDDataVMP::Update(client, event, data, length, info);
    }
    std::atomic<bool> choseAgain{false};
};

TEST_F(TrafficOfflineDownloadTest, TheChosenCityAndCityZeroArriveVerifiedAndServeTheirTiles) {
    Choose(ms::kTownId);
    ASSERT_TRUE(Downloaded({ms::kTownId, 0}));
    for (int32_t city : {ms::kTownId, 0}) {
        SCOPED_TRACE(city);
        EXPECT_EQ(FileBytes(FileOf(city, "_svc")), OfflineTrafficGenerator().offlineFile(city, 1));
        EXPECT_FALSE(std::filesystem::exists(FileOf(city, "_seg")));
    }
    // A tile of the town at level 16 comes from the town's file, one at level 8 from city 0's.
    EXPECT_TRUE(Served(TownTileKey()));
    EXPECT_TRUE(Served(TownTileKey(8)));
}

// The next start reads the list back: a finished file whose digest checks serves its tiles
// at once and is not fetched again; one that no longer checks goes and is fetched anew.
TEST_F(TrafficOfflineDownloadTest, FinishedFilesServeTheNextRunWithoutADownload) {
    Choose(ms::kTownId);
    ASSERT_TRUE(Downloaded({ms::kTownId, 0}));
    {
        std::fstream damage(FileOf(0, "_svc"), std::ios::in | std::ios::out | std::ios::binary);
        damage.seekp(400);
        damage.put('\x5a');
    }
    server_->clearReceivedRequests();

    CBVDCConfig config;  // the next run's
    ASSERT_EQ(config.Init(dirs_.Dir("cfg"), dirs_.Dir("style"), dirs_.Dir("vmp"), dirs_.Dir("tmp")), 1);
    CBVIDDataVMP next;
    ASSERT_EQ(next.Init(dirs_.Dir("vmp"), &config), 1);
    downloads_ = &next;
    EXPECT_TRUE(Complete(ms::kTownId));
    EXPECT_FALSE(Listed(0));
    EXPECT_FALSE(std::filesystem::exists(FileOf(0, "_svc")));
    EXPECT_TRUE(Served(TownTileKey()));

    int32_t town = ms::kTownId;
    next.Command(102, &town, nullptr);
    ASSERT_TRUE(Downloaded({ms::kTownId, 0}));
    EXPECT_TRUE(AskedFor(ms::kTownId).empty());
    EXPECT_FALSE(AskedFor(0).empty());
    EXPECT_TRUE(Served(TownTileKey(8)));
}

// Through the traffic dataset: once the town is downloaded the geometry of its tiles comes
// from the file, so the live requests name the file's geometry version and the replies bring
// statuses only (a geometry reply for a served tile would have dropped the files, as it does
// once the server's geometry changes).
TEST_F(TrafficOfflineDownloadTest, TheDatasetTakesTheTownsGeometryFromTheFileUntilTheServersGeometryChanges) {
    downloads_ = &query_.GetDataset().GetOffline();
    int32_t chosen = ms::kTownId;
    query_.GetDataset().Command(102, &chosen, nullptr);
    ASSERT_TRUE(Downloaded({ms::kTownId, 0}));
    server_->clearReceivedRequests();
    const _tavin_vi::tagQuadrangle view = datatest::ViewOf(datatest::TownTiles(16, -1, -1, 3, 3));
    _tavin_vi::CVArray<CBVDBID> tiles, answered;
    query_.QueryIDs(16, &view, tiles, 0, 0, nullptr);
    query_.QueryIDs(16, &view, answered, 1, 0, nullptr);
    ASSERT_TRUE(datatest::PollUntil(queue_, [&] {
        return !datatest::Requests(*server_, "vtra").empty() && !query_.GetDataset().IsLoading();
    }));
    std::map<std::string, std::string> geometryAsked;  // "x_y_16" -> the geometry version asked with
    for (const auto& request : datatest::Requests(*server_, "vtra"))
        for (const std::string& key : datatest::SplitOn(request.at("idv"), '|')) {
            const std::vector<std::string> parts = datatest::SplitOn(key, ',');
            ASSERT_EQ(parts.size(), 3u) << key;
            geometryAsked[parts[0]] = parts[1];
        }
    const ms::Rect& town = OfflineTrafficGenerator().townBounds();
    const int64_t w = ms::trafficRowOfBase(16)->width;
    int withRoads = 0, inside = 0;
    for (int i = 0; i < tiles.GetSize(); ++i) {
        const CBVDBID& id = tiles[i];
        if (OfflineTrafficGenerator().tileLines({16, int64_t(id.tileX), int64_t(id.tileY)}).empty()) continue;
        ++withRoads;
        const std::string key = std::to_string(id.tileX) + "_" + std::to_string(id.tileY) + "_16";
        // The town's file covers the tiles inside its bounds; the others come whole from the
        // live replies.
        const int64_t x = id.tileX, y = id.tileY;
        const bool inFile = x >= town.left / w && x <= (town.right - 1) / w && y >= town.bottom / w &&
                            y <= (town.top - 1) / w;
        EXPECT_EQ(geometryAsked[key], inFile ? "1" : "0") << key;
        inside += inFile;
        EXPECT_NE(query_.GetDataset().GetTileEntity(id), nullptr) << key;
    }
    EXPECT_GT(inside, 0);
    EXPECT_GT(withRoads, inside);
    EXPECT_TRUE(Complete(ms::kTownId));
    EXPECT_TRUE(Complete(0));

    // The server's geometry moves on: past the validity the live reply brings new geometry
    // for tiles the file served, so the files are dropped and downloaded again, now of the
    // new version.
    Configure([](ms::TrafficSettings& s) { s.geometryVersion = 2; });
    server_->clearReceivedRequests();
    clock_.Advance(uint32_t(settings_.validitySeconds) + 1);
    query_.QueryIDs(16, &view, answered, 1, 0, nullptr);
    ASSERT_TRUE(datatest::PollUntil(queue_, [&] {
        return !datatest::Requests(*server_, "geovtra").empty() && Complete(ms::kTownId) && Complete(0);
    }));
    EXPECT_TRUE(FileBytes(FileOf(ms::kTownId, "_svc")) == OfflineTrafficGenerator().offlineFile(ms::kTownId, 2));
    EXPECT_TRUE(FileBytes(FileOf(0, "_svc")) == OfflineTrafficGenerator().offlineFile(0, 2));
}

// An interrupted download left the start of the town's file: the download asks for the rest
// and the finished file checks out. Below 152 bytes the header is completed from the reply.
// A partial of other bytes fails the digest: the file is refused and fetched whole again.
TEST_F(TrafficOfflineDownloadTest, APartialFileResumesFromItsSizeAndTheWholeFileIsVerified) {
    const std::string town = OfflineTrafficGenerator().offlineFile(ms::kTownId, 1);
    const uint64_t half = town.size() / 2;
    std::string changed = town.substr(0, half);
    changed[200] = char(changed[200] ^ 0x5a);
    struct Case {
        const char* name;
        std::string partial;
        std::vector<uint64_t> from;  // the first byte of each request of the town
    };
    const Case cases[] = {
        {"100 bytes, inside the header", town.substr(0, 100), {100}},
        {"152 bytes, the header exactly", town.substr(0, 152), {152}},
        {"half the file", town.substr(0, half), {half}},
        {"half a file with a changed byte", changed, {half, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vmp_.Command(401, nullptr, nullptr);  // every file of the last case goes
        ASSERT_FALSE(std::filesystem::exists(FileOf(ms::kTownId, "_svc")));
        std::ofstream(FileOf(ms::kTownId, "_seg"), std::ios::binary) << c.partial;
        server_->clearReceivedRequests();
        Choose(ms::kTownId);
        ASSERT_TRUE(Downloaded({ms::kTownId, 0}));
        EXPECT_TRUE(FileBytes(FileOf(ms::kTownId, "_svc")) == town);
        EXPECT_FALSE(std::filesystem::exists(FileOf(ms::kTownId, "_seg")));
        std::vector<uint64_t> from;
        for (const Asked& asked : AskedFor(ms::kTownId)) from.push_back(asked.from);
        EXPECT_EQ(from, c.from);
        // The city was listed from the file's own header, not from the reply's first bytes.
        const std::optional<CBVDCTrafficRecord> record = Listed(ms::kTownId);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->gv, 1);
        EXPECT_EQ(record->bounds.left, OfflineTrafficGenerator().townBounds().left);
        EXPECT_EQ(record->bounds.top, OfflineTrafficGenerator().townBounds().top);
        EXPECT_TRUE(Served(TownTileKey()));
    }
}

// A paused download resumes from the bytes it holds and names the file they belong to by its
// CheckCode; when the server's file changed meanwhile, the new file arrives whole.
TEST_F(TrafficOfflineDownloadTest, APausedDownloadResumesWithARangeAndTheCheckCodeOfItsFile) {
    constexpr size_t kHeld = 8000;
    const std::string md5 = OfflineTrafficGenerator().offlineFile(ms::kTownId, 1).substr(120, 32);
    for (const uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        vmp_.Command(401, nullptr, nullptr);
        Configure([](ms::TrafficSettings& s) { s.geometryVersion = 1; });
        server_->clearReceivedRequests();
        server_->holdCityFile(kHeld);
        Choose(ms::kTownId);
        ASSERT_TRUE(server_->waitForHeldReply());
        ASSERT_TRUE(datatest::PollUntil(queue_, [&] {
            std::error_code error;
            return std::filesystem::file_size(FileOf(ms::kTownId, "_seg"), error) == kHeld;
        }));
        Choose(ms::kTownId);  // chosen again while it downloads: not restarted
        EXPECT_EQ(AskedFor(ms::kTownId).size(), 1u);
        Switch(214);
        server_->releaseHeldReply();
        Configure([&](ms::TrafficSettings& s) { s.geometryVersion = version; });
        server_->clearReceivedRequests();
        Switch(213);
        ASSERT_TRUE(Downloaded({ms::kTownId, 0}));
        // The server sends a changed file whole; the pooled client reports that as a range
        // ignored, so the partial file goes and the next attempt starts at byte 0.
        const std::vector<Asked> resumed{{kHeld, md5}}, restarted{{kHeld, md5}, {0, ""}};
        EXPECT_EQ(AskedFor(ms::kTownId), version == 1 ? resumed : restarted);
        EXPECT_TRUE(FileBytes(FileOf(ms::kTownId, "_svc")) == OfflineTrafficGenerator().offlineFile(ms::kTownId, version));
        EXPECT_TRUE(FileBytes(FileOf(0, "_svc")) == OfflineTrafficGenerator().offlineFile(0, version));
        EXPECT_EQ(Listed(ms::kTownId).value_or(CBVDCTrafficRecord()).gv, int32_t(version));
    }
}

// A file that never matches its digest is refused: after the first attempt and two more the
// city is given up, and neither the file nor its listing is left to serve tiles from.
TEST_F(TrafficOfflineDownloadTest, AFileThatFailsItsDigestIsGivenUpAndNeverServed) {
    ServeTheTownDamaged();
    Choose(ms::kTownId);
    ExpectTheTownGivenUpAfterThreeAttempts();
}

// Chosen again at the moment its reply ends, before the downloads took that reply (a tap can
// land there): the download goes on as when chosen again at any other moment, its reply is
// judged, and nothing else starts until it has been.
TEST_F(TrafficOfflineDownloadTest, ACityChosenAgainAsItsReplyEndsIsNotStartedOver) {
    ServeTheTownDamaged();
    ChosenAgainAsItsReplyEnds downloads;
    ASSERT_EQ(downloads.Init(dirs_.Dir("vmp"), &config_), 1);
    downloads_ = &downloads;
    int32_t town = ms::kTownId;
    downloads.Command(102, &town, nullptr);
    ExpectTheTownGivenUpAfterThreeAttempts();
    EXPECT_TRUE(downloads.choseAgain);
}

// The list keeps six cities: each city that enters a full list pushes out the one used
// longest ago, files and all. Cities of an older geometry version go as soon as a newer
// file's header arrives.
TEST_F(TrafficOfflineDownloadTest, TheListKeepsSixCitiesAndDropsTheLeastRecentlyUsedWithItsFiles) {
    // Listed most recent first: 106 .. 101; 103 holds files of an older geometry version.
    for (int32_t city = 101; city <= 106; ++city) {
        CBVDCTrafficRecord record;
        record.id = city;
        record.name = "c";
        record.bounds = {0, 1, 1, 0};
        record.flag = 1;
        record.gv = city == 103 ? 0 : 1;
        config_.trafficCities.Add(record);
        std::ofstream(FileOf(city, "_svc"), std::ios::binary) << "old";
    }
    Choose(ms::kTownId);
    ASSERT_TRUE(Downloaded({ms::kTownId, 0}));
    std::vector<int32_t> listed;
    for (const CBVDCTrafficRecord& record : Cities()) listed.push_back(record.id);
    // The town pushed 101 out of the full list and made 103 stale; city 0 filled the list.
    EXPECT_EQ(listed, std::vector<int32_t>({0, ms::kTownId, 106, 105, 104, 102}));
    for (int32_t city = 101; city <= 106; ++city) {
        SCOPED_TRACE(city);
        EXPECT_EQ(std::filesystem::exists(FileOf(city, "_svc")), city != 101 && city != 103);
    }
}

// A geometry record newly stored for a key that an offline file served means the files are
// out of date: they go and the chosen city downloads again. Keys never served change nothing.
TEST_F(TrafficOfflineDownloadTest, AChangedKeyServedFromAFileDropsTheFilesAndDownloadsAgain) {
    Choose(ms::kTownId);
    ASSERT_TRUE(Downloaded({ms::kTownId, 0}));
    ASSERT_TRUE(Served(TownTileKey()));
    server_->clearReceivedRequests();

    vmp_.KeyChanged(_tavin_vi::CVString("16_1_1"));
    EXPECT_TRUE(Complete(ms::kTownId));
    EXPECT_TRUE(server_->receivedRequests().empty());

    server_->holdCityFile(1000);  // the new download stops so the moment between can be seen
    vmp_.KeyChanged(TownTileKey());
    ASSERT_TRUE(server_->waitForHeldReply());
    EXPECT_FALSE(std::filesystem::exists(FileOf(ms::kTownId, "_svc")));
    EXPECT_FALSE(std::filesystem::exists(FileOf(0, "_svc")));
    EXPECT_FALSE(Served(TownTileKey()));
    server_->releaseHeldReply();
    ASSERT_TRUE(Downloaded({ms::kTownId, 0}));
    EXPECT_EQ(AskedFor(ms::kTownId).size(), 1u);
    EXPECT_FALSE(AskedFor(0).empty());
    EXPECT_TRUE(Served(TownTileKey()));
}

}  // namespace

#endif
