/*
 * Builds the request URLs of the map, traffic, satellite and heatmap services from a process-wide
 * set of server hosts. The constructor copies the hosts once into per-service bases, so a later
 * SetServerHosts only affects composers built after it. Most URLs go through Finish, which gives 0
 * for an empty base and otherwise appends the common parameters from the memory cache component.
 * Satellite and heatmap URLs are then wrapped in the proxy.
 */
#include "framework/data/url/BVDBUrlComposer.h"

#include <cstdio>
#include <mutex>

#include "framework/data/common/BVDataMode.h"
#include "framework/data/common/VCommonMemCacheEngine.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/vbase/VCMMap.h"

using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

std::mutex& HostsLock() {
    static std::mutex lock;
    return lock;
}

tagMapServerHosts& Hosts() {
    static tagMapServerHosts hosts = [] {
        const CVString local("http://127.0.0.1:8003");
        // By default five hosts point to the local address and the sixth is empty.
        return tagMapServerHosts{local, local, local, local, local, CVString()};
    }();
    return hosts;
}

// base + path, or empty when there is no host.
CVString Base(const CVString& host, const char* path) { return host.IsEmpty() ? CVString() : host + path; }

// Formats one integer into a single query fragment. 48 bytes is more than any int needs with these
// formats.
CVString Number(const char* format, int value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return CVString(text);
}

// "&name=value", or nothing for an empty value.
CVString Optional(const char* name, const CVString& value) {
    return value.IsEmpty() ? CVString() : CVString("&") + name + "=" + value;
}

}  // namespace

void CBVDBUrlComposer::SetServerHosts(const tagMapServerHosts& hosts) {
    std::lock_guard<std::mutex> hold(HostsLock());
    // The whole set is replaced under the lock, so a reader never sees half an update.
    Hosts() = hosts;
}

tagMapServerHosts CBVDBUrlComposer::GetServerHosts() {
    std::lock_guard<std::mutex> hold(HostsLock());
    return Hosts();
}

CBVDBUrlComposer::CBVDBUrlComposer() {
    const tagMapServerHosts hosts = GetServerHosts();
    // Data mode 1 uses the low path and every other mode the high path. The style base below
    // always uses high.
    vectorMapBase_ = Base(hosts.vectorMap, BVGetDataMode() == 1 ? "/low/" : "/high/");
    trafficBase_ = Base(hosts.traffic, "/its.php");
    satelliteBase_ = Base(hosts.satellite, "/");
    heatmapBase_ = Base(hosts.heatmap, "/heatmap/client?");
    styleBase_ = Base(hosts.vectorMap, "/high/");
    proxyBase_ = Base(hosts.proxy, "/");
    _tavin_framework::IVInterface* component = nullptr;
    // If the component cannot be created, commonMemCache_ stays null and no common parameters are
    // added.
    if (_tavin_vi::CVComServer::CreateInstance(CVString(CVCommonMemCacheEngine::kComponentName),
                                               CVString(CVCommonMemCacheEngine::kInterfaceName),
                                               &component) == _tavin_vi::kVComOk)
        commonMemCache_ = static_cast<IVCommonMemCacheInterface*>(component);
}

CBVDBUrlComposer::~CBVDBUrlComposer() {
    if (commonMemCache_) commonMemCache_->Release();
}

CVString CBVDBUrlComposer::CommonParameters() {
    CVString suffix;
    if (commonMemCache_) commonMemCache_->GetUrlParams(suffix, 1, 0);
    return suffix;
}

int CBVDBUrlComposer::Finish(CVString& out, const CVString& base, const CVString& query) {
    if (base.IsEmpty()) return 0;
    // out is written only on success and is left as it was when 0 is returned.
    out = base + query + CommonParameters();
    return 1;
}

int CBVDBUrlComposer::WrapInProxy(CVString& out, const CVString& inner) {
    if (proxyBase_.IsEmpty()) return 0;
    // The whole inner URL, including its common parameters, is URL-encoded and passed as the url
    // value.
    out = proxyBase_ + "?qt=rg&mmproxyver=1&url=" + _tavin_vi::CVCMMap::UrlEncode(inner);
    return 1;
}

int CBVDBUrlComposer::GetVersionCheckUrl(CVString& out, const CVString& cities, const CVString& versions) {
    // For example, cities "131" with empty versions gives base + "?qt=vVer&c=131&p=map".
    return Finish(out, vectorMapBase_, CVString("?qt=vVer") + Optional("c", cities) + Optional("v", versions) + "&p=map");
}

int CBVDBUrlComposer::GetCityDirectoryUrl(CVString& out, const CVString& version) {
    return Finish(out, vectorMapBase_, CVString("?qt=vFile&c=cityidx") + Optional("v", version) + "&fv=1");
}

