// The version record and the update check: the version file, the version reply, the
// downloads a reply queues and the take-over of each one.
#include "framework/data/config/BVDCVersion.h"

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/config/BVDCUpdateCheck.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVString;
using configtest::ScratchFolder;
using Message = configtest::UpdateMessages::Message;

namespace {

// Wraps content in a reply with error 0. rest lands inside the outer object after content, so
// Reply("\"a\":1", ",\"x\":2") gives {"result":{"error":0},"content":{"a":1},"x":2}.
std::string Reply(const std::string& content, const std::string& rest = "") {
    return R"({"result":{"error":0},"content":{)" + content + "}" + rest + "}";
}

// Every version key is 1, and v_date has a fraction so the truncation to whole seconds can be
// seen.
const std::string kAllOnes = R"("v_dat":1,"v_note":1,"v_msty":1,"v_isty":1,"v_ssty":1,"v_cdx":1,"v_hot":1,"v_rsc":1,"v_date":1700000000.75)";

int Parse(CBVDCVersion& version, const std::string& reply, CVArray<CBVDCUserdatElement>& out) {
    return version.ParseReply(reply.data(), uint32_t(reply.size()), out);
}

class VersionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(datatest::EngineStarted()); }
    ScratchFolder dir_;
    CBVDCVersion version_;
};

}  // namespace

// A missing file is created with every field at 0 and a trailing NUL byte.
TEST_F(VersionTest, AMissingFileIsWrittenWithZeros) {
    ASSERT_EQ(version_.Load(dir_.Engine()), 1);
    EXPECT_EQ(configtest::ReadFile(dir_.File("DVVersion.cfg")),
              std::string(R"({"d":0,"note":0,"maps":0,"itss":0,"doms":0,"c":0,"v_rsc":0,"h":0})") + '\0');
    // An empty folder path fails.
    EXPECT_EQ(version_.Load(CVString()), 0);
}

TEST_F(VersionTest, FileKeysAreFoundInAnyLetterCase) {
    // Keys match in any letter case, but a value given as a text is not read.
    configtest::WriteFile(dir_.File("DVVersion.cfg"), std::string(R"({"D":4,"MAPS":5,"Itss":"6","v_RSC":7,"h":8})") + '\0');
    ASSERT_EQ(version_.Load(dir_.Engine()), 1);
    EXPECT_EQ(version_.local.d, 4);
    EXPECT_EQ(version_.local.maps, 5);
    EXPECT_EQ(version_.local.itss, 0);  // a text is not a number
    EXPECT_EQ(version_.local.v_rsc, 7);
    // Load copies the local set into the server set.
    EXPECT_EQ(version_.server.h, 8);    // the server set starts as the local one
    version_.local.c = 2;
    // Save writes lowercase keys in a fixed order, whatever the case the file used.
    ASSERT_EQ(version_.Save(), 1);
    EXPECT_EQ(configtest::ReadFile(dir_.File("DVVersion.cfg")),
              std::string(R"({"d":4,"note":0,"maps":5,"itss":0,"doms":0,"c":2,"v_rsc":7,"h":8})") + '\0');
}

// A one-byte file is too short to be a record, so Load fails and deletes it.
TEST_F(VersionTest, ATooShortFileIsDeleted) {
    configtest::WriteFile(dir_.File("DVVersion.cfg"), "{");
    EXPECT_EQ(version_.Load(dir_.Engine()), 0);
    EXPECT_FALSE(dir_.Has("DVVersion.cfg"));
}

// In order, these are: a non-zero error, the error as a text, a result that is not an object, no
// content, no v_hot, v_ssty as a text, an array at the top level, a truncated body and an empty
// body. Each must return -1 and leave server.maps at 77.
TEST_F(VersionTest, RepliesThatAreNotUsedChangeNothing) {
    ASSERT_EQ(version_.Load(dir_.Engine()), 1);
    version_.server.maps = 77;
    const std::string cases[] = {
        R"({"result":{"error":1},"content":{)" + kAllOnes + "}}",
        R"({"result":{"error":"0"},"content":{)" + kAllOnes + "}}",
        R"({"result":0,"content":{)" + kAllOnes + "}}",
        R"({"result":{"error":0}})",
        Reply(R"("v_msty":1,"v_isty":1,"v_ssty":1,"v_cdx":1)"),   // no v_hot
        Reply(R"("v_msty":1,"v_isty":1,"v_ssty":"1","v_cdx":1,"v_hot":1)"),
        "[" + Reply(kAllOnes) + "]",
        Reply(kAllOnes).substr(0, 40),
        "",
    };
    for (const std::string& reply : cases) {
        SCOPED_TRACE(reply);
        CVArray<CBVDCUserdatElement> out;
        EXPECT_EQ(Parse(version_, reply, out), -1);
        EXPECT_EQ(version_.server.maps, 77);
    }
}

