// The map control's forwarding of offline-city and data-store commands to the map-data
// component, the view-bound submission, and the usage report.
#include "framework/map/control/MapControl.h"

#include <cstdint>

#include "framework/data/common/VCommonMemCacheEngine.h"
#include "framework/data/query/BVDEQuery.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "framework/map/control/DatasetStores.h"
#include "framework/map/control/MapControlShared.h"
#include "vi/com/http/VHttpClient.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVBundle;
using _tavin_vi::CVString;

// A dataset kind's clear and store-size commands.
struct DatasetCommands {
    int kind;
    int clear;
    int size;
};
// Each caller looks a kind up here. Kind 2, for example, clears with 501 and sizes with 500, while
// an unlisted kind such as 4 matches no entry.
constexpr DatasetCommands kDatasetCommands[] = {{1, 302, 301}, {2, 501, 500}, {3, 401, 400}, {6, 801, 800}};
// The commits of the vector-map, satellite, traffic and heat-map stores, in this order.
constexpr int kDatasetCommits[] = {303, 502, 405, 802};
// Unlike the number commands, SubmitViewBound sends this one with a whole bundle as its parameter.
constexpr int kHeatMapCityTest = 116;

// This is a linear search in which the first match wins. An unlisted kind gives null, and each
// caller handles that in its own way.
const DatasetCommands* CommandsOfKind(int kind) {
    for (const DatasetCommands& commands : kDatasetCommands)
        if (commands.kind == kind) return &commands;
    return nullptr;
}

// The engine is fetched anew on every call and may be null, for instance after ReleaseComponents,
// so every caller checks it.
IVMapDataengineInterface* SharedDataEngine() { return CMapControlShared::Get().GetDataEngine(); }

// A command with one number as its parameter; the command's result.
int ForwardNumber(IVMapDataengineInterface& engine, int command, int32_t value) {
    // The engine receives the address of this stack copy, which is valid only for the length of
    // the call.
    return engine.Command(command, &value, nullptr);
}

// A command with a pair of numbers as its parameter.
int ForwardPair(IVMapDataengineInterface& engine, int command, int32_t first, int32_t second) {
    // The order is kept, so ForwardPair(e, 213, kind, id) hands over {kind, id}.
    int32_t values[2] = {first, second};
    return engine.Command(command, values, nullptr);
}

// kindCommand (non-zero) with {kind, id}, else cityCommand with the id; 1, or 0 without
// an engine.
int ForwardCityOrKind(IVMapDataengineInterface* engine, int cityCommand, int32_t id, int kindCommand, int32_t kind) {
    if (!engine) return 0;
    if (kindCommand)
        ForwardPair(*engine, kindCommand, kind, id);
    else
        ForwardNumber(*engine, cityCommand, id);
    // The command's own answer is dropped, so 1 only means an engine was there to take it.
    return 1;
}

}  // namespace

int CVMapControl::AddOfflineCities(int id) {
    IVMapDataengineInterface* engine = SharedDataEngine();
    if (!engine) return 0;
    ForwardNumber(*engine, 202, id);
    return 1;
}

int CVMapControl::SetOfflineReportInterval(int ms) {
    IVMapDataengineInterface* engine = SharedDataEngine();
    // Only an engine answer of exactly 1 counts. Any other value, including other non-zero ones,
    // gives 0.
    return engine && ForwardNumber(*engine, 215, ms) == 1 ? 1 : 0;
}

int CVMapControl::StartOfflineDownload(int id, int flag, int value) {
    // StartOfflineDownload(7, 1, 3) sends 213 with {3, 7}. With flag 0 it sends 204 with 7, and
    // value is ignored.
    return ForwardCityOrKind(SharedDataEngine(), 204, id, flag ? 213 : 0, value);
}

int CVMapControl::PauseOfflineDownload(int id, int flag, int value) {
    return ForwardCityOrKind(SharedDataEngine(), 206, id, flag ? 214 : 0, value);
}

int CVMapControl::UpdateOfflineCity(int id, int flag) {
    // This shares the kind command of a started download but fixes the kind at 1, so
    // UpdateOfflineCity(7, 1) sends 213 with {1, 7}.
    return ForwardCityOrKind(SharedDataEngine(), 205, id, flag ? 213 : 0, 1);
}

