/*
 * Checks the URLs CBVDBUrlComposer builds against fixed expected strings. The fixture swaps the
 * static server host list for six loopback entries (the sixth empty) and registers client
 * parameters through the common mem cache component; the composer appends these as the common
 * suffix of most URLs. TearDown restores the saved hosts and data mode 1, so later suites see the
 * normal setup. Expected URLs are compared after WithoutTime strips the trailing "&ctm=" time, and
 * proxied URLs are first run through PercentDecoded. The tests cover each query form, the proxy
 * wrapping, the effect of the data mode, and what happens with missing arguments or servers.
 */
#include <gtest/gtest.h>

#include <string>

#include "DataTestSupport.h"
#include "framework/data/common/BVDataMode.h"
#include "framework/data/url/BVDBUrlComposer.h"

using _tavin_framework::BVSetDataMode;
using _tavin_framework::CBVDBUrlComposer;
using _tavin_framework::IVCommonMemCacheInterface;
using _tavin_framework::IVInterface;
using _tavin_vi::CVString;
using datatest::Narrow;

namespace {

// The suffix the SetUp bundle yields, in the order the composer writes it. Commas and parentheses
// are percent-encoded (%2C, %28, %29), so "mb" holds a comma. screen and dpi are built from the
// x/y integers as "(640,1136)" and "(326,326)". duid stays empty because SetUp gives none.
const std::string kSuffix =
    "&mb=iPhone7%2C2&os=iphone8.1&sv=2.5.0&net=1&resid=02&cuid=3F2A-77&channel=store&pcn=org.miravel.app"
    "&appid=-1&duid=&screen=%28640%2C1136%29&dpi=%28326%2C326%29&ver=1";

// Turns each "%XY" into the byte with hex value XY and copies every other character. A '%' with
// fewer than two characters after it is kept as it is.
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            // For "%2C", the text "2C" read in base 16 is 44, which is ','. Adding 2 here plus the
            // loop's ++ steps past both hex digits.
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The URL with the time of its suffix ("&ctm=" and a "%f" number at the end) cut off.
std::string WithoutTime(const std::string& url) {
    // rfind takes the last "&ctm=". A URL without one, such as the traffic history URL, comes back
    // unchanged.
    const size_t at = url.rfind("&ctm=");
    if (at == std::string::npos) return url;
    // Only digits and dots may follow, so ctm must be the final parameter.
    EXPECT_EQ(url.find_first_not_of("0123456789.", at + 5), std::string::npos) << url;
    return url.substr(0, at);
}

// Servers on their own ports, and client parameters as the engine manager fills them.
class UrlComposerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(datatest::CommonParamsRegistered());
        // The host list is static and shared by every composer, so it is saved here and put back
        // in TearDown.
        saved_ = CBVDBUrlComposer::GetServerHosts();
        // The expected URLs use the entries this way: 9001 for versions, files and units, 9002 for
        // traffic, 9003 for satellite tiles, 9004 for heatmaps and 9005 for the proxy.
        CBVDBUrlComposer::SetServerHosts({CVString("http://127.0.0.1:9001"), CVString("http://127.0.0.1:9002"),
                                          CVString("http://127.0.0.1:9003"), CVString("http://127.0.0.1:9004"),
                                          CVString("http://127.0.0.1:9005"), CVString()});
        IVInterface* component = nullptr;
        // Success is 0. If it fails, params_ stays null and TearDown skips the Release.
        ASSERT_EQ(_tavin_vi::CVComServer::CreateInstance(
                      CVString(_tavin_framework::CVCommonMemCacheEngine::kComponentName),
                      CVString(_tavin_framework::CVCommonMemCacheEngine::kInterfaceName), &component),
                  0u);
        params_ = static_cast<IVCommonMemCacheInterface*>(component);
        _tavin_vi::CVBundle b;
        for (auto [k, v] : {std::pair{"sv", "2.5.0"}, {"resid", "02"}, {"channel", "store"}, {"mb", "iPhone7,2"},
                            {"os", "iphone8.1"}, {"pcn", "org.miravel.app"}, {"cuid", "3F2A-77"}, {"net", "1"},
                            {"appid", "-1"}})
            b.SetString(CVString(k), CVString(v));
        for (auto [k, v] : {std::pair{"screen_x", 640}, {"screen_y", 1136}, {"dpi_x", 326}, {"dpi_y", 326}})
            b.SetInt(CVString(k), v);
        params_->Init(b);
        // In mode 1, version checks and data files go to "/low/" and styles go to "/high/"; modes
        // 2 and 7 change this.
        BVSetDataMode(1);
    }
    void TearDown() override {
        if (params_) params_->Release();
        CBVDBUrlComposer::SetServerHosts(saved_);
        BVSetDataMode(1);
    }

    _tavin_framework::tagMapServerHosts saved_;
    IVCommonMemCacheInterface* params_ = nullptr;
};

}  // namespace