TEST_F(VersionTest, ReplyFillsTheServerSet) {
    CVArray<CBVDCUserdatElement> out;
    // The mapping is v_msty to maps, v_isty to itss, v_ssty to doms, v_cdx to c and v_hot to h,
    // matched in any case. v_rsc and v_dat are optional.
    ASSERT_EQ(Parse(version_, Reply(R"("v_msty":2,"v_isty":3,"v_ssty":4,"v_cdx":5,"V_HOT":6,"v_date":12.9,"note":"明都")"), out), 0);
    EXPECT_EQ(version_.server.maps, 2);
    EXPECT_EQ(version_.server.itss, 3);
    EXPECT_EQ(version_.server.doms, 4);
    EXPECT_EQ(version_.server.c, 5);
    EXPECT_EQ(version_.server.h, 6);
    EXPECT_EQ(version_.server.v_rsc, 0);  // absent
    EXPECT_EQ(version_.server.d, 0);
    // 12.9 is truncated to 12.
    EXPECT_EQ(version_.server.date, 12u);
    EXPECT_EQ(out.GetSize(), 0);

    struct Case {
        const char* date;
        uint32_t want;
    };
    // The date is clamped to the uint32 range and then truncated: -5 becomes 0, and anything at or
    // above 4294967295 becomes 4294967295.
    const Case dates[] = {{"-5", 0}, {"4294967295.5", 4294967295u}, {"1e300", 4294967295u}, {"1700000000.75", 1700000000u}};
    for (const Case& c : dates) {
        SCOPED_TRACE(c.date);
        ASSERT_EQ(Parse(version_, Reply(R"("v_msty":1,"v_isty":1,"v_ssty":1,"v_cdx":1,"v_hot":1,"v_date":)" + std::string(c.date)), out), 0);
        EXPECT_EQ(version_.server.date, c.want);
    }
}

TEST_F(VersionTest, ExtendEntriesStartFromDefaultsEachTime) {
    CVArray<CBVDCUserdatElement> out;
    // Only objects with a numeric cityid are kept. The entry without cityid, the bare 7 and the
    // text cityid "1" are skipped.
    const std::string extend = R"(,"extend":[{"cityid":131,"ver":5,"size":1234},{"cityid":289},{"ver":9},7,{"cityid":"1"},{"cityid":340,"size":99}])";
    ASSERT_EQ(Parse(version_, Reply(kAllOnes, extend), out), 0);
    ASSERT_EQ(out.GetSize(), 3);
    EXPECT_EQ(std::vector<int>({out[0].i, out[0].v, out[0].s}), std::vector<int>({131, 5, 1234}));
    // Missing ver and size fall back to 0 and -1 rather than 131's values. Likewise 340 gets ver
    // 0, not the 9 from the skipped entry.
    EXPECT_EQ(std::vector<int>({out[1].i, out[1].v, out[1].s}), std::vector<int>({289, 0, -1}));
    EXPECT_EQ(std::vector<int>({out[2].i, out[2].v, out[2].s}), std::vector<int>({340, 0, 99}));
}

// The mission's URL carries the same query string GetVersionCheckUrl builds, with empty cities
// dropping c= and v=.
TEST_F(VersionTest, VersionMissionNamesTheOfflineCities) {
    ASSERT_TRUE(datatest::CommonParamsRegistered());
    CBVDBMission mission;
    ASSERT_EQ(version_.MakeMission(mission, CVString("131,289"), CVString("5,6")), 1);
    EXPECT_EQ(mission.type, 1u);
    EXPECT_EQ(datatest::Narrow(mission.fileName), "DVVersion");
    EXPECT_NE(datatest::Narrow(mission.url).find("?qt=vVer&c=131,289&v=5,6&p=map&"), std::string::npos);
    ASSERT_EQ(version_.MakeMission(mission, CVString(), CVString()), 1);
    EXPECT_NE(datatest::Narrow(mission.url).find("?qt=vVer&p=map&"), std::string::npos);
}

