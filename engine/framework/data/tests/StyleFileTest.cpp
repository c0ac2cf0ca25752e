// The style files and the resource pack: their downloads, the checks a finished download
// passes before it is used, and the sampled digest of large packs.
#include "framework/data/config/BVDCStyleFile.h"

#include <gtest/gtest.h>

#include <cctype>

#include "ConfigTestSupport.h"
#include "framework/data/config/BVDCResPack.h"
#include "framework/data/config/BVDCVersion.h"

using namespace _tavin_framework;
using configtest::DigestKind;
using configtest::ScratchFolder;

namespace {

// Each test gets an empty scratch folder, and the map style, traffic style and resource pack all
// use its engine path; SetPath returns 1 when it takes the path.
class StyleFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(datatest::CommonParamsRegistered());
        ASSERT_EQ(map_.SetPath(dir_.Engine()), 1);
        ASSERT_EQ(traffic_.SetPath(dir_.Engine()), 1);
        ASSERT_EQ(pack_.SetPath(dir_.Engine()), 1);
    }
    ScratchFolder dir_;
    CBVDCMapStyle map_;
    CBVDCTrafficStyle traffic_;
    CBVDCResPack pack_;
};

// Takes the string by value and flips the lowest bit of one byte, leaving the caller's copy
// intact; at must lie inside the string.
std::string Tampered(std::string bytes, size_t at) {
    bytes[at] = char(bytes[at] ^ 1);
    return bytes;
}

}  // namespace