// Results are gathered first and checked in one loop under SCOPED_TRACE, so a failure names its
// case.
TEST_F(UrlComposerTest, GoldenUrlsOfEveryQueryForm) {
    CBVDBUrlComposer composer;
    CVString out;
    const CVString none;
    struct Case {
        const char* name;
        int result;
        std::string url;
        std::string want;  // the suffix follows, with its time
    };
    // build reads out after the composer call has filled it, because the call is evaluated first
    // as build's argument.
    auto build = [&](int result) { return std::pair{result, WithoutTime(Narrow(out))}; };
    std::vector<Case> cases;
    auto add = [&](const char* name, std::pair<int, std::string> got, std::string want) {
        cases.push_back({name, got.first, got.second, std::move(want)});
    };
    add("version check", build(composer.GetVersionCheckUrl(out, CVString("131,289"), CVString("5,7"))),
        "http://127.0.0.1:9001/low/?qt=vVer&c=131,289&v=5,7&p=map" + kSuffix);
    // Empty city and version strings drop the c= and v= parameters entirely rather than leaving
    // them empty.
    add("version check without cities", build(composer.GetVersionCheckUrl(out, none, none)),
        "http://127.0.0.1:9001/low/?qt=vVer&p=map" + kSuffix);
    add("city directory", build(composer.GetCityDirectoryUrl(out, CVString("3"))),
        "http://127.0.0.1:9001/low/?qt=vFile&c=cityidx&v=3&fv=1" + kSuffix);
    add("hot cities", build(composer.GetHotCitiesUrl(out, CVString("4"))),
        "http://127.0.0.1:9001/low/?qt=vFile&c=hotcity&v=4&fv=1" + kSuffix);
    add("map style", build(composer.GetMapStyleUrl(out, CVString("2"))),
        "http://127.0.0.1:9001/high/?qt=vFile&c=mstyle&v=2&fv=102" + kSuffix);
    add("resource pack", build(composer.GetResourcePackUrl(out, CVString("0"), CVString("4"))),
        "http://127.0.0.1:9001/high/?qt=vFile&c=rsc&v=0&serv=4&fv=1" + kSuffix);
    add("traffic style", build(composer.GetTrafficStyleUrl(out, CVString("6"))),
        "http://127.0.0.1:9001/high/?qt=vFile&c=istyle&v=6&fv=103" + kSuffix);
    add("satellite style", build(composer.GetSatelliteStyleUrl(out, none)),
        "http://127.0.0.1:9001/high/?qt=vFile&c=sstyle&fv=102" + kSuffix);
    add("map units", build(composer.GetMapUnitsUrl(out, CVString("1188256000000,1150012030405"), CVString("0,3"))),
        "http://127.0.0.1:9001/low/?qt=vUnit&c=1188256000000,1150012030405&v=0,3&fv=1000" + kSuffix);
    add("offline city", build(composer.GetOfflineCityUrl(out, CVString("131"), CVString("0"))),
        "http://127.0.0.1:9001/low/?qt=vCity&c=131&v=0&fv=1000" + kSuffix);
    add("traffic events", build(composer.GetTrafficEventsUrl(out, 131, CVString("1700000000"))),
        "http://127.0.0.1:9002/its.php?qt=etra&c=131&time=1700000000" + kSuffix);
    // City 0 is still written as c=0; an empty time drops time= altogether.
    add("traffic events, never answered", build(composer.GetTrafficEventsUrl(out, 0, none)),
        "http://127.0.0.1:9002/its.php?qt=etra&c=0" + kSuffix);
    add("traffic tiles", build(composer.GetTrafficTilesUrl(out, CVString("1_2_17,0,0|3_4_17,5,6"), CVString("12"))),
        "http://127.0.0.1:9002/its.php?qt=vtra&idv=1_2_17,0,0|3_4_17,5,6&fv=12&stv=4" + kSuffix);
    // out is cleared because GetOfflineTrafficUrl appends to it instead of replacing it.
    out = "";
    add("offline traffic (appends)", build(composer.GetOfflineTrafficUrl(out, 131, 12, 0)),
        "http://127.0.0.1:9002/its.php?qt=geovtra&city=131&fv=12&gv=0&stv=4" + kSuffix);
    // The history URL gets neither the common suffix nor a time.
    add("traffic history: no common parameters",
        build(composer.GetTrafficHistoryUrl(out, 3, 17, CVString("1_2_17,0,0|3_4_17,5,6"), CVString("12"))),
        "http://127.0.0.1:9002/its.php?qt=hisvtra&fv=12&week=3&hour=17&idv=1_2_17,0,0|3_4_17,5,6&stv=4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, 1);
        EXPECT_EQ(c.url, c.want);
    }
    // This checks the raw output, since WithoutTime would hide a "&ctm=".
    composer.GetTrafficHistoryUrl(out, 3, 17, CVString("k"), CVString("12"));
    EXPECT_EQ(Narrow(out).find("&ctm="), std::string::npos);
}

