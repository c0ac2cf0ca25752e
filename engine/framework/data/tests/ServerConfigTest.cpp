// The configuration records against the stand-in map server: a whole update check fetched
// over loopback, and the directory's code page 936 names read back exactly.
#if __has_include(<map_server/ConfigDocuments.h>)

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>

#include "ConfigTestSupport.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/config/BVDCUpdateCheck.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "map_server/ConfigDocuments.h"
#include "map_server/MapServer.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVString;
using configtest::ScratchFolder;
using Message = configtest::UpdateMessages::Message;

namespace {

// Points the engine's server hosts at the stand-in for one test.
class StandInHosts {
public:
    explicit StandInHosts(const std::string& base) : saved_(CBVDBUrlComposer::GetServerHosts()) {
        const CVString host(base.c_str());
        CBVDBUrlComposer::SetServerHosts({host, host, host, host, host, {}});
    }
    ~StandInHosts() { CBVDBUrlComposer::SetServerHosts(saved_); }

private:
    tagMapServerHosts saved_;
};

// The body of a GET of an engine URL, asked with "Range: bytes=0-" as the loader asks.
std::string Fetch(const map_server::MapServer& server, const CVString& url) {
    const std::string text = datatest::Narrow(url);
    const std::string target = text.substr(text.find('/', std::string("http://").size()));
    httplib::Client client("127.0.0.1", server.port());
    auto reply = client.Get(target, {{"Range", "bytes=0-"}});
    // The Range header makes the server answer 206 rather than 200. On a failed request the body
    // is empty, so the caller's later checks fail instead of reading a null reply.
    EXPECT_TRUE(reply && reply->status == 206) << text;
    return reply ? reply->body : std::string();
}

class ServerConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(datatest::CommonParamsRegistered());
        map_server::MapServerOptions options;
        options.versions = {3, 4, 5, 6, 7, 8, 9, 1700000000};
        std::string error;
        server_ = map_server::MapServer::start(options, error);
        ASSERT_TRUE(server_) << error;
        // Runs only after the server has started, since the hosts need its base URL. Members are
        // destroyed in reverse order, so hosts_ restores the saved hosts before server_ stops.
        hosts_ = std::make_unique<StandInHosts>(server_->baseUrl());
        // The four folders are distinct sub-folders of one scratch folder, so every file a test
        // writes stays inside it.
        ASSERT_EQ(config_.Init(dir_.Engine("cfg"), dir_.Engine("sty"), dir_.Engine("vmp"), dir_.Engine("tmp")), 1);
    }

    configtest::UpdateMessages messages_;
    ScratchFolder dir_;
    std::unique_ptr<map_server::MapServer> server_;
    std::unique_ptr<StandInHosts> hosts_;
    CBVDCConfig config_;
};

}  // namespace