int CBVDBUrlComposer::GetHotCitiesUrl(CVString& out, const CVString& version) {
    return Finish(out, vectorMapBase_, CVString("?qt=vFile&c=hotcity") + Optional("v", version) + "&fv=1");
}

int CBVDBUrlComposer::GetMapStyleUrl(CVString& out, const CVString& version) {
    return Finish(out, styleBase_, CVString("?qt=vFile&c=mstyle") + Optional("v", version) + "&fv=102");
}

int CBVDBUrlComposer::GetResourcePackUrl(CVString& out, const CVString& version, const CVString& serverVersion) {
    return Finish(out, styleBase_,
                  CVString("?qt=vFile&c=rsc") + Optional("v", version) + Optional("serv", serverVersion) + "&fv=1");
}

int CBVDBUrlComposer::GetTrafficStyleUrl(CVString& out, const CVString& version) {
    return Finish(out, styleBase_, CVString("?qt=vFile&c=istyle") + Optional("v", version) + "&fv=103");
}

int CBVDBUrlComposer::GetSatelliteStyleUrl(CVString& out, const CVString& version) {
    return Finish(out, styleBase_, CVString("?qt=vFile&c=sstyle") + Optional("v", version) + "&fv=102");
}

int CBVDBUrlComposer::GetMapUnitsUrl(CVString& out, const CVString& keys, const CVString& versions) {
    // Both values are required, unlike the optional ones elsewhere.
    if (keys.IsEmpty() || versions.IsEmpty()) return 0;
    return Finish(out, vectorMapBase_, CVString("?qt=vUnit&c=") + keys + "&v=" + versions + "&fv=1000");
}

int CBVDBUrlComposer::GetOfflineCityUrl(CVString& out, const CVString& city, const CVString& version) {
    if (city.IsEmpty() || version.IsEmpty()) return 0;
    return Finish(out, vectorMapBase_, CVString("?qt=vCity&c=") + city + "&v=" + version + "&fv=1000");
}

int CBVDBUrlComposer::GetTrafficEventsUrl(CVString& out, int city, const CVString& time) {
    // A city of -1 gives no URL.
    if (city == -1) return 0;
    return Finish(out, trafficBase_, Number("?qt=etra&c=%d", city) + Optional("time", time));
}

int CBVDBUrlComposer::GetTrafficTilesUrl(CVString& out, const CVString& keys, const CVString& format) {
    return Finish(out, trafficBase_, CVString("?qt=vtra") + Optional("idv", keys) + Optional("fv", format) + "&stv=4");
}

int CBVDBUrlComposer::GetOfflineTrafficUrl(CVString& out, int city, int format, int geometryVersion) {
    CVString url;
    // City 131, format 2 and geometry version 5 give "?qt=geovtra&city=131&fv=2&gv=5&stv=4".
    const CVString query = Number("?qt=geovtra&city=%d", city) + Number("&fv=%d", format) +
                           Number("&gv=%d", geometryVersion) + "&stv=4";
    if (!Finish(url, trafficBase_, query)) return 0;
    // Appends to out instead of replacing it.
    out += url;
    return 1;
}

int CBVDBUrlComposer::GetTrafficHistoryUrl(CVString& out, int week, int hour, const CVString& keys,
                                           const CVString& format) {
    if (trafficBase_.IsEmpty()) return 0;
    // Built without Finish, so no common parameters are added.
    out = trafficBase_ + "?qt=hisvtra" + Optional("fv", format) + Number("&week=%d", week) + Number("&hour=%d", hour) +
          Optional("idv", keys) + "&stv=4";
    return 1;
}

int CBVDBUrlComposer::GetSatelliteTileUrl(CVString& out, int level, const CVString& tiles) {
    CVString inner;
    const char* type = BVGetDataMode() == 1 ? "?type=rawsate" : "?type=rawsateH";
    // Levels above 19 are capped at 19, so level 21 asks for l=19.
    if (!Finish(inner, satelliteBase_, CVString(type) + Number("&l=%d", level < 19 ? level : 19) + Optional("c", tiles)))
        return 0;
    return WrapInProxy(out, inner);
}

int CBVDBUrlComposer::GetHeatmapTileUrl(CVString& out, int level, const CVString& tiles, int heatmapType) {
    CVString inner;
    // The query has no leading '?' because the heatmap base already ends in one. Levels are capped
    // at 17.
    const CVString query = Number("qt=heatmap&l=%d", level < 17 ? level : 17) + Number("&type=%d", heatmapType) +
                           Optional("c", tiles);
    if (!Finish(inner, heatmapBase_, query)) return 0;
    return WrapInProxy(out, inner);
}

}  // namespace _tavin_framework