TEST_F(UrlComposerTest, SatelliteAndHeatmapTilesGoThroughTheProxy) {
    CBVDBUrlComposer composer;
    CVString out;
    // The prefix before the encoded inner URL.
    const std::string proxy = "http://127.0.0.1:9005/?qt=rg&mmproxyver=1&url=";
    ASSERT_EQ(composer.GetSatelliteTileUrl(out, 21, CVString("12_34,12_35")), 1);
    std::string url = Narrow(out);
    ASSERT_EQ(url.compare(0, proxy.size(), proxy), 0) << url;
    // Only unreserved characters and '%' follow the prefix, so the inner URL's ':', '/', '?', '&'
    // and '=' are all encoded.
    EXPECT_EQ(url.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%", proxy.size()),
              std::string::npos);  // the inner URL is wholly encoded
    // In mode 1, level 21 comes out as l=19 with type rawsate; the heatmap below turns level 18
    // into l=17.
    EXPECT_EQ(WithoutTime(PercentDecoded(url.substr(proxy.size()))),
              "http://127.0.0.1:9003/?type=rawsate&l=19&c=12_34,12_35" + kSuffix);

    ASSERT_EQ(composer.GetHeatmapTileUrl(out, 18, CVString("1_2"), 2), 1);
    url = Narrow(out);
    ASSERT_EQ(url.compare(0, proxy.size(), proxy), 0);
    EXPECT_EQ(WithoutTime(PercentDecoded(url.substr(proxy.size()))),
              "http://127.0.0.1:9004/heatmap/client?qt=heatmap&l=17&type=2&c=1_2" + kSuffix);
}

TEST_F(UrlComposerTest, DataModePicksTheBasesAndTheSatelliteType) {
    // Modes 2 and 7 both send the version check to "/high/" and switch the satellite type to
    // rawsateH. Level 5 is kept as l=5.
    for (int mode : {2, 7}) {
        SCOPED_TRACE(mode);
        BVSetDataMode(mode);
        CBVDBUrlComposer composer;
        CVString out;
        composer.GetVersionCheckUrl(out, CVString(), CVString());
        EXPECT_EQ(Narrow(out).rfind("http://127.0.0.1:9001/high/?qt=vVer&p=map", 0), 0u);
        composer.GetSatelliteTileUrl(out, 5, CVString("1_1"));
        EXPECT_NE(PercentDecoded(Narrow(out)).find("/?type=rawsateH&l=5&c=1_1&"), std::string::npos);
    }
}

// A failing call returns 0 and leaves out untouched, which the check against "before" shows.
TEST_F(UrlComposerTest, RequiredArgumentsAndMissingServers) {
    CBVDBUrlComposer composer;
    CVString out("before");
    EXPECT_EQ(composer.GetMapUnitsUrl(out, CVString(), CVString("0")), 0);
    EXPECT_EQ(composer.GetMapUnitsUrl(out, CVString("1"), CVString()), 0);
    EXPECT_EQ(composer.GetOfflineCityUrl(out, CVString("131"), CVString()), 0);
    // City -1 is refused, while 0 was accepted in the golden test.
    EXPECT_EQ(composer.GetTrafficEventsUrl(out, -1, CVString()), 0);
    EXPECT_EQ(Narrow(out), "before");

    // With every host empty, even calls with valid arguments return 0. The static list is restored
    // by TearDown.
    CBVDBUrlComposer::SetServerHosts({CVString(), CVString(), CVString(), CVString(), CVString(), CVString()});
    CBVDBUrlComposer bare;
    EXPECT_EQ(bare.GetVersionCheckUrl(out, CVString(), CVString()), 0);
    EXPECT_EQ(bare.GetTrafficHistoryUrl(out, 1, 1, CVString(), CVString()), 0);
    EXPECT_EQ(bare.GetSatelliteTileUrl(out, 1, CVString("1_1")), 0);
}