TEST_F(ServerConfigTest, AnUpdateCheckFetchesAndTakesOverEveryItem) {
    CBVDCUpdateCheck check(config_);
    CBVDBMission version;
    ASSERT_EQ(check.MakeVersionMission(version), 1);
    const std::string reply = Fetch(*server_, version.url);
    CBVDBMissionQueue queue;
    // The same reply body is used again at the end of the test. The 6 returned here is the number
    // of missions queued, and the loop below drains them.
    ASSERT_EQ(check.OnVersionReply(206, reply.data(), uint32_t(reply.size()), queue), 6);
    for (CBVDBMission mission; queue.GetNext(mission);) {
        SCOPED_TRACE(datatest::Narrow(mission.fileName));
        const std::string body = Fetch(*server_, mission.url);
        // Missions of type 3 or lower are saved in the directory's root folder; all others go to
        // the map style's path.
        const CVString folder = mission.type <= 3 ? config_.directory.GetRoot() : config_.mapStyle.GetPath();
        ASSERT_EQ(mission.Save(folder, body.data(), uint32_t(body.size()), 1), 1);
        // Each saved item must be reported by its type. Only after that do the local versions
        // checked below take the new values.
        EXPECT_EQ(check.OnItemDownloaded(mission.type), 1);
    }
    const tagBVDCVersionSet& local = config_.version.local;
    EXPECT_EQ(std::vector<int>({local.d, local.maps, local.itss, local.doms, local.c, local.h, local.v_rsc}),
              std::vector<int>({1, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(messages_.Drain(), std::vector<Message>({{4, -1}, {13, 0}}));
    EXPECT_EQ(config_.directory.GetDataVersion(), 7u);
    EXPECT_EQ(config_.hotcity.GetDataVersion(), 8u);
    EXPECT_TRUE(dir_.Has("sty/mapstyle.sty") && dir_.Has("sty/trafficstyle.sty") && dir_.Has("sty/satellitestyle.sty"));
    EXPECT_TRUE(dir_.Has("sty/ResPack.rs_svc"));  // checked, for the style engine to install

    // The next check finds everything current.
    CBVDBMissionQueue again;
    // The same body with status 200 now yields no missions, because every local version already
    // matches the reply.
    EXPECT_EQ(check.OnVersionReply(200, reply.data(), uint32_t(reply.size()), again), 0);
}

TEST_F(ServerConfigTest, DirectoryNamesOfOddAndEvenByteLengthsReadBackExactly) {
    CBVDBMission mission;
    ASSERT_EQ(config_.directory.MakeMission(mission), 1);
    // Writes the fetched directory document where the configuration reads it, then the take-over
    // command loads it into config_.directory.
    configtest::WriteFile(dir_.File("cfg/DVDirectory.cfg_svc"), Fetch(*server_, mission.url));
    ASSERT_EQ(config_.Command(CBVDCConfig::kTakeOverDirectory, nullptr, nullptr), 1);

    CVArray<CBVDCDirectoryRecord> top;
    ASSERT_EQ(config_.directory.GetRecords(top), 1);
    EXPECT_EQ(datatest::U16(top[0].name), u"全国");
    const auto cities = map_server::directoryCities(server_->city());
    ASSERT_EQ(top[0].children.GetSize(), int(cities.size()));
    for (size_t k = 0; k < cities.size(); ++k) {
        const CBVDCDirectoryRecord& record = *top[0].children[int(k)];
        EXPECT_EQ(record.id, cities[k].id);
        EXPECT_EQ(datatest::U16(record.name), cities[k].name);
        EXPECT_EQ(datatest::Narrow(record.p), cities[k].stem);
        // Each name is found again by a search for it (keys are lowered: not "K" or "A城").
        if (std::any_of(cities[k].name.begin(), cities[k].name.end(), [](char16_t c) { return c >= u'A' && c <= u'Z'; }))
            continue;
        CVArray<CBVDCDirectoryRecord> found;
        // The record's own name is used as the search key. The first result must be this city, so
        // a name that is also a prefix of another city's would fail here.
        config_.directory.Search(record.name, found);
        ASSERT_GE(found.GetSize(), 1) << datatest::Narrow(record.p);
        EXPECT_EQ(found[0].id, cities[k].id);
    }
    // The town's view has its record, traffic and imagery; level 10 sees the country.
    const map_server::Rect town = server_->city().cityBounds();
    // Corners are given as (left, top, right, bottom). The view lies 100 to 2000 units inside the
    // town's top-left corner, so it falls wholly within the town.
    const _tavin_vi::CVRect view(int(town.left + 100), int(town.top - 100), int(town.left + 2000), int(town.top - 2000));
    CVArray<CBVDCDirectoryRecord> records;
    ASSERT_EQ(config_.directory.QueryRecords(CBVDCDirectory::kVectorMap, 14, &view, records), 1);
    ASSERT_EQ(records.GetSize(), 1);
    EXPECT_EQ(records[0].id, map_server::kTownId);
    EXPECT_EQ(config_.directory.HasTraffic(14, &view), 1);
    EXPECT_EQ(config_.directory.HasSatellite(15, &view), 1);
    records.RemoveAll();
    ASSERT_EQ(config_.directory.QueryRecords(CBVDCDirectory::kVectorMap, 10, &view, records), 1);
    EXPECT_EQ(records[0].id, 1);
}

#endif
