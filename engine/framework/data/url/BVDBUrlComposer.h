// Builds every request URL the data engine sends to the map data servers.
#pragma once

#include <cstdint>

#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

class IVCommonMemCacheInterface;

// Where the map data servers are: "http://host[:port]" each, no trailing "/". Set once at
// engine start (before any composer is built); every default is the loopback stand-in on
// port 8003, the traffic server's port.
struct tagMapServerHosts {
    _tavin_vi::CVString vectorMap;  // serves "/low/", "/high/" and the style files
    _tavin_vi::CVString traffic;    // serves "/its.php"
    _tavin_vi::CVString satellite;  // serves "/"
    _tavin_vi::CVString heatmap;    // serves "/heatmap/client?"
    _tavin_vi::CVString proxy;      // the client-service proxy for satellite and heat-map tiles
    _tavin_vi::CVString usageReport;  // takes the map control's usage reports; empty: none sent
};

// Made on the stack for one URL. Construction takes the bases for the current data mode and
// creates the common parameter component through the registry (none: no suffix). Each
// builder overwrites out (the offline traffic one appends) and returns 1, or 0 when its base
// is empty or a required argument is missing. Empty optional arguments leave their
// parameter out.
class CBVDBUrlComposer {
public:
    static void SetServerHosts(const tagMapServerHosts& hosts);
    static tagMapServerHosts GetServerHosts();

    CBVDBUrlComposer();
    ~CBVDBUrlComposer();
    CBVDBUrlComposer(const CBVDBUrlComposer&) = delete;
    CBVDBUrlComposer& operator=(const CBVDBUrlComposer&) = delete;

    using CVString = _tavin_vi::CVString;

    int GetVersionCheckUrl(CVString& out, const CVString& cities, const CVString& versions);
    int GetCityDirectoryUrl(CVString& out, const CVString& version);
    int GetHotCitiesUrl(CVString& out, const CVString& version);
    int GetMapStyleUrl(CVString& out, const CVString& version);
    int GetResourcePackUrl(CVString& out, const CVString& version, const CVString& serverVersion);
    int GetTrafficStyleUrl(CVString& out, const CVString& version);
    int GetSatelliteStyleUrl(CVString& out, const CVString& version);
    // keys and versions are required.
    int GetMapUnitsUrl(CVString& out, const CVString& keys, const CVString& versions);
    // city and version are required.
    int GetOfflineCityUrl(CVString& out, const CVString& city, const CVString& version);
    // 0 for city -1.
    int GetTrafficEventsUrl(CVString& out, int city, const CVString& time);
    int GetTrafficTilesUrl(CVString& out, const CVString& keys, const CVString& format);
    // Appends to out.
    int GetOfflineTrafficUrl(CVString& out, int city, int format, int geometryVersion);
    // No common parameters.
    int GetTrafficHistoryUrl(CVString& out, int week, int hour, const CVString& keys, const CVString& format);
    // Levels are limited to 19; wrapped in the proxy form.
    int GetSatelliteTileUrl(CVString& out, int level, const CVString& tiles);
    // Levels are limited to 17; wrapped in the proxy form.
    int GetHeatmapTileUrl(CVString& out, int level, const CVString& tiles, int heatmapType);

private:
    // The common parameters ("" without the component).
    CVString CommonParameters();
    // proxy base + "?qt=rg&mmproxyver=1&url=" + the encoded inner URL; 0 without a proxy.
    int WrapInProxy(CVString& out, const CVString& inner);
    // base + query + the common parameters into out; 0 for an empty base.
    int Finish(CVString& out, const CVString& base, const CVString& query);

    CVString vectorMapBase_;
    CVString trafficBase_;
    CVString satelliteBase_;
    CVString heatmapBase_;
    CVString styleBase_;
    CVString proxyBase_;
    IVCommonMemCacheInterface* commonMemCache_ = nullptr;
};

}  // namespace _tavin_framework
