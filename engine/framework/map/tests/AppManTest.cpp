// The engine manager: bundled files installed into a temporary documents tree, the client
// parameters it fills, the settings store it opens, and the engine's HTTP started and
// stopped against the stand-in map server's network probe.
#include "framework/map/appman/AppMan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <testkit/Patience.h>

#include "MapTestSupport.h"
#include "framework/data/common/VCommonMemCacheEngine.h"
#include "framework/data/sysconfig/VSysConfig.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "vi/com/http/NetworkDetectEngine.h"
#include "vi/com/http/VHttpClient.h"
#include "vi/com/http/VHttpSocket.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/vsi/posix/VMainLoop.h"
#include "vi/vos/vsi/posix/VMsg.h"
#include "vi/vos/vsi/posix/VPlatform.h"

#if __has_include(<map_server/MapServer.h>)
#include "map_server/MapServer.h"
// Defined only when the map server header exists. It gates the probe case and is undefined at the
// end of the file.
#define MAP_SERVER_AVAILABLE 1
#endif

using namespace _tavin_framework;
using _tavin_vi::CVString;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes. A missing file gives an empty string.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders first, then overwrites the file.
void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Utf8(const CVString& text) {
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i) out += char(text.GetAt(i));  // ASCII in these tests
    return out;
}