namespace {

// check_ is bound to config_ and is declared after it, so it is constructed after config_.
// messages_ comes first so it collects every message posted during a test.
class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(datatest::CommonParamsRegistered());
        ASSERT_EQ(config_.Init(dir_.Engine("cfg"), dir_.Engine("sty"), dir_.Engine("vmp"), dir_.Engine("tmp")), 1);
    }
    int Answer(const std::string& reply, int status = 200) {
        return check_.OnVersionReply(status, reply.data(), uint32_t(reply.size()), queue_);
    }
    // Drains the queue in order; this also empties it for the next Answer.
    std::vector<std::pair<uint32_t, std::string>> Queued() {
        std::vector<std::pair<uint32_t, std::string>> missions;
        for (CBVDBMission m; queue_.GetNext(m);) missions.emplace_back(m.type, datatest::Narrow(m.fileName));
        return missions;
    }

    configtest::UpdateMessages messages_;
    ScratchFolder dir_;
    CBVDCConfig config_;
    CBVDCUpdateCheck check_{config_};
    CBVDBMissionQueue queue_;
};

}  // namespace

// v_dat is not downloaded, so the six queued items are the directory, hot cities, the resource
// pack (type 14) and the three styles.
TEST_F(UpdateCheckTest, EveryChangedItemIsQueuedWithTheDirectoryFirst) {
    ASSERT_EQ(Answer(Reply(kAllOnes)), 6);
    const std::vector<std::pair<uint32_t, std::string>> want = {
        {2, "DVDirectory"}, {3, "DVHotcity"}, {14, "ResPack"}, {4, "mapstyle"}, {5, "trafficstyle"}, {6, "satellitestyle"}};
    EXPECT_EQ(Queued(), want);
    // Four pending style items: the three styles plus the resource pack.
    EXPECT_EQ(check_.GetPendingStyles(), 4);
    // The data version is recorded at once; the items' versions wait for their take-overs.
    EXPECT_EQ(configtest::ReadFile(dir_.File("cfg/DVVersion.cfg")),
              std::string(R"({"d":1,"note":0,"maps":0,"itss":0,"doms":0,"c":0,"v_rsc":0,"h":0})") + '\0');
    // Message 4 carries -1 because no offline city matched.
    EXPECT_EQ(messages_.Drain(), std::vector<Message>({{4, -1}}));  // no offline city matched
}

TEST_F(UpdateCheckTest, VersionsThatDifferEitherWayAreFetchedAndEqualOnesAreNot) {
    // The fourth field, which h resets below, is 3 while the server says 1, so a local version
    // ahead of the server is fetched too.
    config_.version.local = {1, 1, 1, 3, 1, 1, 1, 1, 0};  // hot cities ahead of the server
    ASSERT_EQ(Answer(Reply(kAllOnes)), 1);
    EXPECT_EQ(Queued(), (std::vector<std::pair<uint32_t, std::string>>{{3, "DVHotcity"}}));
    EXPECT_EQ(check_.GetPendingStyles(), 0);
    config_.version.local.h = 1;
    // Nothing differs, so nothing is queued and no style is pending. That is why no message 13
    // follows.
    EXPECT_EQ(Answer(Reply(kAllOnes)), 0);
    EXPECT_EQ(messages_.Drain(), std::vector<Message>({{4, -1}, {4, -1}}));  // and no 13
}

// Any status other than 200, 206 or 0, an error code or a null body returns -1.
TEST_F(UpdateCheckTest, UnusableRepliesQueueNothing) {
    EXPECT_EQ(Answer(Reply(kAllOnes), 404), -1);
    EXPECT_EQ(Answer(R"({"result":{"error":2}})"), -1);
    EXPECT_EQ(check_.OnVersionReply(200, nullptr, 10, queue_), -1);
    EXPECT_EQ(Answer(Reply(kAllOnes), 206), 6);  // a resumed body counts as well
    EXPECT_EQ(Answer(Reply(kAllOnes), 0), 6);
}

