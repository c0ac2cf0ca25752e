// Records as the map data engine's temporary stores read them back from their files (a crash
// or a full disk may have left any bytes there): heat-map tile values (HMTempdat), vector-map
// block records (DTTempdat), traffic geometry records (ITTempdat) and satellite tiles
// (DMTempdat, read where the city directory says there are satellite images). The value is written
// into the store's own file under the key of a tile, as the store itself would write it, and
// the store then looks the tile up and decodes it. Nothing may crash; a value the store cannot
// decode is removed, so it is never read again.
//
// Input: a byte that picks the store (modulo 4: 0 heat map, 1 vector map, 2 traffic, 3
// satellite), then the value.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "PickedReader.h"
#include "ScratchFolder.h"
#include "framework/data/cache/BVMDCache.h"
#include "framework/data/common/BVDBComponent.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/heatmap/BVDHDataset.h"
#include "framework/data/id/BVDBID.h"
#include "framework/data/satellite/BVDDDataset.h"
#include "framework/data/traffic/BVIDCache.h"
#include "framework/data/traffic/BVIDTmpStore.h"
#include "framework/data/vmap/BVMDDataTMP.h"
#include "vi/com/datastorage/VDataStorage.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/com/http/VHttpClient.h"
#include "vi/com/http/VHttpClientPool.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VGlobalInit.h"
#include "vi/vos/VMem.h"

using namespace _tavin_framework;
using _tavin_vi::CVString;

namespace {

// A city directory whose one city, at either level class, covers the world and has satellite
// images.
void writeDirectory(const std::string& folder) {
    std::filesystem::create_directories(folder);
    const std::string city = R"("p":"all","h":"A","l":5,"x":0,"y":0,"v":1,"s":0,"bl":-1000000000,"bt":1000000000,)"
                             R"("br":1000000000,"bb":-1000000000,"its":0,"dom":1)";
    std::ofstream(folder + "DVDirectory.cfg", std::ios::binary)
        << R"({"fver":1,"dver":1,"cities":[{"i":1,"n":"all",)" << city << R"(,"cl":0,"c":[{"i":2,"n":"town",)"
        << city << R"(,"cl":2}]}]})";
}

// The four stores over one scratch folder, as the engine sets them up.
struct Stores {
    CVString root, tmp;
    CBVDCConfig config;
    _tavin_vi::CVBuffer buffer;
    CBVDHDataset heatmap;
    CBVDDDataset satellite;
    CBVMDCache vectorCache;
    CBVMDDataTMP vector;
    CBVIDCache trafficCache;
    CBVIDTmpStore traffic;

    Stores() {
        const std::string folder = fuzzing::scratchFolder("map_temp_store_fuzz");
        root = CVString(folder.c_str());
        tmp = root + "tmp/";
        writeDirectory(folder + "cfg/");
        if (!config.Init(root + "cfg/", root + "style/", root + "vmp/", tmp) ||
            !heatmap.Init(root + "cfg/", root + "vmp/", tmp, CVString(), &config, &buffer, 0, 1, 2, 2000, 32 << 20) ||
            !satellite.Init(root + "cfg/", root + "vmp/", tmp, CVString(), &config, &buffer, 0, 1, 2, 2000, 32 << 20))
            std::abort();
        vector.SetEnabled(1);
        if (!vector.Init(tmp, CVString(), &config, &buffer, &vectorCache, 2, 2000, 64 << 20) ||
            !traffic.Init(tmp, CVString(), &config, &buffer, &trafficCache, 2, 2000, 64 << 20))
            std::abort();
    }
};

Stores& stores() {
    static Stores* made = [] {
        if (_tavin_vi::V_GlobalInit() != 1) std::abort();
        _tavin_vi::CVComServer::InitComServer();
        _tavin_vi::V_RegisterDataStorage();
        _tavin_vi::CVComServer::RegisterComponent(CVString("tavin_base_httpclientpool_0"),
                                                  CVHttpClientPool::CreateInstance);
        if (!_tavin_vi::CVHttpClient::GlobalInit()) std::abort();
        return new Stores;   // lives as long as the program: its threads may still run at exit
    }();
    return *made;
}

// Puts the value in the named store's file while the store has it closed.
template <class Store>
void writeValue(Store& store, const char* name, const CVString& key, std::string_view value) {
    if (!store.CloseStore()) std::abort();
    auto* storage = BVDBCreateComponent<IVDataStorageInterface>(_tavin_vi::kVDataStorageComponent,
                                                                "tavin_base_datastorage_sqlite_engine");
    if (!storage || !storage->Open(stores().tmp, CVString(name), CVString("fifo"), 2, 2000, 64 << 20)) std::abort();
    storage->Remove(key);
    storage->SetData(key, reinterpret_cast<const unsigned char*>(value.data()), int(value.size()));
    storage->Commit();
    storage->Close();
    storage->Release();
    if (!store.ReopenStore()) std::abort();
}

CBVDBID tile() {
    CBVDBID id;
    id.level = 12;
    id.dataLevel = 12;
    id.baseLevel = 10;
    id.coordLevel = 12;
    id.indexKind = 4;
    id.tileX = 3257;
    id.tileY = 1234;
    id.index[0] = 1;
    id.index[1] = 2;
    id.flag = 12;
    id.bound = _tavin_vi::CVRect(1000, 2000, 2000, 1000);
    return id;
}

void heatmapValue(std::string_view value) {
    CBVDHDataTMP& store = stores().heatmap.GetStore();
    CBVDBID id = tile();
    CVString key;
    id.GetHeatmapKey(key, int(store.GetHeatmapType()));
    writeValue(store, "HMTempdat", key, value);
    int found = 0, expired = 0;
    CBVDBEntiy* entity = store.LookupStored(id, found, expired, 1);
    if (entity) {
        _tavin_vi::VDelete(entity);
        return;
    }
    if (!found) return;
    CBVDBID again = tile();
    found = 0;
    store.LookupStored(again, found, expired, 0);
    if (found) std::abort();   // a value that did not decode was left to fail again
}

void vectorRecord(std::string_view value) {
    CBVDBID id = tile();
    CVString key;
    id.GetDataKey(key);
    writeValue(stores().vector, "DTTempdat", key, value);
    (void)stores().vector.Has(id);
    if (CBVDBEntiy* entity = stores().vector.Read(tile())) _tavin_vi::VDelete(entity);
}

void satelliteTile(std::string_view value) {
    CBVDDDataTMP& store = stores().satellite.GetStore();
    CBVDBID id = tile();
    CVString key;
    id.GetSatelliteKey(key);
    writeValue(store, "DMTempdat", key, value);
    if (CBVDBEntiy* entity = store.LoadEntity(id)) {
        _tavin_vi::VDelete(entity);
        return;
    }
    if (store.IsStored(id)) std::abort();   // a tile that did not decode was left to fail again
}

void trafficRecord(std::string_view value) {
    CBVDBID id = tile();
    CVString key;
    id.GetTrafficLevelKey(key);
    writeValue(stores().traffic, "ITTempdat", key, value);
    if (CBVDBEntiy* entity = stores().traffic.Load(id)) _tavin_vi::VDelete(entity);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::runPickedReader(data, size, {heatmapValue, vectorRecord, trafficRecord, satelliteTile});
    return 0;
}