// A resource folder with a bundle and an empty documents folder, handed to the engine as
// the platform's folders.
class AppManTest : public testing::Test {
protected:
    // The root is named by process id and wiped first, so leftovers from an earlier run never leak
    // in. Each bundled file holds "bundled <name>", so a check can tell which source was copied.
    void SetUp() override {
        ASSERT_TRUE(maptest::EngineStarted());
        // Recorded so that TearDown can restart the HTTP module only if it was running before.
        httpWasStarted_ = _tavin_vi::CVHttpSocket::IsModuleStarted();
        root_ = fs::temp_directory_path() / ("appman-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        bundle_ = root_ / "app" / "vozori.bundle" / "files";
        documents_ = root_ / "Documents";
        fs::create_directories(bundle_);
        fs::create_directories(documents_);
        _tavin_vi::VPlatformInfo info;
        info.resourceDir = CVString((root_ / "app").c_str());
        info.documentDir = CVString(documents_.c_str());
        _tavin_vi::V_SetPlatformInfo(info);
        for (const char* name : {"ResPack.rs", "mapstyle.sty", "satellitestyle.sty", "trafficstyle.sty",
                                 "DVDirectory.cfg", "DVHotcity.cfg", "DVVersion.cfg", "DVDirectory_Retina.cfg",
                                 "DVHotcity_Retina.cfg", "DVVersion_Retina.cfg"})
            Write(bundle_ / name, std::string("bundled ") + name);
    }
    void TearDown() override {
        // Components are released before their folders are removed.
        app.ReleaseComponents();
        fs::remove_all(root_);
        // What the cases change for the process goes back as it was: the platform's folders
        // (none were set before) and the engine's HTTP module, which Stop ends.
        _tavin_vi::V_SetPlatformInfo(_tavin_vi::VPlatformInfo());
        if (httpWasStarted_) _tavin_vi::CVHttpClient::GlobalInit();
    }

    bool httpWasStarted_ = false;
    fs::path root_, bundle_, documents_;
    CAppMan app;
};

TEST_F(AppManTest, InstallsTheBundledFilesForTheScreenScale) {
    struct Case { float scale; const char* folder; const char* configSuffix; };
    // Scale 2 installs the Retina configs into folder "h". Scale 1 installs the plain configs into
    // "l".
    const Case cases[] = {{2.0f, "h", "_Retina.cfg"}, {1.0f, "l", ".cfg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Cleared each round, so the second scale starts from an empty cfg tree.
        fs::remove_all(documents_ / "cfg");
        // An older install plus pending "_new" and "_svc" updates. Installing must replace the
        // first and delete the other two.
        Write(documents_ / "cfg/a/ResPack.rs", "installed earlier");
        Write(documents_ / "cfg/a/ResPack.rs_new", "a merged update");
        Write(documents_ / "cfg/a/ResPack.rs_svc", "a downloaded update");
        tagAppManHostInfo host;
        host.sdkScreenScale = c.scale;
        app.SetHostInfo(host);
        int version = 0;
        app.InitResourcePaths(version);
        // Version 0 goes in and 250 comes out, which marks the install as done.
        EXPECT_EQ(version, 250);
        EXPECT_EQ(Read(documents_ / "cfg/a/ResPack.rs"), "bundled ResPack.rs");
        EXPECT_FALSE(fs::exists(documents_ / "cfg/a/ResPack.rs_new"));
        EXPECT_FALSE(fs::exists(documents_ / "cfg/a/ResPack.rs_svc"));
        for (const char* style : {"mapstyle.sty", "satellitestyle.sty", "trafficstyle.sty"})
            EXPECT_EQ(Read(documents_ / "cfg/a" / style), std::string("bundled ") + style);
        for (const std::string config : {"DVDirectory", "DVHotcity", "DVVersion"})
            EXPECT_EQ(Read(documents_ / "cfg" / c.folder / (config + ".cfg")), "bundled " + config + c.configSuffix);
        // Exactly four entries: the resource pack and the three style files.
        EXPECT_EQ(std::distance(fs::directory_iterator(documents_ / "cfg/a"), fs::directory_iterator()), 4);
    }
}

// A caller already at 250 gets both folders created but nothing copied into them.
TEST_F(AppManTest, AtTheCurrentVersionOnlyTheFoldersAreMade) {
    int version = 250;
    app.InitResourcePaths(version);
    EXPECT_EQ(version, 250);
    EXPECT_TRUE(fs::is_directory(documents_ / "cfg/a"));
    EXPECT_TRUE(fs::is_directory(documents_ / "cfg/l"));
    EXPECT_TRUE(fs::is_empty(documents_ / "cfg/a"));
    EXPECT_TRUE(fs::is_empty(documents_ / "cfg/l"));
}

// Sources for one config and one style are removed, and an installed config of the last run is
// left in place.
TEST_F(AppManTest, AMissingSourceLeavesTheInstalledFileAsItWas) {
    fs::remove(bundle_ / "DVVersion.cfg");
    fs::remove(bundle_ / "trafficstyle.sty");
    Write(documents_ / "cfg/l/DVVersion.cfg", "the version record of the last run");
    int version = 0;
    app.InitResourcePaths(version);
    EXPECT_EQ(Read(documents_ / "cfg/l/DVVersion.cfg"), "the version record of the last run");
    EXPECT_FALSE(fs::exists(documents_ / "cfg/a/trafficstyle.sty"));
    EXPECT_EQ(Read(documents_ / "cfg/l/DVHotcity.cfg"), "bundled DVHotcity.cfg");
    // No temporary ".writing" file may remain anywhere after installing.
    for (const auto& entry : fs::recursive_directory_iterator(documents_))
        EXPECT_EQ(entry.path().string().find(".writing"), std::string::npos) << entry.path();
}

// Screen values are points times the screen scale: 320 x 568 at 2 gives 640 x 1136. The os key
// joins "iphone" with the system version.
TEST_F(AppManTest, ComponentsCarryTheDeviceParameters) {
    tagAppManHostInfo host;
    host.channel = CVString("appstore");
    host.deviceModel = CVString("iPhone8,1");
    host.systemVersion = CVString("9.3");
    host.bundleId = CVString("org.example.miravel");
    host.deviceId = CVString("5C8B0F0E-1B7A-4C34-9E5E-2F3B9C1D7A10");
    host.screenScale = 2.0f;
    host.sdkScreenScale = 2.0f;
    host.screenWidthPt = 320;
    host.screenHeightPt = 568;
    app.SetHostInfo(host);
    ASSERT_TRUE(app.InitComponents());
    ASSERT_TRUE(app.GetCommonMemCache());
    EXPECT_TRUE(app.GetNetworkDetect());

    IVCommonMemCacheInterface& cache = *app.GetCommonMemCache();
    struct Text { const char* key; const char* want; };
    const Text texts[] = {{"sv", "2.5.0"},      {"cpu", "ARMv7"},        {"glr", "Adreno"},
                          {"glv", "OpenGLES"},  {"resid", "02"},         {"channel", "appstore"},
                          {"mb", "iPhone8,1"},  {"os", "iphone9.3"},     {"pcn", "org.example.miravel"},
                          {"net", "0"},         {"appid", "-1"},
                          {"cuid", "5C8B0F0E-1B7A-4C34-9E5E-2F3B9C1D7A10"}};
    for (const Text& t : texts) {
        CVString value;
        cache.GetString(CVString(t.key), value);
        EXPECT_EQ(Utf8(value), t.want) << t.key;
    }
    struct Number { const char* key; int want; };
    const Number numbers[] = {{"screen_x", 640}, {"screen_y", 1136}, {"dpi_x", 326}, {"dpi_y", 326}};
    for (const Number& n : numbers) {
        int value = 0;
        cache.GetInt(CVString(n.key), &value);
        EXPECT_EQ(value, n.want) << n.key;
    }

    // A later network change rewrites the "net" key in the same cache.
    EXPECT_TRUE(app.OnNetworkStateChanged(CVString("net"), CVString("1")));
    CVString net;
    cache.GetString(CVString("net"), net);
    EXPECT_EQ(Utf8(net), "1");
    // Releasing returns 1 and leaves both getters null.
    EXPECT_EQ(app.ReleaseComponents(), 1);
    EXPECT_FALSE(app.GetCommonMemCache());
    EXPECT_FALSE(app.GetNetworkDetect());
}

// A change before InitComponents creates the cache with only "net". "sv" stays unset, so GetString
// leaves the preset "none". No network probe is created.
TEST_F(AppManTest, ANetworkChangeBeforeTheComponentsMakesTheCacheWithNetOnly) {
    EXPECT_TRUE(app.OnNetworkStateChanged(CVString("net"), CVString("2")));
    ASSERT_TRUE(app.GetCommonMemCache());
    CVString net, version("none");
    app.GetCommonMemCache()->GetString(CVString("net"), net);
    app.GetCommonMemCache()->GetString(CVString("sv"), version);
    EXPECT_EQ(Utf8(net), "2");
    EXPECT_EQ(Utf8(version), "none");
    EXPECT_FALSE(app.GetNetworkDetect());
}

// The SDK's order when reachability reports before the start object is made: the early
// change makes the cache, InitComponents empties the registry, and the cache must still be
// found by name and end every composed URL.
TEST_F(AppManTest, ANetworkChangeBeforeTheComponentsLeavesTheCacheRegistered) {
    tagAppManHostInfo host;
    host.deviceModel = CVString("iPhone8,1");
    app.SetHostInfo(host);
    ASSERT_TRUE(app.OnNetworkStateChanged(CVString("net"), CVString("2")));
    ASSERT_TRUE(app.InitComponents());
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.OnNetworkStateChanged(CVString("net"), CVString("1")));

    IVInterface* byName = nullptr;
    // Created by name through the component server, which must yield the same object the manager
    // holds.
    ASSERT_EQ(_tavin_vi::CVComServer::CreateInstance(CVString(CVCommonMemCacheEngine::kComponentName),
                                                     CVString(CVCommonMemCacheEngine::kInterfaceName), &byName),
              0u);
    EXPECT_EQ(byName, static_cast<IVInterface*>(app.GetCommonMemCache()));
    // Drops the reference CreateInstance added.
    byName->Release();
    {
        CBVDBUrlComposer composer;
        CVString url;
        // The URL must carry the device model with its comma encoded as %2C, and the net value 1
        // from the later change.
        ASSERT_EQ(composer.GetCityDirectoryUrl(url, CVString("3")), 1);
        const std::string text = Utf8(url);
        EXPECT_NE(text.find("?qt=vFile&c=cityidx&v=3&fv=1&"), std::string::npos) << text;
        EXPECT_NE(text.find("mb=iPhone8%2C1"), std::string::npos) << text;
        EXPECT_NE(text.find("net=1"), std::string::npos) << text;
        EXPECT_NE(text.find("&ctm="), std::string::npos) << text;
    }
    ASSERT_TRUE(app.Stop());
    EXPECT_EQ(app.ReleaseComponents(), 1);
}

// The city-file reader only creates the settings component and adds its bytes to
// "flaxsave": the store must already be open, with an older client's file taken over.
TEST_F(AppManTest, StartLeavesTheSettingsStoreOpenForLaterComponents) {
    // An older client's settings file. The manager takes it over and deletes it.
    Write(documents_ / "cfg/sysconfig.dat", R"({"flaxsave": 1000, "cityid": 289})");
    ASSERT_TRUE(app.InitComponents());
    ASSERT_TRUE(app.GetSysConfig());
    EXPECT_FALSE(fs::exists(documents_ / "cfg/sysconfig.dat"));
    {
        IVInterface* out = nullptr;
        ASSERT_EQ(_tavin_vi::CVComServer::CreateInstance(CVString("tavin_map_sysconfig_0"),
                                                         CVString("tavin_map_sysconfig_engine"), &out),
                  0u);
        auto* reader = static_cast<IVSysConfigInterface*>(out);
        unsigned saved = 0;
        EXPECT_EQ(reader->GetUInt(CVString("flaxsave"), saved), 1);
        EXPECT_EQ(saved, 1000u);
        // 1000 + 4096 = 5096. That value must survive the release and reopen.
        EXPECT_EQ(reader->SetUInt(CVString("flaxsave"), saved + 4096), 1);
        reader->Release();
    }
    EXPECT_EQ(app.ReleaseComponents(), 1);  // the last reference commits
    EXPECT_FALSE(app.GetSysConfig());

    // The second InitComponents reopens the store from what the release committed.
    ASSERT_TRUE(app.InitComponents());
    ASSERT_TRUE(app.GetSysConfig());
    unsigned saved = 0;
    int city = 0;
    EXPECT_EQ(app.GetSysConfig()->GetUInt(CVString("flaxsave"), saved), 1);
    EXPECT_EQ(app.GetSysConfig()->GetInt(CVString("cityid"), city), 1);
    EXPECT_EQ(saved, 5096u);
    EXPECT_EQ(city, 289);
}

#ifdef MAP_SERVER_AVAILABLE
TEST_F(AppManTest, StartsAndStopsTheEngineHttpAgainstTheStandInProbe) {
    std::string error;
    auto server = map_server::MapServer::start({}, error);
    ASSERT_TRUE(server) << error;
    tagAppManHostInfo host;
    // Points the network probe at the local map server.
    host.networkProbeBase = CVString(server->baseUrl().c_str());
    app.SetHostInfo(host);
    ASSERT_TRUE(app.InitComponents());
    ASSERT_TRUE(app.Start());

    auto* probe = static_cast<CNetworkDetectEngine*>(app.GetNetworkDetect());
    ASSERT_TRUE(probe);
    ASSERT_EQ(probe->StartDetect(), 1);
    // The stand-in answers the probe with an error number of 0: clients go to ranges.
    const auto deadline = std::chrono::steady_clock::now() + testkit::duration();
    while (probe->GetDetectResult() != 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(probe->GetDetectResult(), 1);
    bool probed = false;
    // The probe must have reached the server at /rchksdk.dat.
    for (const auto& request : server->receivedRequests()) probed = probed || request.path == "/rchksdk.dat";
    EXPECT_TRUE(probed);

    ASSERT_TRUE(app.Stop());
    EXPECT_EQ(probe->StartDetect(), 0);  // the HTTP layer refuses new requests
    // Start after Stop restarts HTTP, so probes are accepted again.
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(probe->StartDetect(), 1);
    app.Stop();
    // The service base is static and would otherwise carry into later cases.
    CNetworkDetectEngine::SetServiceBase(CVString());
}
#endif

// The map manager hands itself in; releasing the components forgets it.
TEST_F(AppManTest, InitComponentsKeepsTheOwnerUntilTheComponentsAreReleased) {
    // Any address works, since only its identity is compared.
    int owner = 0;
    ASSERT_TRUE(app.InitComponents(&owner));
    EXPECT_EQ(app.GetOwner(), &owner);
    app.SetAdditionalThread(true);
    EXPECT_TRUE(app.GetAdditionalThread());
    app.ReleaseComponents();
    EXPECT_EQ(app.GetOwner(), nullptr);
}

// While started the manager observes messages 2010 and 2000 (the message service refuses a
// second registration of the same pair) and lets them pass on to later observers.
TEST_F(AppManTest, StartObservesTheNetworkStateMessagesUntilStop) {
    struct Recorder : _tavin_vi::CVMsgObserver {
        std::vector<uint32_t> seen;
        int Update(void*, uint32_t msgId, int64_t, int64_t) override {
            seen.push_back(msgId);
            return 1;
        }
    } later;
    ASSERT_TRUE(app.InitComponents());
    ASSERT_TRUE(app.Start());
    // A return of 0 means the pair is already registered, which proves Start attached the manager.
    for (uint32_t id : {2010u, 2000u}) EXPECT_EQ(_tavin_vi::CVMsg::AttachMsgObserver(id, &app), 0) << id;
    // This observer is attached after the manager. Receiving 2010 shows the manager's Update let
    // the message pass.
    ASSERT_EQ(_tavin_vi::CVMsg::AttachMsgObserver(2010, &later), 1);
    ASSERT_EQ(_tavin_vi::CVMsg::PostMessage(2010, 1, 0, nullptr), 1);
    // Runs the main queue so the posted message is delivered before the check.
    _tavin_vi::V_RunMainQueue();
    EXPECT_EQ(later.seen, std::vector<uint32_t>{2010});
    // Detached because the observer lives on the stack.
    _tavin_vi::CVMsg::DetachAllMsgObserver(&later);

    ASSERT_TRUE(app.Stop());
    for (uint32_t id : {2010u, 2000u}) {
        // After Stop the attach succeeds, so Stop detached the manager. The detach undoes this
        // check's own registration.
        EXPECT_EQ(_tavin_vi::CVMsg::AttachMsgObserver(id, &app), 1) << id;
        _tavin_vi::CVMsg::DetachMsgObserver(id, &app);
    }
}

// With no probe address set, StartDetect refuses and returns 0.
TEST_F(AppManTest, WithoutAProbeAddressNoProbeIsSent) {
    ASSERT_TRUE(app.InitComponents());
    ASSERT_TRUE(app.GetNetworkDetect());
    EXPECT_EQ(app.GetNetworkDetect()->StartDetect(), 0);
}

}  // namespace

#undef MAP_SERVER_AVAILABLE
