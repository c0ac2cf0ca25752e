// The map manager against a temporary home and bundle: the resource pack's install rule, the
// reachability's "net", the client identifier in the client parameters and nowhere in the
// log, and the engine's start and stop.
#include "ManagerSrc/TVQMapManager.h"

#include <foundation/Log.h>
#include <foundation/MainLoop.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "DeviceSrc/QXSDKUDID.h"
#include "SdkTestSupport.h"
#include "framework/data/common/VCommonMemCacheEngine.h"
#include "framework/map/appman/AppMan.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vsi/posix/VMsg.h"

using namespace sdk;
namespace reach = http::reach;

namespace {

std::string clientParameter(const char* key) {
    auto* cache = _tavin_framework::CAppMan::GetInstance()->GetCommonMemCache();
    if (!cache) return "<no cache>";
    _tavin_vi::CVString value;
    cache->GetString(_tavin_vi::CVString(key), value);
    char text[256] = {};
    _tavin_vi::CVCMMap::UnicodeToUtf8(value, text, sizeof text);
    return text;
}

class TVQMapManagerTest : public ::testing::Test {
protected:
    foundation::VirtualClock clock;
    foundation::MainLoop loop{clock};
};

TEST_F(TVQMapManagerTest, InstallsThePackWhenMissingOrOlderThanOne) {
    struct Case {
        const char* name;
        const char* storedVersion;  // null: no configuration yet
        bool packInstalled;
        bool copied;
    };
    const Case cases[] = {{"fresh install", nullptr, false, true},
                          {"later start", "1.000000", true, false},
                          {"older pack", "0.5", true, true},
                          {"pack removed since", "1.000000", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sdktest::SdkHome home;
        sdktest::SdkHome::write(home.bundle() / "vozori.bundle/files/ResPack.rs", "bundled pack");
        const std::filesystem::path pack = home.documents() / "cfg/a/ResPack.rs";
        if (c.packInstalled) sdktest::SdkHome::write(pack, "installed earlier");
        if (c.storedVersion) systemConfigModel::getInstance().setStringValue(c.storedVersion, "respackversion");
        {
            TVQMapManager manager;
            EXPECT_EQ(sdktest::SdkHome::read(pack), c.copied ? "bundled pack" : "installed earlier");
            const std::string config = sdktest::SdkHome::read(home.documents() / "tavinplist/config_tavinmapsdk.plist");
            EXPECT_NE(config.find("<key>respackversion</key>"), std::string::npos) << config;
            EXPECT_NE(config.find(c.copied ? "<string>1.000000</string>" : c.storedVersion), std::string::npos) << config;
            EXPECT_EQ(systemConfigModel::getInstance().getStringValuebyKey("respackversion"),
                      c.copied ? 1.0f : std::stof(c.storedVersion));
        }
        loop.loop().runUntilIdle();
    }
}

TEST_F(TVQMapManagerTest, AReachabilityChangeSetsNet) {
    uint32_t flags = reach::kReachable | reach::kIsDirect;
    QXSDKHostSettings settings;
    settings.reachabilityFlags = [&] { return std::optional<uint32_t>(flags); };
    sdktest::SdkHome home(settings);
    TVQMapManager manager;
    ASSERT_TRUE(manager.hostReach());
    EXPECT_EQ(clientParameter("net"), "0");  // until the first look at the host
    loop.loop().runUntilIdle();
    EXPECT_EQ(clientParameter("net"), "1");

    struct Step { uint32_t flags; const char* net; };
    const Step steps[] = {{0, "0"},
                          {reach::kReachable | reach::kIsWWAN | reach::kConnectionRequired, "1"},  // cellular only
                          {reach::kReachable | reach::kConnectionRequired, "0"},
                          {reach::kReachable, "1"}};
    for (const Step& step : steps) {
        flags = step.flags;
        clock.advance(QXReachability::kPollInterval);
        EXPECT_EQ(clientParameter("net"), step.net) << step.flags;
    }
}

TEST_F(TVQMapManagerTest, TheMapServerAddressNamesTheHostWatched) {
    QXSDKHostSettings settings;
    settings.mapServerUrl = "not an address";
    sdktest::SdkHome home(settings);
    TVQMapManager manager;
    EXPECT_FALSE(manager.hostReach());  // no host: "net" is never passed on
    loop.loop().runUntilIdle();
    EXPECT_EQ(clientParameter("net"), "0");
}

TEST_F(TVQMapManagerTest, TheClientIdentifierIsSentAsCuidAndNeverLogged) {
    std::mutex linesMutex;
    std::vector<std::string> lines;
    const foundation::log::Sink previous = foundation::log::setSink([&](foundation::log::Level, std::string_view line) {
        std::lock_guard hold(linesMutex);
        lines.emplace_back(line);
    });
    std::string identifier, sent;
    {
        sdktest::SdkHome home;
        std::filesystem::create_directories(home.documents() / "tavinplist");
        sdktest::SdkHome::write(home.documents() / "tavinplist/config_tavinmapsdk.plist", "damaged");
        {
            TVQMapManager manager;
            EXPECT_TRUE(manager.start());
            loop.loop().runUntilIdle();
            sent = clientParameter("cuid");
            EXPECT_TRUE(manager.stop());
        }
        identifier = QXSDKUDID::identifier();
        // The next run sends the same one.
        TVQMapManager again;
        EXPECT_EQ(clientParameter("cuid"), identifier);
    }
    foundation::log::setSink(previous);
    EXPECT_EQ(sent, identifier);
    EXPECT_EQ(identifier.size(), 32u);
    std::lock_guard hold(linesMutex);
    for (const std::string& line : lines) EXPECT_EQ(line.find(identifier), std::string::npos) << line;
}

// Engine messages reach the main loop's thread, later: from a worker thread, and from the main
// thread too (never inside the call that posts them). The components go with the manager.
TEST_F(TVQMapManagerTest, EngineMessagesAreDeliveredOnTheMainLoop) {
    struct Recorder : _tavin_vi::CVMsgObserver {
        std::vector<std::pair<int64_t, bool>> seen;  // wparam, on the main thread
        int Update(void*, uint32_t, int64_t wparam, int64_t) override {
            seen.emplace_back(wparam, foundation::RunLoop::isMainThread());
            return 0;
        }
    } observer;
    // A message of the test's own: the engine messages the map views relay are taken by their
    // relay once any map view of the process has been made.
    constexpr uint32_t kMessage = 4001;
    sdktest::SdkHome home;
    {
        TVQMapManager manager;
        ASSERT_EQ(_tavin_vi::CVMsg::AttachMsgObserver(kMessage, &observer), 1);
        std::thread worker([] { _tavin_vi::CVMsg::PostMessage(kMessage, 1, 0, nullptr); });
        worker.join();
        ASSERT_EQ(_tavin_vi::CVMsg::PostMessage(kMessage, 2, 0, nullptr), 1);
        EXPECT_TRUE(observer.seen.empty());
        loop.loop().runUntilIdle();
        _tavin_vi::CVMsg::DetachAllMsgObserver(&observer);
        EXPECT_EQ(observer.seen, (std::vector<std::pair<int64_t, bool>>{{1, true}, {2, true}}));
        EXPECT_TRUE(_tavin_framework::CAppMan::GetInstance()->GetCommonMemCache());
    }
    EXPECT_FALSE(_tavin_framework::CAppMan::GetInstance()->GetCommonMemCache());
}

}  // namespace