TEST_F(StyleFileTest, AStyleDownloadReplacesTheFileOnlyWithItsDigestAndFormat) {
    const std::string good = configtest::StyleFile(102);
    std::string upper = good;
    // Only the first 32 characters, the digest, are uppercased.
    for (size_t k = 0; k < 32; ++k) upper[k] = char(std::toupper(static_cast<unsigned char>(upper[k])));
    const std::string shortest = configtest::StyleFile(102, 8);  // 72 bytes: the format number just fits
    struct Case {
        const char* what;
        std::string download;
        int result;
    };
    // As these cases use it, a style file is a 32-character lowercase hex MD5, then 32 bytes the
    // check skips, then from byte 64 the digested part holding the format number. The 71-byte case
    // carries a correct digest of its 7 digested bytes, so only its length is refused; 33 or 32
    // bytes hold no digested part at all.
    const Case cases[] = {
        {"good", good, 1},
        {"traffic format", configtest::StyleFile(103), 0},
        {"payload changed", Tampered(good, 100), 0},
        {"ignored bytes changed", Tampered(good, 40), 1},
        {"digest in capitals", upper, 0},
        {"72 bytes", shortest, 1},
        {"71 bytes", configtest::Md5Hex(shortest.substr(64, 7)) + shortest.substr(32, 39), 0},
        {"33 bytes", good.substr(0, 33), 0},
        {"32 bytes", good.substr(0, 32), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from an installed file holding "current" with the download beside it
        // under the _svc suffix.
        configtest::WriteFile(dir_.File("mapstyle.sty"), "current");
        configtest::WriteFile(dir_.File("mapstyle.sty_svc"), c.download);
        EXPECT_EQ(map_.TakeOver(), c.result);
        // An accepted download's bytes replace the installed file; a refused one leaves the old
        // contents.
        EXPECT_EQ(configtest::ReadFile(dir_.File("mapstyle.sty")), c.result ? c.download : "current");
        EXPECT_EQ(dir_.Has("mapstyle.sty_svc"), c.result == 0);  // a refused download stays
    }
}

// The same format-103 bytes are refused by the map style and accepted by the traffic style.
TEST_F(StyleFileTest, ATrafficStyleIsFormat103) {
    const std::string traffic = configtest::StyleFile(103);
    configtest::WriteFile(dir_.File("mapstyle.sty_svc"), traffic);
    EXPECT_EQ(map_.TakeOver(), 0);
    configtest::WriteFile(dir_.File("trafficstyle.sty_svc"), traffic);
    EXPECT_EQ(traffic_.TakeOver(), 1);
    EXPECT_EQ(configtest::ReadFile(dir_.File("trafficstyle.sty")), traffic);
    // Without a download the take-over succeeds and changes nothing.
    EXPECT_EQ(traffic_.TakeOver(), 1);
    EXPECT_EQ(configtest::ReadFile(dir_.File("trafficstyle.sty")), traffic);
}

TEST_F(StyleFileTest, StyleMissionsCarryTheFormatAndNoVersion) {
    CBVDBMission mission;
    ASSERT_EQ(map_.MakeMission(mission), 1);
    // The map style's mission is type 4 and the satellite style's is type 6; both URLs ask for
    // format 102.
    EXPECT_EQ(mission.type, 4u);
    EXPECT_EQ(datatest::Narrow(mission.fileName), "mapstyle");
    EXPECT_NE(datatest::Narrow(mission.url).find("/high/?qt=vFile&c=mstyle&fv=102&"), std::string::npos);
    CBVDCSatelliteStyle satellite;
    ASSERT_EQ(satellite.MakeMission(mission), 1);
    EXPECT_EQ(mission.type, 6u);
    EXPECT_NE(datatest::Narrow(mission.url).find("?qt=vFile&c=sstyle&fv=102&"), std::string::npos);
    // An empty path is refused with 0, and the path set in SetUp remains.
    EXPECT_EQ(map_.SetPath(_tavin_vi::CVString()), 0);
    EXPECT_EQ(datatest::Narrow(map_.GetPath()), dir_.File("") );
}

TEST_F(StyleFileTest, APackDownloadIsCheckedByFormatAndDigest) {
    struct Case {
        const char* what;
        std::string download;
        int result;
        bool kept;
    };
    const std::string good = configtest::ResPack(3, 1, 4000);
    // Packs are a 46-byte header, whose bytes 14 to 45 hold the digest, followed by the data.
    // Complete packs that fail the format or digest check are deleted, while packs of 46 bytes or
    // fewer are kept.
    const Case cases[] = {
        {"good", good, 1, true},
        {"format 2", configtest::ResPack(3, 2, 4000), 0, false},
        {"data changed", Tampered(good, 3000), 0, false},
        {"digest in capitals", good.substr(0, 14) + std::string(32, 'A') + good.substr(46), 0, false},
        {"46 bytes", good.substr(0, 46), 0, true},
        {"8 bytes", good.substr(0, 8), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        configtest::WriteFile(dir_.File("ResPack.rs_svc"), c.download);
        EXPECT_EQ(pack_.Verify(), c.result);
        EXPECT_EQ(dir_.Has("ResPack.rs_svc"), c.kept);
    }
    // With no download present, Verify succeeds.
    std::filesystem::remove(dir_.File("ResPack.rs_svc"));
    EXPECT_EQ(pack_.Verify(), 1);
}

TEST_F(StyleFileTest, PacksOverOneMebibyteOfDataAreDigestedFromThreeSamples) {
    constexpr size_t kLimit = 1048576;
    struct Case {
        size_t dataBytes;
        DigestKind kind;
        int result;
    };
    // Each pack built with the other digest kind fails, which pins the switch to sampling at
    // exactly one byte of data over kLimit.
    const Case cases[] = {
        {kLimit, DigestKind::kWhole, 1},        // a file of 1,048,622 bytes: digested whole
        {kLimit, DigestKind::kSampled, 0},
        {kLimit + 1, DigestKind::kSampled, 1},  // one byte more: sampled
        {kLimit + 1, DigestKind::kWhole, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dataBytes) + (c.kind == DigestKind::kWhole ? " whole" : " sampled"));
        const std::string pack = configtest::ResPack(5, 1, c.dataBytes, c.kind);
        ASSERT_EQ(pack.size(), 46 + c.dataBytes);
        configtest::WriteFile(dir_.File("ResPack.rs_svc"), pack);
        EXPECT_EQ(pack_.Verify(), c.result);
    }
    // Bytes between the samples are not read: a change there passes, one inside fails.
    const std::string big = configtest::ResPack(5, 1, 3 * kLimit);
    // Data offset 204810 lies outside every sample, so flipping it passes; a byte 10 past the
    // file's midpoint lies inside one, so flipping it fails.
    configtest::WriteFile(dir_.File("ResPack.rs_svc"), Tampered(big, 46 + 204800 + 10));
    EXPECT_EQ(pack_.Verify(), 1);
    configtest::WriteFile(dir_.File("ResPack.rs_svc"), Tampered(big, big.size() / 2 + 10));
    EXPECT_EQ(pack_.Verify(), 0);
}

TEST_F(StyleFileTest, PackMissionsAskForTheVersionBeingDownloaded) {
    CBVDCVersion version;
    // local.v_rsc is set to 3, but the v parameter comes from the installed ResPack.rs, which is 0
    // while no pack exists.
    version.local.v_rsc = 3;
    version.server.v_rsc = 5;
    const auto url = [&] {
        CBVDBMission mission;
        EXPECT_EQ(pack_.MakeMission(mission, version), 1);
        EXPECT_EQ(mission.type, 14u);
        EXPECT_EQ(datatest::Narrow(mission.fileName), "ResPack");
        return datatest::Narrow(mission.url);
    };
    // No pack yet: asked as version 0.
    EXPECT_NE(url().find("?qt=vFile&c=rsc&v=0&serv=5&fv=1&"), std::string::npos);
    configtest::WriteFile(dir_.File("ResPack.rs"), configtest::ResPack(3, 1, 100));
    EXPECT_NE(url().find("&v=3&serv=5&"), std::string::npos);
    // A partial download of version 4 goes on as version 4.
    configtest::WriteFile(dir_.File("ResPack.rs_seg"), configtest::ResPack(4, 1, 100).substr(0, 12));
    EXPECT_NE(url().find("&v=3&serv=4&"), std::string::npos);
    // A finished download not yet installed becomes the partial file again.
    configtest::WriteFile(dir_.File("ResPack.rs_svc"), configtest::ResPack(6, 1, 100));
    EXPECT_NE(url().find("&v=3&serv=6&"), std::string::npos);
    EXPECT_FALSE(dir_.Has("ResPack.rs_svc"));
    EXPECT_EQ(configtest::ReadFile(dir_.File("ResPack.rs_seg")), configtest::ResPack(6, 1, 100));
    // Without a current pack the server's version is asked for, whatever the partial holds.
    std::filesystem::remove(dir_.File("ResPack.rs"));
    EXPECT_NE(url().find("&v=0&serv=5&"), std::string::npos);
}