int CVMapControl::RemoveOfflineCity(int id, int flag) {
    IVMapDataengineInterface* engine = SharedDataEngine();
    if (!engine) return 0;
    // Either command takes the id alone; flag only picks which one is sent.
    ForwardNumber(*engine, flag ? 209 : 207, id);
    return 1;
}

int CVMapControl::ImportOfflineFiles(int sourceFlag, int deleteFlag) {
    IVMapDataengineInterface* engine = SharedDataEngine();
    if (!engine) return 0;
    ForwardPair(*engine, 210, sourceFlag, deleteFlag);
    return 1;
}

int CVMapControl::SelectTrafficCity(int id) {
    IVMapDataengineInterface* engine = SharedDataEngine();
    // Unlike its neighbours, this passes the engine's own answer through.
    return engine ? ForwardNumber(*engine, 102, id) : 0;
}

int CVMapControl::ClearDatasetCache(int kind) {
    IVMapDataengineInterface* engine = SharedDataEngine();
    if (!engine) return 0;
    // The result is 1 even for an unlisted kind, when no command goes out.
    if (const DatasetCommands* commands = CommandsOfKind(kind)) engine->Command(commands->clear, nullptr, nullptr);
    return 1;
}

int CVMapControl::GetDatasetCacheSize(int kind) {
    IVMapDataengineInterface* engine = SharedDataEngine();
    const DatasetCommands* commands = CommandsOfKind(kind);
    // A missing engine and an unlisted kind both give 0, which the caller cannot tell from a size
    // of 0.
    return engine && commands ? engine->Command(commands->size, nullptr, nullptr) : 0;
}

int CVMapControl::DatasetCommandAll() {
    IVMapDataengineInterface* engine = SharedDataEngine();
    if (!engine) return 0;
    int any = 0;
    // All four commits are sent even after one answers non-zero. The answers are combined by
    // bitwise OR, so 0, 1, 0, 0 gives 1.
    for (int command : kDatasetCommits) any |= engine->Command(command, nullptr, nullptr);
    return any;
}

int CVMapControl::CloseDatasetStores() {
    IVMapDataengineInterface* engine = SharedDataEngine();
    return engine ? _tavin_framework::CloseDatasetStores(*engine) : 0;
}

int CVMapControl::ReopenDatasetStores() {
    IVMapDataengineInterface* engine = SharedDataEngine();
    return engine ? _tavin_framework::ReopenDatasetStores(*engine) : 0;
}

int CVMapControl::SubmitViewBound(const CVBundle& params) {
    IVMapDataengineInterface* engine = SharedDataEngine();
    if (!engine) return 0;
    // UpdateRenderStatus replaces current_.mapRound with the ground outline of each remade render
    // status.
    const CVRect bound = current_.mapRound.GetBoundRect();
    // The work is done on a copy, so the caller's params bundle is left untouched.
    CVBundle bundle = params;
    bundle.SetInt(CVString("left"), bound.left);
    bundle.SetInt(CVString("right"), bound.right);
    bundle.SetInt(CVString("top"), bound.top);
    bundle.SetInt(CVString("bottom"), bound.bottom);
    return engine->Command(kHeatMapCityTest, &bundle, nullptr);
}

bool CVMapControl::UsageReportUrl(const CVString& host, IVCommonMemCacheInterface* cache, CVString& out) {
    // On false, out keeps whatever it held before.
    if (host.IsEmpty() || !cache) return false;
    CVString params;
    cache->GetUrlParams(params, 1, 0);
    out = host + "/imap/sdk/tj?qt=vmap" + params;
    return true;
}

void CVMapControl::SendUsageStatistics() {
    // Without an HTTP client no address is built and nothing is sent.
    if (!httpClient_) return;
    CVString url;
    if (UsageReportUrl(CBVDBUrlComposer::GetServerHosts().usageReport, memCache_, url))
        httpClient_->RequestGet(url, 0, 1, 1);
}

}  // namespace _tavin_framework