TEST_F(UpdateCheckTest, StalePartialDownloadsAreDroppedButThePacksResumes) {
    configtest::WriteFile(dir_.File("cfg/DVDirectory.cfg_seg"), "{\"fver\":1,\"dv");
    configtest::WriteFile(dir_.File("sty/mapstyle.sty_seg"), "old bytes");
    configtest::WriteFile(dir_.File("sty/ResPack.rs_seg"), configtest::ResPack(1, 1, 100).substr(0, 60));
    ASSERT_EQ(Answer(Reply(kAllOnes)), 6);
    EXPECT_FALSE(dir_.Has("cfg/DVDirectory.cfg_seg"));
    EXPECT_FALSE(dir_.Has("sty/mapstyle.sty_seg"));
    // The stale "_seg" parts of the directory and the map style are deleted. The resource pack's
    // part stays so its download can resume.
    EXPECT_TRUE(dir_.Has("sty/ResPack.rs_seg"));
}

// Two items are queued: mapstyle and the resource pack.
TEST_F(UpdateCheckTest, TakeOversRaiseTheirVersionsAndTheLastStylePostsThirteen) {
    ASSERT_EQ(Answer(Reply(R"("v_msty":2,"v_isty":0,"v_ssty":0,"v_cdx":0,"v_hot":0,"v_rsc":3)")), 2);
    messages_.Drain();
    // No download at all is not an update: nothing was installed.
    EXPECT_EQ(check_.OnItemDownloaded(4), 0);
    // A download that fails its check leaves the version, so the next check asks again.
    configtest::WriteFile(dir_.File("sty/mapstyle.sty_svc"), configtest::StyleFile(103));
    // A style file of version 103 is refused for the map style, whose URL asks for 102, so
    // local.maps stays 0.
    EXPECT_EQ(check_.OnItemDownloaded(4), 0);
    EXPECT_EQ(config_.version.local.maps, 0);

    configtest::WriteFile(dir_.File("sty/mapstyle.sty_svc"), configtest::StyleFile(102));
    // An accepted take-over raises local.maps to the server value 2.
    EXPECT_EQ(check_.OnItemDownloaded(4), 1);
    EXPECT_EQ(config_.version.local.maps, 2);
    EXPECT_TRUE(messages_.Drain().empty());  // the pack is still out
    configtest::WriteFile(dir_.File("sty/ResPack.rs_svc"), configtest::ResPack(3, 1, 500));
    // The resource pack is the last pending style, so its take-over posts 13 with 0 and saves maps
    // 2 and v_rsc 3.
    EXPECT_EQ(check_.OnItemDownloaded(14), 1);
    EXPECT_TRUE(dir_.Has("sty/ResPack.rs_svc"));  // left for the style engine to install
    EXPECT_EQ(messages_.Drain(), std::vector<Message>({{13, 0}}));
    EXPECT_EQ(configtest::ReadFile(dir_.File("cfg/DVVersion.cfg")),
              std::string(R"({"d":0,"note":0,"maps":2,"itss":0,"doms":0,"c":0,"v_rsc":3,"h":0})") + '\0');
    // Type 8 is not among the queued configuration items, so it returns 0.
    EXPECT_EQ(check_.OnItemDownloaded(8), 0);  // not a configuration item
}

// The directory is taken over from its "_svc" file and read at once, and its data version also
// becomes local.c.
TEST_F(UpdateCheckTest, ANewDirectoryIsTakenOverAndRead) {
    ASSERT_EQ(Answer(Reply(R"("v_msty":0,"v_isty":0,"v_ssty":0,"v_cdx":4,"v_hot":0)")), 1);
    configtest::WriteFile(dir_.File("cfg/DVDirectory.cfg_svc"), R"({"fver":1,"dver":4,"cities":[]})");
    EXPECT_EQ(check_.OnItemDownloaded(2), 1);
    EXPECT_EQ(config_.directory.GetDataVersion(), 4u);
    EXPECT_EQ(config_.version.local.c, 4);
    EXPECT_EQ(messages_.Drain(), std::vector<Message>({{4, -1}}));  // directories do not count for 13
}
